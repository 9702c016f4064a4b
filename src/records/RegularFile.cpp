#include "records/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileFailure failureOfOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileFailure::absent;
    case ELOOP: // O_NOFOLLOW met a link
    case ENXIO: // a socket, or a device with nothing behind it
        return FileFailure::notRegular;
    default:
        return FileFailure::unreadable;
    }
}

}

const char* describe(FileFailure failure)
{
    switch (failure) {
    case FileFailure::none:
        return "read";
    case FileFailure::absent:
        return "no such file";
    case FileFailure::notRegular:
        return "not a regular file";
    case FileFailure::tooLarge:
        return "too large";
    case FileFailure::unreadable:
        break;
    }
    return "cannot be read";
}

OpenedFile openForReading(const std::string& path, FileLinks links)
{
    OpenedFile out;
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for a writer; O_NOCTTY:
    // a terminal device never becomes ours. Neither changes how a regular file reads.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == FileLinks::refuse)
        flags |= O_NOFOLLOW;
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        out.error = errno;
        out.failure = failureOfOpen(out.error);
        return out;
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0) {
        out.error = errno;
        out.failure = FileFailure::unreadable;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.failure = FileFailure::notRegular;
        return out;
    }
    out.fd = std::move(fd);
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return out;
}

FileBytes readFileCapped(const std::string& path, std::size_t maxBytes, FileLinks links)
{
    FileBytes out;
    OpenedFile file = openForReading(path, links);
    if (!file) {
        out.failure = file.failure;
        out.error = file.error;
        return out;
    }
    // The size is only a hint (/proc files say 0, a file may grow); the read itself enforces the cap.
    if (file.size > maxBytes) {
        out.failure = FileFailure::tooLarge;
        return out;
    }
    out.bytes.reserve(static_cast<std::size_t>(file.size));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(file.fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.error = errno;
            out.failure = FileFailure::unreadable;
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            break;
        if (out.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            out.failure = FileFailure::tooLarge;
            out.bytes.clear();
            return out;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

UniqueFd openRegularFile(const std::string& path)
{
    return std::move(openForReading(path).fd);
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileBytes file = readFileCapped(path, maxBytes);
    if (!file)
        return std::nullopt;
    return std::move(file.bytes);
}

std::optional<std::string> readAt(int fd, std::uint64_t offset, std::size_t count)
{
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}
