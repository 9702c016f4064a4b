#include "sessions/GrokLogFiles.h"

#include "records/FileNames.h"
#include "records/JsonFile.h"
#include "records/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size of an opened log; openRegularFile already refused anything but a regular file, so a FIFO
// planted under a log's name never holds the reading thread.
std::optional<std::uint64_t> regularSize(const UniqueFd& out)
{
    if (!out.valid())
        return std::nullopt;
    struct stat st { };
    if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}

std::optional<FileTail> readFileTail(const std::string& path, std::size_t maxBytes)
{
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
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
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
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
    UniqueFd fd = openRegularFile(path);
    auto size = regularSize(fd);
    if (!size || *size > maxBytes)
        return std::nullopt;
    return readAt(fd.get(), 0, static_cast<std::size_t>(*size));
}

bool isConfinedName(std::string_view name)
{
    return isPlainFileName(name) && name.find("..") == std::string_view::npos;
}
