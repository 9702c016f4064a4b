#include "records/OpenFolder.h"

#include <sys/stat.h>
#include <unistd.h>

bool isOpenFolder(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    constexpr mode_t ownerOpen = S_IRUSR | S_IXUSR;
    return (st.st_mode & ownerOpen) == ownerOpen && ::access(path.c_str(), R_OK | X_OK) == 0;
}
