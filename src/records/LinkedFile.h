#pragma once

#include <string>

// The file a save at `path` replaces. When `path` is a symbolic link that leads to a file, that file:
// users keep settings in a dotfiles folder and link them into place, and a save renamed over the link
// would replace it with a plain file. Otherwise (no link, a dangling or looping link) `path` itself.
std::string linkedFile(const std::string& path);
