#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The last bytes of a file.
struct FileTail {
    std::string bytes;
    std::uint64_t offset = 0; // where in the file the bytes begin

    // The window starts after the file's first byte, so it may begin inside a line or a character.
    bool startsInside() const { return offset > 0; }
};

// Reads at most the last `maxBytes` of a regular file. Anything else (a folder, a FIFO, a device) is
// refused without blocking: these paths come from another program's folder.
std::optional<FileTail> readFileTail(const std::string& path, std::size_t maxBytes);

// Reads at most the first `maxBytes` of a regular file, refusing anything else as readFileTail does.
std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes);

// A file's size and modification time, read without following a symbolic link.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool regular = false;
};

// The file-system calls of the Grok session reader, one virtual each so tests can count or fake them.
// The base class is the real thing.
class GrokLogFiles {
public:
    virtual ~GrokLogFiles() = default;

    // Any entry at `path`, a dangling symbolic link included.
    virtual bool exists(const std::string& path);
    virtual std::optional<FileStamp> stampNoFollow(const std::string& path);
    // Names in `folder` without "." and "..", in the order the folder lists them.
    virtual std::optional<std::vector<std::string>> list(const std::string& folder);
    virtual std::optional<FileTail> tail(const std::string& path, std::size_t maxBytes);
    // A whole small file; larger than `maxBytes` counts as unreadable.
    virtual std::optional<std::string> readSmall(const std::string& path, std::size_t maxBytes);
};

// True when `name` can be joined to a folder without leaving it: not empty, and free of "/", ".." and
// NUL. Names taken from another program's files must pass this before they become paths.
bool isConfinedName(std::string_view name);
