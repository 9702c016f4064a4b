#pragma once

#include <QString>
#include <array>
#include <optional>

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

}
