#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// The file work shared by the log watcher's sources. Every path here lies in another program's folder:
// nothing follows a symbolic link, nothing but a regular file is opened, and every failure reads as
// "nothing there".
namespace WorkLogFiles {

struct LogFile {
    std::string path;
    double updated = 0; // modification time, seconds since 1970
    std::uint64_t size = 0;
    // Which file it is, so a reader can tell a file that grew from one that was replaced.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct WalkRule {
    static constexpr int anyDepth = std::numeric_limits<int>::max();
    int maxDepth = 1; // 1: the folder's direct children; anyDepth: the whole tree
    bool skipSubagents = true; // items named "subagents" are neither kept nor entered
    std::function<bool(std::string_view name)> wanted;
    // Threads that read the wanted files' attributes. On a tree of thousands of files the walk's time is
    // nearly all the kernel's answer to one stat per file, which threads overlap; the result is the same.
    unsigned statThreads = 1;
    // Told of each folder just before it is listed, so a watcher set up here misses nothing after.
    std::function<void(const std::string& folder)> entering;
};

// The regular files under `folder` that the rule wants and that changed at or after `cutOff`, in the
// order the folders list them. Hidden items are skipped and hidden folders not entered; a symbolic
// link is neither kept nor followed. A folder that cannot be listed contributes nothing.
std::vector<LogFile> walk(const std::string& folder, const WalkRule& rule, double cutOff);

// A listed file from its attributes.
LogFile logFile(std::string path, const struct stat& st);

// The modification time of a regular file, not following a symbolic link.
std::optional<double> modificationTime(const std::string& path);

// The last `bytes` of a file as UTF-8 text, whole lines only: a window that begins inside the file
// loses the rest of the character and of the line it begins in, and an incomplete character at the
// end (a writer still at work) is dropped, so the text never depends on where the cut lands. Nothing
// when the file cannot be read or holds bytes that are not UTF-8.
std::optional<std::string> tailText(const std::string& path, std::size_t bytes);

// The first `bytes` of a file as UTF-8 text, less an incomplete character at the cut. Nothing when
// the file cannot be read or is not UTF-8.
std::optional<std::string> headText(const std::string& path, std::size_t bytes);

// The file name without its last extension ("abc.jsonl" gives "abc").
std::string stem(std::string_view fileName);

}
