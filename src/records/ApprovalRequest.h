#pragma once

#include "records/HostInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One step that waits for the island's decision, stored in "approvals/pending" under its id.
struct ApprovalRequest {
    // The largest request file the application reads; a larger file is not one of ours. The hook cuts
    // each text it copies from the agent to `maxTextBytes` as written (`cappedText`), so every request
    // it writes stays within this and shows as a card.
    static constexpr std::size_t maxFileBytes = 8 * 1024 * 1024;
    // Five such texts (file path, old and new text, command, note) leave 3 MiB for the short fields.
    static constexpr std::size_t maxTextBytes = maxFileBytes / 8;

    // `text` cut to at most `maxCharacters` user-perceived characters and to at most `maxTextBytes`
    // bytes once written, escapes included, without a mark. Cuts fall between characters; a first
    // character larger than the whole room is cut between code points, so valid UTF-8 stays valid.
    static std::string cappedText(std::string_view text, std::size_t maxCharacters);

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
    // The step's own text (a Write's content, an edit's old or new text, a command) came in an event
    // too large for the hook to read whole, and was not read: the text fields hold only what was, if
    // anything, and must not be shown as the step. Stored as "textOmitted": true, and only then, so a
    // reader that does not know the key still reads the request.
    bool textOmitted = false;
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
