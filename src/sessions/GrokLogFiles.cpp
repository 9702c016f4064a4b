#include "sessions/GrokLogFiles.h"

#include <dirent.h>
#include <sys/stat.h>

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
    return readSmallFile(path, maxBytes);
}
