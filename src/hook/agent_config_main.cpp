// tarnlight-agent-config grok|claude-hooks|statusline install|uninstall
// Run by the install scripts the settings window starts. Prints nothing on success and one line on
// standard error on failure; the exit status says which failure it was.
#include "hook/AgentConfig.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnlight-agent-config grok|claude-hooks|statusline install|uninstall\n");
        return AgentConfig::exitFailure;
    }
    std::string what = argv[1];
    std::string action = argv[2];
    AgentConfig::Target target;
    if (what == "grok")
        target = AgentConfig::Target::grok;
    else if (what == "claude-hooks")
        target = AgentConfig::Target::claudeHooks;
    else if (what == "statusline")
        target = AgentConfig::Target::statusLine;
    else {
        std::fprintf(stderr, "tarnlight-agent-config: unknown integration %s\n", what.c_str());
        return AgentConfig::exitFailure;
    }
    if (action != "install" && action != "uninstall") {
        std::fprintf(stderr, "tarnlight-agent-config: unknown action %s\n", action.c_str());
        return AgentConfig::exitFailure;
    }
    AgentConfig::Outcome outcome = AgentConfig::run(target, action == "install", AgentConfig::Places::standard());
    if (outcome.status != 0)
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return outcome.status;
}
