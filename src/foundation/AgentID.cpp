#include "foundation/AgentID.h"

#include "platform/RunningApps.h"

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

QStringList appBundles(AgentID agent)
{
    switch (agent) {
    case AgentID::grok:
        return {};
    case AgentID::claude:
        return { QStringLiteral("com.anthropic.claudefordesktop") };
    case AgentID::codex:
        return { QStringLiteral("com.openai.codex"), QStringLiteral("com.openai.chat") };
    case AgentID::deepseek:
        return { QStringLiteral("com.deepseek.dsh") };
    case AgentID::hermes:
        return { QStringLiteral("com.nousresearch.hermes") };
    case AgentID::workbuddy:
        return { QStringLiteral("com.tencent.workbuddy"), QStringLiteral("com.tencent.codebuddy") };
    }
    return {};
}

std::optional<QString> runningBundle(AgentID agent, const RunningApps& apps)
{
    for (const QString& bundle : appBundles(agent)) {
        if (apps.isRunning(bundle))
            return bundle;
    }
    return std::nullopt;
}

std::optional<QString> runningBundle(AgentID agent)
{
    return runningBundle(agent, RunningApps::system());
}

}
