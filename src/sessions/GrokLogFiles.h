#pragma once

#include "sessions/OutsideFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
