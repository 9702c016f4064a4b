/*
 * Picks lines out of text. firstLine works on code points, so trimming and cutting cannot split a
 * character, and encodes only the part it keeps; nonEmptyLines stays on the raw bytes and copies
 * no text.
 */
#include "records/TextLines.h"

#include "records/Utf8.h"

#include <utf8proc.h>

namespace {

bool isNewline(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTrimmed(char32_t c)
{
    return c == U'\t' || utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

}

std::string firstLine(std::string_view text, std::size_t limit)
{
    std::u32string cps = utf8::decode(text);
    std::size_t begin = 0;
    while (begin < cps.size() && isNewline(cps[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < cps.size() && !isNewline(cps[end]))
        ++end;
    while (begin < end && isTrimmed(cps[begin]))
        ++begin;
    while (end > begin && isTrimmed(cps[end - 1]))
        --end;
    std::u32string_view line(cps.data() + begin, end - begin);

    auto bounds = utf8::graphemeBoundaries(line);
    // The boundaries end with the line's size, one entry more than there are characters; an empty
    // line gives the single entry 0 and a count of 0.
    std::size_t count = bounds.size() - 1;
    if (count <= limit)
        return utf8::encode(line);
    std::string out = utf8::encode(line.substr(0, bounds[limit]));
    out += "…";
    return out;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // For "a\n" start reaches 2, the size: that last pass finds an empty piece, and start becomes
    // 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
