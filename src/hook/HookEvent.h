#pragma once

#include "hook/HookContext.h"

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One event as the agent sent it, read in either dialect: Claude Code's snake-case keys or the Grok
// tool's camel-case keys with GROK_HOOK_EVENT and GROK_SESSION_ID beside them.
class HookEvent {
public:
    HookEvent(const nlohmann::json& payload, const Environment& env);

    const nlohmann::json& payload() const { return m_payload; }

    // The first key whose value is a non-empty string.
    std::optional<std::string> text(std::initializer_list<const char*> keys) const;
    // The tool's arguments: the first of "toolInput", "tool_input" that is an object, else {}.
    const nlohmann::json& toolInput() const;
    // One key of the tool input when it is a string (an empty one counts).
    std::optional<std::string> inputText(const char* key) const;
    // The tool input names `key` but holds null for it: the scan of an event too large to parse whole
    // keeps only short texts, so the agent sent something there that this run never read.
    bool inputOmitted(const char* key) const;

    // PascalCase event name; empty when unknown.
    std::string eventName() const;
    bool isSubagent() const;
    // The session id; nothing when absent or empty, so sessions without an id never share one file.
    std::optional<std::string> sessionId() const;
    // "grok" or "claude".
    std::string agentName() const;
    std::string toolName() const;

    // The Grok tool's snake-case event names mapped to the PascalCase ones.
    static std::string pascalFromSnake(const std::string& grokName);

private:
    const nlohmann::json& m_payload;
    const Environment& m_env;
};
