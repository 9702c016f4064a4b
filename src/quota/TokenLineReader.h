#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Finds the lines of a log file that hold one of a few byte strings, without reading the file into
// memory: chunks are read with pread into a buffer of the calling thread, so a log that is cut short
// while it is read ends the read instead of raising SIGBUS as a mapped file would, and only the lines
// that hold a needle are handed on.
namespace TokenLineReader {

// Bytes after every handed line that may be read (but are not part of it): what simdjson needs.
inline constexpr std::size_t slack = 64;
// A needle line longer than this is skipped: no agent record comes near it, and holding it (and the
// JSON parser's index of it) would let one broken file take hundreds of megabytes.
inline constexpr std::size_t maxLineBytes = 8u << 20;

struct Extent {
    std::uint64_t lineEnd = 0; // just past the last line feed read: where a later read resumes
    std::uint64_t end = 0; // where reading stopped (the limit, the end of the file or a read error)
};

// A line without its line feed; a carriage return before the feed stays. `slack` readable bytes follow.
using LineHandler = std::function<void(std::string_view line)>;

// Reads the open regular file `fd` from `from` up to `limit` (or its end), calls `line` for every
// complete line that holds a needle, in file order, then `tail` for a last piece without a line feed
// when it holds one. With no needles nothing is handed on.
Extent scan(int fd, std::uint64_t from, std::uint64_t limit, std::span<const std::string_view> needles,
    const LineHandler& line, const LineHandler& tail);

// Frees the calling thread's buffer when one long line made it grow far beyond a chunk.
void trimBuffer();

}
