#pragma once

#include "records/HostInfo.h"
#include "records/SessionState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One agent session, stored in "sessions" under the file name of its id.
struct AgentSession {
    // Stored in `detail` when a turn is cancelled; shown as interrupted.
    static constexpr std::string_view interruptedMarker = "已中断";

    std::string id;
    std::string agent;
    std::int32_t pid = 0;
    std::string tty;
    std::string cwd;
    SessionState state = SessionState::idle;
    std::string detail;
    std::string prompt;
    std::optional<std::string> promptId;
    double updated = 0;
    HostInfo host;
    std::optional<std::string> permissionMode;
    std::optional<std::string> permissionSource;
    std::optional<double> turnStarted;
    std::optional<double> turnEnded;
    std::optional<std::string> toolName;
    std::optional<std::string> toolTarget;

    static std::optional<AgentSession> fromJson(const nlohmann::json& value);
    static std::optional<AgentSession> decode(std::string_view bytes);
    nlohmann::json toJson() const;
    std::string encode() const;

    bool operator==(const AgentSession&) const = default;
};
