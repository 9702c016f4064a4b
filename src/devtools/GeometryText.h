#pragma once

#include <QString>
#include <string>

// The pieces every line of the geometry report is made of. Numbers never depend on the locale.
namespace GeometryText {

// A text on one report line: line feeds and carriage returns become spaces, so one entry never splits
// over two lines and the reader never misreads both.
std::string flat(const QString& text);
// A text value inside an enumeration's textual form: in double quotes, escaped as a debug description
// escapes it (\" \\ \n \r \t).
std::string quoted(const QString& text);
// "%.1f" and friends.
std::string fixed(double value, int decimals);
// 1 or 0.
inline const char* flag(bool value)
{
    return value ? "1" : "0";
}

}
