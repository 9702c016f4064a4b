#include "records/ExecutableFile.h"

#include <sys/stat.h>
#include <unistd.h>

bool isExecutableFile(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}
