#pragma once

#include <string>

// A folder (links followed) that this user may list and enter. A FIFO, a device, a plain file or a link
// to one is no folder, and a folder its owner closed (no read or search bit for the owner) counts as
// closed even for root, who could enter it anyway: an agent's folder the user shut is left alone.
bool isOpenFolder(const std::string& path);
