#include "platform/FixedText.h"

#include <charconv>

void appendFixed(std::string& out, double value, int decimals)
{
    // 309 integer digits, a sign, a point and the decimals: the widest double "%.Nf" writes.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error == std::errc())
        out.append(buffer, end);
}

std::string fixedText(double value, int decimals)
{
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}
