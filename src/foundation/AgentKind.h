#pragma once

#include <QString>
#include <array>
#include <optional>

// The agent of a session row: one of the agents, or a plain terminal. Stored by raw value.
enum class AgentKind {
    grok,
    claude,
    codex,
    deepseek,
    hermes,
    workbuddy,
    terminal,
};

namespace AgentKinds {

inline constexpr std::array<AgentKind, 7> allCases = {
    AgentKind::grok,
    AgentKind::claude,
    AgentKind::codex,
    AgentKind::deepseek,
    AgentKind::hermes,
    AgentKind::workbuddy,
    AgentKind::terminal,
};

QString rawValue(AgentKind kind);
// Exact match on the raw value; anything else is nothing.
std::optional<AgentKind> fromRawValue(const QString& raw);
// The name of the kind's symbol in the symbol table.
QString symbol(AgentKind kind);

}
