#pragma once

#include <string>

// The value of an environment variable; an unset variable reads as empty, which every caller treats
// like a variable set to "".
std::string environmentValue(const char* name);
