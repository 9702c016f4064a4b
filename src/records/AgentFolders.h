#pragma once

#include <string>

// Where the agents keep their own files. Read from the environment on every call.
namespace AgentFolders {

// Claude Code's configuration folder: CLAUDE_CONFIG_DIR when set and not empty, else ".claude" in the
// agent home, which TARNLIGHT_AGENT_HOME (when set and not empty) may move away from the account's home.
std::string claudeConfigDir();

}
