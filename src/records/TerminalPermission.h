#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The agent's own permission mode for one event: whether it would ask in the terminal by itself.
// The application classifies a stored permissionMode with the same kind table.
struct TerminalPermission {
    enum class Kind {
        ask,
        full,
        acceptEdits,
        auto_,
        plan,
        unknown,
    };

    std::string raw = "unknown";
    std::string source = "none";

    Kind kind() const { return kindOf(raw); }
    static Kind kindOf(const std::string& raw);

    // Whether the agent asks the user in the terminal itself for a shell command (or a file edit).
    bool terminalAsks(bool shell) const;

    // Never fails: payload, then for Grok its session log and configuration file, then "unknown".
    // `home` holds ".grok"; the plain overloads use the current user's home folder.
    static TerminalPermission resolve(
        const nlohmann::json& payload, const std::string& agent, const std::string& sessionID, const std::string& home);
    static TerminalPermission resolve(
        const nlohmann::json& payload, const std::string& agent, const std::string& sessionID);

    // The newest deciding line of the session's "events.jsonl", or nothing.
    static std::optional<bool> grokSessionYolo(const std::string& sessionID, const std::string& home);
    // The [ui] table of ".grok/config.toml", or nothing.
    static std::optional<std::string> grokConfigMode(const std::string& home);

    // How much of a session log's end is examined.
    static constexpr long long logWindow = 512000;

    bool operator==(const TerminalPermission&) const = default;
};
