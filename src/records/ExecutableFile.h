#pragma once

#include <string>

// A regular file (links followed) that this user may execute. A folder never counts, though its
// search bit passes access(X_OK).
bool isExecutableFile(const std::string& path);
