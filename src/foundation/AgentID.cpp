#include "foundation/AgentID.h"

#include "foundation/AgentIconCache.h"
#include "foundation/AgentKind.h"
#include "platform/RunningApps.h"

#include <QColor>
#include <QImage>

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

QString symbol(AgentID agent)
{
    // Every agent is also a kind; terminal only stands in if the two lists ever part.
    return AgentKinds::symbol(AgentKinds::fromRawValue(rawValue(agent)).value_or(AgentKind::terminal));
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

std::optional<QString> installScript(AgentID agent)
{
    if (agent == AgentID::grok)
        return QStringLiteral("install-grok.sh");
    return std::nullopt;
}

QStringList dataFolders(AgentID agent)
{
    switch (agent) {
    case AgentID::grok:
    case AgentID::claude:
        return {};
    case AgentID::codex:
        return { QStringLiteral(".codex") };
    case AgentID::deepseek:
        return { QStringLiteral(".dsh") };
    case AgentID::hermes:
        return { QStringLiteral(".hermes"), QStringLiteral(".hermes-bonsai") };
    case AgentID::workbuddy:
        return { QStringLiteral(".workbuddy"), QStringLiteral(".codebuddy") };
    }
    return {};
}

QColor brand(AgentID agent)
{
    switch (agent) {
    case AgentID::grok:
        return QColor(42, 42, 46);
    case AgentID::claude:
        return QColor(217, 119, 87);
    case AgentID::codex:
        return QColor(16, 163, 127);
    case AgentID::deepseek:
        return QColor(77, 107, 254);
    case AgentID::hermes:
        return QColor(139, 92, 246);
    case AgentID::workbuddy:
        return QColor(43, 127, 255);
    }
    return QColor(42, 42, 46);
}

std::optional<QString> runningBundle(AgentID agent)
{
    return runningBundle(agent, RunningApps::system());
}

std::optional<QString> runningBundle(AgentID agent, const RunningApps& apps)
{
    for (const QString& bundle : appBundles(agent)) {
        if (apps.isRunning(bundle))
            return bundle;
    }
    return std::nullopt;
}

QImage icon(AgentID agent)
{
    return AgentIconCache::icon(agent);
}

}
