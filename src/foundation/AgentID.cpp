#include "foundation/AgentID.h"

namespace AgentIDs {

QString rawValue(AgentID agent)
{
    switch (agent) {
    case AgentID::grok:
        return QStringLiteral("grok");
    case AgentID::claude:
        return QStringLiteral("claude");
    case AgentID::codex:
        return QStringLiteral("codex");
    case AgentID::deepseek:
        return QStringLiteral("deepseek");
    case AgentID::hermes:
        return QStringLiteral("hermes");
    case AgentID::workbuddy:
        return QStringLiteral("workbuddy");
    }
    return QStringLiteral("grok");
}

std::optional<AgentID> fromRawValue(const QString& raw)
{
    for (AgentID agent : allCases) {
        if (rawValue(agent) == raw)
            return agent;
    }
    return std::nullopt;
}

}
