#include "platform/NumberText.h"

#include <charconv>
#include <cmath>

std::string decimalText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Only plain digits need the fractional part; "1e+20" and "12.5" already read as doubles.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

QString decimalQText(double value)
{
    return QString::fromStdString(decimalText(value));
}
