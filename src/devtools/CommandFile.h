#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The self-test command file's text: one command per line, lines split at line feeds only and words at
// spaces only (a carriage return or a tab stays part of its word), empty lines and lines of spaces
// dropped. Pure: no island, no file.
namespace CommandFile {

struct Command {
    QString line; // as it stood in the file
    QStringList words; // at least one
};

std::vector<Command> parse(const QString& text);

// A word that reads as a whole as a decimal number (optional sign, fraction and exponent); "inf",
// "nan", hexadecimal and "1,5" are not numbers.
std::optional<double> number(const QString& word);
// An unsigned 32-bit decimal row id; a leading "+" is taken, a "-" is refused.
std::optional<std::uint32_t> rowID(const QString& word);
// The word at an index, empty when missing.
QString word(const Command& command, int index);

// The command point's coordinates: the second and third words as numbers, 0 when missing or not one.
double x(const Command& command);
double y(const Command& command);

}
