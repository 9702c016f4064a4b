#include "platform/FileIdentity.h"

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity { st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
}

bool FileIdentity::settledBy(double now, double settle) const
{
    const double changedAt = static_cast<double>(changed.tv_sec) + static_cast<double>(changed.tv_nsec) / 1e9;
    return changedAt < now - settle;
}
