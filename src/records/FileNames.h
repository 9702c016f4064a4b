#pragma once

#include <string_view>

// True when `name` names an entry directly inside a folder, so joining it to the folder cannot leave it:
// not empty, no "/", no NUL, and not "." or "..". Every name that comes from settings, other programs or
// the network passes this before it becomes part of a path.
bool isPlainFileName(std::string_view name);
