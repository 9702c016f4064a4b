#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading files that other programs write: the agents' logs, transcripts and metadata. Every reader
// opens nothing but a regular file and never blocks on a FIFO planted under a log's name, and every
// failure reads as "nothing there".

// The last bytes of a file.
struct FileTail {
    std::string bytes;
    std::uint64_t offset = 0; // where in the file the bytes begin

    // The window starts after the file's first byte, so it may begin inside a line or a character.
    bool startsInside() const { return offset > 0; }
};

// Reads at most the last `maxBytes` of a regular file.
std::optional<FileTail> readFileTail(const std::string& path, std::size_t maxBytes);

// Reads at most the first `maxBytes` of a regular file.
std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes);

// A whole small file; one larger than `maxBytes` counts as unreadable, since it is not what it claims.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);

// What to do with a window that starts inside the file and holds no line feed at all: it is one piece
// of a single line.
enum class LonePartialLine {
    drop, // a reader that wants whole lines only
    keep, // a reader that would rather see the piece than nothing
};

// Where a byte window of a file begins.
enum class WindowStart {
    atFileStart,
    atLine, // inside the file, just after a line feed
    insideLine,
};

// A byte window of a log as UTF-8 text. A window that starts inside the file loses the rest of the
// character it begins in and, when it starts inside a line, that partial line up to its first line
// feed. An incomplete character at the end (a writer still at work) is dropped, so the text never
// depends on where the cut lands. Nothing when the rest is not UTF-8.
std::optional<std::string> windowText(std::string_view bytes, WindowStart start, LonePartialLine lone);

// The text of a tail window as read by readFileTail.
inline std::optional<std::string> windowText(const FileTail& tail, LonePartialLine lone)
{
    return windowText(tail.bytes, tail.startsInside() ? WindowStart::insideLine : WindowStart::atFileStart, lone);
}

// True when `name` can be joined to a folder without leaving it: not empty, and free of "/", ".." and
// NUL. Names taken from another program's files must pass this before they become paths.
bool isConfinedName(std::string_view name);

// The last component of a path ("/a/b/" gives "b"); empty for "", "/" and ".".
std::string lastPathComponent(std::string_view path);
