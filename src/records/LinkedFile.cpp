#include "records/LinkedFile.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

std::string linkedFile(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return path;
    // A link to a folder or a device is no file to save into; the save then fails or replaces the link.
    if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode))
        return path;
    return real;
}
