#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 helpers for the Qt-free programs. Text that arrives from the environment, /proc or an agent's
// payload may be broken; everything here decodes it with U+FFFD in place of each bad sequence instead of
// failing, so a stray byte never costs a whole record.
namespace utf8 {

// Decodes, replacing each maximal invalid subsequence with U+FFFD.
std::u32string decode(std::string_view bytes);
std::string encode(std::u32string_view codePoints);
void append(std::string& out, char32_t codePoint);

// The same text with every invalid sequence replaced by U+FFFD; valid text comes back unchanged.
std::string sanitize(std::string_view bytes);
bool isValid(std::string_view bytes);

// Start offsets of the extended grapheme clusters of `text`, plus text.size() at the end.
std::vector<std::size_t> graphemeBoundaries(std::u32string_view text);
std::size_t graphemeCount(std::string_view bytes);

// The first `count` user-perceived characters of `bytes` (all of it when shorter).
std::string prefixGraphemes(std::string_view bytes, std::size_t count);

// A read that started at an arbitrary byte offset: drops up to three continuation bytes at the front,
// the rest of a character whose start was cut off.
std::string_view skipLeadingContinuation(std::string_view bytes);

// A read that stopped at an arbitrary byte offset: drops an incomplete sequence at the end.
std::string_view dropIncompleteTail(std::string_view bytes);

}
