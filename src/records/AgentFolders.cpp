#include "records/AgentFolders.h"

#include "records/SessionPaths.h"

#include <cstdlib>

namespace AgentFolders {

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}

std::string claudeConfigDir()
{
    std::string configured = env("CLAUDE_CONFIG_DIR");
    if (!configured.empty())
        return configured;
    std::string agentHome = env("TARNLIGHT_AGENT_HOME");
    return (agentHome.empty() ? SessionPaths::home() : agentHome) + "/.claude";
}

}
