#include "records/JsonFile.h"

#include "records/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

UniqueFd openRegularFile(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st { };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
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

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes)
{
    UniqueFd fd = openRegularFile(path);
    if (!fd.valid())
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    // The size is only a hint (/proc files say 0, a file may grow); the read itself enforces the cap.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string out;
    out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), maxBytes));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            return std::nullopt;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool makeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat st { };
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileMode)
{
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    makeFolders(folder);

    // ".<name>.XXXXXX": hidden, and the random tail keeps it from ending in ".json".
    std::string temp = folder + "/." + name + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    bool ok = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), bytes);
    ok = fd.close() == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
