#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QColor;
class QImage;
class RunningApps;

// The coding agents the island follows. Stored by raw value; new cases only ever join at the end.
enum class AgentID {
    grok,
    claude,
    codex,
    deepseek,
    hermes,
    workbuddy,
};

namespace AgentIDs {

inline constexpr std::array<AgentID, 6> allCases = {
    AgentID::grok,
    AgentID::claude,
    AgentID::codex,
    AgentID::deepseek,
    AgentID::hermes,
    AgentID::workbuddy,
};

// Posted when the set of followed agents changes; whoever shows agent lists observes it.
inline const QString tarnlightAgents = QStringLiteral("tarnlight.agents.changed");

QString rawValue(AgentID agent);
// Exact match on the raw value; anything else is nothing.
std::optional<AgentID> fromRawValue(const QString& raw);

// The symbol of the agent kind with the same raw value.
QString symbol(AgentID agent);

// The bundle identifiers of the agent's desktop applications, in order of preference; none for grok.
QStringList appBundles(AgentID agent);

// The script, shipped with the application, that connects the agent: "install-grok.sh" for grok, nothing
// for the agents the island follows without a connection step.
std::optional<QString> installScript(AgentID agent);

// Folders relative to the agent home whose presence shows the agent is installed, in order. Empty for
// grok and claude, which the wizard's probe tests its own way.
QStringList dataFolders(AgentID agent);

// The agent's brand colour (sRGB, opaque).
QColor brand(AgentID agent);

// The first of the agent's bundles of which at least one application runs; nothing when none does.
std::optional<QString> runningBundle(AgentID agent);
std::optional<QString> runningBundle(AgentID agent, const RunningApps& apps);

// The icon of the agent's first installed desktop application, through AgentIconCache; a null image
// when none is installed or it has no icon. Main thread only.
QImage icon(AgentID agent);

}
