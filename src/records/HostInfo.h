#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The identifiers of the terminal that hosts a session; each is absent when unknown.
struct HostInfo {
    std::optional<std::string> bundle;
    std::optional<std::string> termProgram;
    std::optional<std::string> itermSession;
    std::optional<std::string> weztermPane;
    std::optional<std::string> kittyWindow;
    std::optional<std::string> kittyListen;
    std::optional<std::string> tmuxPane;
    std::optional<std::string> tmuxSocket;

    static std::optional<HostInfo> fromJson(const nlohmann::json& value);
    nlohmann::json toJson() const;

    bool operator==(const HostInfo&) const = default;
};
