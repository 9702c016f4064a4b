#include "records/Environment.h"

#include <cstdlib>

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
