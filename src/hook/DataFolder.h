#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Trust checks on the data folder. Approvals travel through it, so a folder another local user can
// write to could answer the hook's questions; the hook stays out of such a folder.
namespace DataFolder {

// A folder owned by the current user that neither group nor others may write to.
bool isPrivate(const std::string& folder);

// Private, or not there yet: the hook creates missing folders with mode 0700 itself.
bool isPrivateOrAbsent(const std::string& folder);

// The whole file when it is a regular file owned by the current user and holds at most `maxBytes`,
// else nothing. Links are not followed.
std::optional<std::string> readOwnedFile(const std::string& path, std::size_t maxBytes);

bool exists(const std::string& path);

}
