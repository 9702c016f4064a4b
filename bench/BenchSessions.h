#pragma once

#include "agents/TerminalHosting.h"
#include "records/AgentSession.h"
#include "records/HostInfo.h"

#include <QString>
#include <map>
#include <optional>
#include <string>

// Sessions and terminal hosts the agents benchmarks share: live sessions of several agents in several
// states, half of them in iTerm, the rest in Terminal.

// Hosts by recorded bundle, with every session's tty known to the map.
class BenchHosting : public TerminalHosting {
public:
    std::optional<std::string> bundle(const HostInfo& host) const override { return host.bundle; }
    QString name(const HostInfo& host) const override
    {
        return host.bundle == "com.googlecode.iterm2" ? QStringLiteral("iTerm") : QStringLiteral("Terminal");
    }
    const std::map<std::string, std::uint32_t>& ttyWindow() const override { return map; }

    std::map<std::string, std::uint32_t> map;
};

inline AgentSession benchSession(int i)
{
    static const char* const agents[] = { "claude", "grok", "codex", "deepseek" };
    AgentSession s;
    s.id = "session-" + std::to_string(i) + "-0f3c9a1e-7b2d-4c55-9e61-2a8d";
    s.agent = agents[i % 4];
    s.state = static_cast<SessionState>(i % 5);
    s.cwd = "/home/me/src/project-" + std::to_string(i);
    s.tty = "/dev/pts/" + std::to_string(i);
    s.prompt = i % 3 ? "Fix the failing **tests** in the parser and run them again" : "";
    s.detail = "编辑 src/parser.cpp";
    s.updated = 1000 + i;
    s.turnStarted = 900;
    s.turnEnded = 990;
    s.toolName = i % 2 ? std::optional<std::string>("Bash") : std::nullopt;
    s.toolTarget = "npm test -- --watch=false";
    s.host.bundle = i % 2 ? "com.apple.Terminal" : "com.googlecode.iterm2";
    return s;
}
