#pragma once

#include <map>
#include <string>
#include <string_view>

// The hooks configuration the agents read ({"hooks": {event: [{"hooks": [{"command": ...}]}]}}), as
// Grok's hook file and Claude Code's settings file both hold it.

// The program name every one of our hook commands carries.
inline constexpr std::string_view hookProgramName = "brightmoor-hook";

// Event name → command, for each hook whose command runs brightmoor-hook, with the quotes around a
// quoted path removed. A later matching command of one event replaces an earlier one. Any other shape
// at any level counts as absent there; bytes that are not a JSON object (or nest too deep) give an
// empty map. The map's own order makes "the first entry" the same on every run.
std::map<std::string, std::string> hookEvents(std::string_view data);
