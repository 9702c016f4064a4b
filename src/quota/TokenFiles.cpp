#include "quota/TokenFiles.h"

#include "records/AgentFolders.h"
#include "records/SessionPaths.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace TokenFiles {

std::string root(ProviderID provider)
{
    switch (provider) {
    case ProviderID::codex: {
        const char* codexHome = std::getenv("CODEX_HOME");
        if (codexHome && *codexHome)
            return std::string(codexHome) + "/sessions";
        return SessionPaths::home() + "/.codex/sessions";
    }
    case ProviderID::claude:
        return AgentFolders::claudeConfigDir() + "/projects";
    default:
        return SessionPaths::home() + "/.grok/sessions";
    }
}

WorkLogFiles::WalkRule rule(ProviderID provider)
{
    WorkLogFiles::WalkRule rule;
    rule.maxDepth = WorkLogFiles::WalkRule::anyDepth;
    // Subagents' transcripts use tokens too.
    rule.skipSubagents = false;
    // Two threads halve the walk; more lose to thread start-up and to the kernel's shared locks.
    rule.statThreads = std::min(2u, std::max(1u, std::thread::hardware_concurrency()));
    switch (provider) {
    case ProviderID::codex:
        rule.wanted = [](std::string_view name) { return name.starts_with("rollout-") && name.ends_with(".jsonl"); };
        break;
    case ProviderID::claude:
        rule.wanted = [](std::string_view name) { return name.ends_with(".jsonl"); };
        break;
    default:
        rule.wanted = [](std::string_view name) { return name == "usage.json"; };
        break;
    }
    return rule;
}

std::vector<WorkLogFiles::LogFile> files(ProviderID provider, const std::string& root, double since)
{
    return WorkLogFiles::walk(root, rule(provider), since);
}

}
