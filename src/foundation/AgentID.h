#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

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

QString rawValue(AgentID agent);
// Exact match on the raw value; anything else is nothing.
std::optional<AgentID> fromRawValue(const QString& raw);

// The bundle identifiers of the agent's desktop applications, in order of preference.
QStringList appBundles(AgentID agent);
// The first of `appBundles` with a running instance; nothing when none runs (always for grok).
std::optional<QString> runningBundle(AgentID agent, const RunningApps& apps);
std::optional<QString> runningBundle(AgentID agent);

}
