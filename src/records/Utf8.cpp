/*
 * Converts between UTF-8 bytes and code points and cuts text at character boundaries. decode and
 * isValid both step through the bytes with sequenceAt, so they agree on what a bad sequence is,
 * and sanitize combines the two. The grapheme functions count on code points, so those that take
 * bytes decode them first. The last two functions repair the ends of a partial read on the raw
 * bytes and return views into their input.
 */
#include "records/Utf8.h"

#include <cstdint>
#include <cstring>
#include <utf8proc.h>

namespace utf8 {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid sequence at `p`, or the length of the maximal invalid prefix (at least 1) with
// `valid` false. Follows the Unicode "maximal subpart" practice, as most decoders do.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& cp, bool& valid)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    valid = false;
    if (b0 < 0x80) {
        cp = b0;
        valid = true;
        return 1;
    }
    int need;
    // The range allowed for the second byte. Four lead bytes narrow it: E0 and F0 raise the lower
    // end to refuse overlong forms, ED lowers the upper end to refuse surrogates, and F4 lowers it
    // to stop at 0x10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size())
            return j - i;
        auto b = static_cast<unsigned char>(s[j]);
        unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        // The byte that does not fit is left out of the length, so the caller reads it again as a
        // possible start: E2 82 41 gives one bad sequence of 2 bytes, then "A".
        if (b < l || b > h)
            return j - i;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    valid = true;
    return j - i;
}

}

std::u32string decode(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        bool valid;
        std::size_t n = sequenceAt(s, i, cp, valid);
        out.push_back(valid ? cp : replacement);
        i += n;
    }
    return out;
}

void append(std::string& out, char32_t cp)
{
    // Surrogates and values above 0x10FFFF have no UTF-8 form; replacing them keeps the output
    // valid whatever the caller passes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = replacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(std::u32string_view cps)
{
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps)
        append(out, cp);
    return out;
}

bool isValid(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        // Source files are mostly ASCII: eight bytes at a time while no high bit is set.
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            // memcpy because the offset need not be aligned for a 64-bit read.
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        char32_t cp;
        bool valid;
        i += sequenceAt(s, i, cp, valid);
        if (!valid)
            return false;
    }
    return true;
}

std::string sanitize(std::string_view s)
{
    if (isValid(s))
        return std::string(s);
    return encode(decode(s));
}

std::vector<std::size_t> graphemeBoundaries(std::u32string_view text)
{
    std::vector<std::size_t> bounds;
    bounds.reserve(text.size() + 1);
    // Carries what earlier pairs have shown, for rules that look further back than one code point,
    // such as pairing regional indicators into flags. The pairs must therefore be passed in order
    // with the same state.
    utf8proc_int32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0
            || utf8proc_grapheme_break_stateful(
                static_cast<utf8proc_int32_t>(text[i - 1]), static_cast<utf8proc_int32_t>(text[i]), &state))
            bounds.push_back(i);
    }
    bounds.push_back(text.size());
    return bounds;
}

std::size_t graphemeCount(std::string_view bytes)
{
    auto cps = decode(bytes);
    return graphemeBoundaries(cps).size() - 1;
}

std::string prefixGraphemes(std::string_view bytes, std::size_t count)
{
    auto cps = decode(bytes);
    auto bounds = graphemeBoundaries(cps);
    if (count + 1 >= bounds.size())
        return encode(cps);
    // For "abc" and a count of 2 the boundaries are 0, 1, 2, 3, so the cut falls at offset 2,
    // where the third character starts.
    return encode(std::u32string_view(cps).substr(0, bounds[count]));
}

std::string_view skipLeadingContinuation(std::string_view bytes)
{
    std::size_t n = 0;
    // A sequence has at most three continuation bytes, so a fourth in a row cannot belong to the
    // cut character and stays.
    while (n < 3 && n < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[n])))
        ++n;
    return bytes.substr(n);
}

std::string_view dropIncompleteTail(std::string_view bytes)
{
    // Look back at most three bytes for the lead byte of the last sequence.
    std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        auto b = static_cast<unsigned char>(bytes[size - back]);
        if (isContinuation(b))
            continue;
        // For a text ending in E2 82, back is 2 and need is 3, so both bytes go; with AC after
        // them back is 3 and the text stays whole.
        std::size_t need = b < 0x80 ? 1 : (b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : (b >= 0xC0 ? 2 : 1)));
        return back < need ? bytes.substr(0, size - back) : bytes;
    }
    return bytes;
}

}
