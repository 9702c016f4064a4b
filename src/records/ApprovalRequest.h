#pragma once

#include "records/HostInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One step that waits for the island's decision, stored in "approvals/pending" under its id.
struct ApprovalRequest {
    // Three texts of up to 60,000 characters each, escaped, fit with room to spare; a larger file is
    // not one of ours.
    static constexpr std::size_t maxFileBytes = 8 * 1024 * 1024;

    std::string id;
    std::string session;
    std::string agent;
    std::string tool;
    std::string kind; // "shell", "write" or "edit"
    std::string cwd;
    std::string tty;
    std::int32_t pid = 0;
    std::optional<std::string> filePath;
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> command;
    std::optional<std::string> note;
    // The agent's id of the tool call, when it sends one: two calls with different ids are never the
    // same call, however alike their input.
    std::optional<std::string> toolUseId;
    double created = 0;
    HostInfo host;

    static std::optional<ApprovalRequest> fromJson(const nlohmann::json& value);
    static std::optional<ApprovalRequest> decode(std::string_view bytes);
    nlohmann::json toJson() const;
    std::string encode() const;

    bool operator==(const ApprovalRequest&) const = default;
};

// The island's answer to one request, stored in "approvals/decisions" under the request's id.
struct ApprovalDecision {
    bool allow = false;
    std::optional<std::string> reason;

    static std::optional<ApprovalDecision> fromJson(const nlohmann::json& value);
    static std::optional<ApprovalDecision> decode(std::string_view bytes);
    nlohmann::json toJson() const;
    std::string encode() const;

    bool operator==(const ApprovalDecision&) const = default;
};
