/*
 * Splits command text into lines and words and reads single words as numbers. parse keeps each
 * line beside its words, and x and y go through word and number, so a missing or malformed
 * coordinate ends as 0 and not as an error.
 */
#include "devtools/CommandFile.h"

#include <charconv>
#include <cmath>

namespace CommandFile {

std::vector<Command> parse(const QString& text)
{
    std::vector<Command> out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        out.push_back({ line, std::move(words) });
    }
    return out;
}

std::optional<double> number(const QString& word)
{
    std::string text = word.toStdString();
    // from_chars takes no "+"; the sign is taken by hand, once.
    std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    // Without this test "+-5" would pass as -5 once the plus is skipped.
    if (start == 1 && text.size() > 1 && (text[1] == '+' || text[1] == '-'))
        return std::nullopt;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last)
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars stops at the first character it can't use, so "1,5" fails on end; "inf" and "nan"
    // do parse and fail on isfinite.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> rowID(const QString& word)
{
    std::string text = word.toStdString();
    std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last || *first == '-' || *first == '+')
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(first, last, value, 10);
    // A value past 32 bits, such as 4294967296, gives a range error and is refused, not wrapped.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

QString word(const Command& command, int index)
{
    // Only the upper end is tested, so index must not be negative.
    return index < command.words.size() ? command.words[index] : QString();
}

double x(const Command& command)
{
    return number(word(command, 1)).value_or(0);
}

double y(const Command& command)
{
    return number(word(command, 2)).value_or(0);
}

}
