/*
 * Judges paths by owner, type and permission bits. The folder checks follow links and look at the
 * target, while reading a file opens it first and checks the open descriptor, so the checks and
 * the bytes concern the same file.
 */
#include "hook/DataFolder.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder {

namespace {

// Mode 0755 passes and 0775 fails, because one write bit for group or others is enough to refuse.
bool privateStat(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}

bool isPrivate(const std::string& folder)
{
    struct stat st { };
    return ::stat(folder.c_str(), &st) == 0 && privateStat(st);
}

bool isPrivateOrAbsent(const std::string& folder)
{
    struct stat st { };
    // Only a missing path counts as absent; another failure, such as EACCES, gives false.
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    return privateStat(st);
}

std::optional<std::string> readOwnedFile(const std::string& path, std::size_t maxBytes)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the S_ISREG check then
    // turns down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
        std::string bytes;
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            if (n == 0) {
                out = std::move(bytes);
                break;
            }
            // The file may grow after fstat, so the limit is checked again; `out` is set only at
            // end of file, so a partial text is not returned.
            if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

bool exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

}
