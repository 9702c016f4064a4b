#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The first non-empty line of `text`, spaces and tabs trimmed from both ends, cut to `limit`
// user-perceived characters followed by "…" when longer. Newlines are LF, VT, FF, CR (CR LF as one),
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR. A first line of spaces only trims to "".
std::string firstLine(std::string_view text, std::size_t limit = 160);

// The pieces of `text` between line feeds, empty ones left out; views into `text`. A log line ending
// in CR LF keeps its CR, which JSON parsing skips as white space.
std::vector<std::string_view> nonEmptyLines(std::string_view text);
