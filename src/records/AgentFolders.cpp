#include "records/AgentFolders.h"

#include "records/Environment.h"
#include "records/SessionPaths.h"

namespace AgentFolders {

std::string agentHome()
{
    std::string configured = environmentValue("TARNLIGHT_AGENT_HOME");
    return configured.empty() ? SessionPaths::home() : configured;
}

std::string claudeConfigDir()
{
    std::string configured = environmentValue("CLAUDE_CONFIG_DIR");
    if (!configured.empty())
        return configured;
    return agentHome() + "/.claude";
}

}
