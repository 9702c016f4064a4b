#include "records/AgentFolders.h"

#include "records/Environment.h"
#include "records/SessionPaths.h"

namespace AgentFolders {

std::string claudeConfigDir()
{
    std::string configured = environmentValue("CLAUDE_CONFIG_DIR");
    if (!configured.empty())
        return configured;
    std::string agentHome = environmentValue("TARNLIGHT_AGENT_HOME");
    return (agentHome.empty() ? SessionPaths::home() : agentHome) + "/.claude";
}

}
