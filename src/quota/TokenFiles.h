#pragma once

#include "foundation/ProviderID.h"
#include "sessions/WorkLogFiles.h"

#include <array>
#include <string>
#include <vector>

// Where the agents' token logs are and which files count.
namespace TokenFiles {

// The providers whose logs are scanned, in scan order.
inline constexpr std::array<ProviderID, 3> providers = { ProviderID::codex, ProviderID::claude, ProviderID::grok };

// The provider's log folder: CODEX_HOME (when set and not empty) or "~/.codex", then "sessions" for
// Codex; "projects" in Claude Code's configuration folder; "~/.grok/sessions" for every other one.
std::string root(ProviderID provider);

// How the provider's folder is walked: to any depth, its wanted names only.
WorkLogFiles::WalkRule rule(ProviderID provider);

// The provider's log files under `root` modified at or after `since`, in the order the walk meets them.
// Hidden items are skipped; links, FIFOs and other non-regular files are never listed.
std::vector<WorkLogFiles::LogFile> files(ProviderID provider, const std::string& root, double since);

}
