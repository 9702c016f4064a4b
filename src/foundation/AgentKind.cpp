#include "foundation/AgentKind.h"

namespace AgentKinds {

QString rawValue(AgentKind kind)
{
    switch (kind) {
    case AgentKind::grok:
        return QStringLiteral("grok");
    case AgentKind::claude:
        return QStringLiteral("claude");
    case AgentKind::codex:
        return QStringLiteral("codex");
    case AgentKind::deepseek:
        return QStringLiteral("deepseek");
    case AgentKind::hermes:
        return QStringLiteral("hermes");
    case AgentKind::workbuddy:
        return QStringLiteral("workbuddy");
    case AgentKind::terminal:
        return QStringLiteral("terminal");
    }
    return QStringLiteral("terminal");
}

std::optional<AgentKind> fromRawValue(const QString& raw)
{
    for (AgentKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString symbol(AgentKind kind)
{
    switch (kind) {
    case AgentKind::grok:
        return QStringLiteral("sparkle");
    case AgentKind::claude:
        return QStringLiteral("asterisk");
    case AgentKind::codex:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case AgentKind::deepseek:
        return QStringLiteral("water.waves");
    case AgentKind::hermes:
        return QStringLiteral("bubble.left.and.bubble.right");
    case AgentKind::workbuddy:
        return QStringLiteral("briefcase");
    case AgentKind::terminal:
        return QStringLiteral("terminal");
    }
    return QStringLiteral("terminal");
}

}
