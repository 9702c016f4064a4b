#pragma once

#include "foundation/AgentID.h"

#include <functional>
#include <string>
#include <vector>

class InstalledApps;

// The first-run wizard's view of one agent. Compared for equality only.
enum class WizardAgentState {
    // The island hook is installed and names an executable program (the Grok command-line tool only).
    connected,
    // Present, hook not usably installed, install script ships with the application (Grok only).
    oneClick,
    // As oneClick, but the install script is missing from the application (Grok only).
    soon,
    // Traces found; the island follows it without a connection step.
    automatic,
    // No trace at all.
    missing,
};

// Decides each agent's WizardAgentState from the file system and the installed applications. Starts no
// program, keeps nothing between calls, never fails: every test that cannot be made (an unreadable
// hook file, an unlistable folder) just falls through to the next one. Main thread; cheap enough for
// every activation while the agents page shows.
class WizardAgentProbe {
public:
    // What the probe asks beyond the environment and the agent home.
    struct Sources {
        const InstalledApps* apps = nullptr;
        // The path of a script shipped with the application, by name (not checked to exist).
        std::function<std::string(const std::string& name)> scriptPath;
        // Further Claude Code commands, tested after the ones under the agent home.
        std::vector<std::string> claudeCommands;

        // The machine's applications, the running application's scripts, and "claude" in every folder
        // the quota side searches for it (Linuxbrew's and /usr/local's among them).
        static Sources standard();
    };

    // The folder the agents keep their files under: TARNLIGHT_AGENT_HOME exactly as given when set and
    // not empty, else the account's home. Read again on every call.
    static std::string home();
    // Claude Code's configuration folder: CLAUDE_CONFIG_DIR when set and not empty, else ".claude" in
    // home().
    static std::string claudeDir();
    // The Grok hook file the probe reads.
    static std::string grokHookFile();

    static WizardAgentState state(AgentID agent);
    static WizardAgentState state(AgentID agent, const Sources& sources);
};

// For test failure messages and logs.
const char* toString(WizardAgentState state);
