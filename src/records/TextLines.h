#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first non-empty line of `text`, spaces and tabs trimmed from both ends, cut to `limit`
// user-perceived characters followed by "…" when longer. Newlines are LF, VT, FF, CR (CR LF as one),
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. A first line of spaces only trims to "".
std::string firstLine(std::string_view text, std::size_t limit = 160);
