#pragma once

#include <string>

// Renames `from` to `to` only when nothing exists at `to`, in one step, so two writers racing for the
// same name never overwrite each other. Returns 0, or the errno of the failure (EEXIST when `to` was
// taken).
int renameWithoutReplacing(const std::string& from, const std::string& to);
