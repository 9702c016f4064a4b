#pragma once

#include "records/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Reading files that a user or another program can place: logs, records, desktop entries, shell
// start-up files, pictures. Every one of them may be a FIFO, a device or a folder, and a plain open()
// of a FIFO waits for a writer forever, so every read starts here: opened non-blocking, checked to be a
// regular file on the open descriptor (not by name, which another process can swap), and read up to a
// cap, since a sparse file of a terabyte costs nothing to make.

// Whether the last component of a path may be a symbolic link. Desktop entries, icons, dotfiles and
// pictures are often links; only readers that already refuse links keep refusing them.
enum class FileLinks {
    follow,
    refuse,
};

// Why a file gave no bytes.
enum class FileFailure {
    none,
    absent, // nothing at the path (or a folder on the way is missing)
    notRegular, // a FIFO, a device, a socket, a folder, or a link where links are refused
    tooLarge, // over the caller's cap
    unreadable, // no permission, or a read error
};

// A short English phrase for logs ("not a regular file").
const char* describe(FileFailure failure);

// A regular file opened for reading; on failure the descriptor is invalid and `failure` says why.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0; // as fstat said at the open; only a hint for files that grow
    FileFailure failure = FileFailure::none;
    int error = 0; // the errno behind `absent` and `unreadable`

    explicit operator bool() const { return fd.valid(); }
};

OpenedFile openForReading(const std::string& path, FileLinks links = FileLinks::follow);

// The bytes of a whole file, or why there are none.
struct FileBytes {
    std::string bytes;
    FileFailure failure = FileFailure::none;
    int error = 0;

    explicit operator bool() const { return failure == FileFailure::none; }
};

// The whole file when it is a regular file of at most `maxBytes`. A file whose size says more is
// refused before a byte is read; one that grows past the cap while it is read is refused too. Never
// reserves more than `maxBytes`, whatever size the file claims.
FileBytes readFileCapped(const std::string& path, std::size_t maxBytes, FileLinks links = FileLinks::follow);

// Records, notices and settings are small; a file larger than this is damage or an attack, and counts
// as unreadable.
inline constexpr std::size_t recordFileCap = 1024 * 1024;

// The descriptor of a regular file opened for reading, or an invalid one.
UniqueFd openRegularFile(const std::string& path);

// The whole file as readFileCapped reads it; nothing on any failure.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = recordFileCap);

// Up to `count` bytes from `offset`, fewer at the end of the file; nothing on a read error.
std::optional<std::string> readAt(int fd, std::uint64_t offset, std::size_t count);
