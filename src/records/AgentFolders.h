#pragma once

#include <string>

// Where the agents keep their own files. Read from the environment on every call.
namespace AgentFolders {

// The folder under which the agents keep their files: TARNLIGHT_AGENT_HOME exactly as given when set and
// not empty, else the account's home. The install scripts get it as their HOME.
std::string agentHome();

// Claude Code's configuration folder: CLAUDE_CONFIG_DIR when set and not empty, else ".claude" in the
// agent home, which TARNLIGHT_AGENT_HOME (when set and not empty) may move away from the account's home.
std::string claudeConfigDir();

}
