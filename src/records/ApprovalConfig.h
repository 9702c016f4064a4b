#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

// How the island takes part in approving one class of steps.
enum class ApprovalMode {
    follow, // the agent asks in its terminal as it is set up to
    always, // the island decides whenever the hook's conditions hold
    off, // what an older file's false reads as
};

namespace ApprovalModes {
inline constexpr std::array<ApprovalMode, 3> allCases { ApprovalMode::follow, ApprovalMode::always, ApprovalMode::off };
// The modes a chooser offers.
inline constexpr std::array<ApprovalMode, 2> choices { ApprovalMode::follow, ApprovalMode::always };
}

std::string_view text(ApprovalMode mode);
std::optional<ApprovalMode> approvalModeFromText(std::string_view text);
// The mode a chooser displays for a stored one: off shows as follow.
ApprovalMode shown(ApprovalMode mode);

// "approval.json": written by the application only, read by the hook on every event.
struct ApprovalConfig {
    ApprovalMode editsMode = ApprovalMode::follow;
    ApprovalMode shellMode = ApprovalMode::follow;

    ApprovalMode mode(bool shell) const { return shell ? shellMode : editsMode; }

    // Lenient: each mode falls back to its legacy boolean key, then to follow. Only a top level that is
    // not an object fails.
    static std::optional<ApprovalConfig> fromJson(const nlohmann::json& value);
    static std::optional<ApprovalConfig> decode(std::string_view bytes);
    // All four keys, so a reader that knows only the boolean keys reads the same modes.
    nlohmann::json toJson() const;
    std::string encode() const;

    bool operator==(const ApprovalConfig&) const = default;
};
