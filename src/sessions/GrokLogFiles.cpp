#include "sessions/GrokLogFiles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor; closes it on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// O_NONBLOCK keeps a FIFO planted under a log's name from holding the reading thread forever; the
// regular-file check then refuses it.
std::optional<std::uint64_t> openRegular(const Descriptor& out)
{
    if (!out.valid())
        return std::nullopt;
    struct stat st { };
    if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

int openForReading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Reads up to `count` bytes from `offset`; stops early at the end of the file.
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

}

std::optional<FileTail> readFileTail(const std::string& path, std::size_t maxBytes)
{
    Descriptor fd(openForReading(path));
    auto size = openRegular(fd);
    if (!size)
        return std::nullopt;
    std::uint64_t offset = *size > maxBytes ? *size - maxBytes : 0;
    // A file that grows while it is read is cut at the size it had: the window stays bounded, and the
    // parser skips a last line that was still being written.
    auto bytes = readAt(fd.get(), offset, static_cast<std::size_t>(*size - offset));
    if (!bytes)
        return std::nullopt;
    return FileTail { std::move(*bytes), offset };
}

std::optional<std::string> readFileHead(const std::string& path, std::size_t maxBytes)
{
    Descriptor fd(openForReading(path));
    auto size = openRegular(fd);
    if (!size)
        return std::nullopt;
    return readAt(fd.get(), 0, static_cast<std::size_t>(std::min<std::uint64_t>(*size, maxBytes)));
}

bool GrokLogFiles::exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileStamp> GrokLogFiles::stampNoFollow(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp { static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec), S_ISREG(st.st_mode) };
}

std::optional<std::vector<std::string>> GrokLogFiles::list(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

std::optional<FileTail> GrokLogFiles::tail(const std::string& path, std::size_t maxBytes)
{
    return readFileTail(path, maxBytes);
}

std::optional<std::string> GrokLogFiles::readSmall(const std::string& path, std::size_t maxBytes)
{
    Descriptor fd(openForReading(path));
    auto size = openRegular(fd);
    if (!size || *size > maxBytes)
        return std::nullopt;
    return readAt(fd.get(), 0, static_cast<std::size_t>(*size));
}

bool isConfinedName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos
        && name.find("..") == std::string_view::npos;
}
