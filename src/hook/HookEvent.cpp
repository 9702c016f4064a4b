/*
 * Reads one agent event through keys that differ by dialect, without copying the payload. Most
 * lookups go through `text`, which treats a missing, empty or non-string value alike and moves on
 * to the next key. Where the payload names no event or session, the environment is the fallback.
 */
#include "hook/HookEvent.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

using Json = nlohmann::json;

// Payload and environment are kept as references, so both must outlive this object.
HookEvent::HookEvent(const Json& payload, const Environment& env)
    : m_payload(payload)
    , m_env(env)
{
}

std::optional<std::string> HookEvent::text(std::initializer_list<const char*> keys) const
{
    if (!m_payload.is_object())
        return std::nullopt;
    // Order is priority: with "sessionId" empty and "session_id" filled, the second is returned.
    for (const char* key : keys) {
        auto it = m_payload.find(key);
        if (it != m_payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

const Json& HookEvent::toolInput() const
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const Json empty = Json::object();
    if (!m_payload.is_object())
        return empty;
    for (const char* key : { "toolInput", "tool_input" }) {
        auto it = m_payload.find(key);
        if (it != m_payload.end() && it->is_object())
            return *it;
    }
    return empty;
}

std::optional<std::string> HookEvent::inputText(const char* key) const
{
    const Json& input = toolInput();
    auto it = input.find(key);
    if (it == input.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool HookEvent::inputOmitted(const char* key) const
{
    const Json& input = toolInput();
    auto it = input.find(key);
    // A key that is absent gives false; only an explicit null counts as omitted.
    return it != input.end() && it->is_null();
}

std::string HookEvent::pascalFromSnake(const std::string& grokName)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> table { {
        { "session_start", "SessionStart" },
        { "user_prompt_submit", "UserPromptSubmit" },
        { "pre_tool_use", "PreToolUse" },
        { "post_tool_use", "PostToolUse" },
        { "post_tool_use_failure", "PostToolUseFailure" },
        { "stop", "Stop" },
        { "stop_failure", "StopFailure" },
        { "stop_cancelled", "StopCancelled" },
        { "notification", "Notification" },
        { "session_end", "SessionEnd" },
    } };
    // A name outside the table gives an empty string, which makes `HookRun::run` leave the event
    // alone.
    for (const auto& [snake, pascal] : table) {
        if (snake == grokName)
            return std::string(pascal);
    }
    return {};
}

std::string HookEvent::eventName() const
{
    // This name is returned as it stands, without a look at the table, so it may be one the
    // program does not handle. The payload's "hookEventName" comes before the environment
    // variable.
    if (auto claude = text({ "hook_event_name" }))
        return *claude;
    std::string grok;
    if (auto name = text({ "hookEventName" }))
        grok = *name;
    else if (const std::string* variable = lookup(m_env, "GROK_HOOK_EVENT"))
        grok = *variable;
    return pascalFromSnake(grok);
}

bool HookEvent::isSubagent() const
{
    return text({ "subagentType", "subagent_type" }).has_value();
}

std::optional<std::string> HookEvent::sessionId() const
{
    if (auto id = text({ "sessionId", "session_id" }))
        return id;
    // Unlike `lookup` alone, an empty variable counts as no id here.
    if (const std::string* variable = lookup(m_env, "GROK_SESSION_ID"); variable && !variable->empty())
        return *variable;
    return std::nullopt;
}

std::string HookEvent::agentName() const
{
    // Presence alone decides, even with an empty value, and "hook_event_name" is not consulted: a
    // payload in Claude Code's keys counts as "grok" when GROK_HOOK_EVENT is set.
    bool grok = lookup(m_env, "GROK_HOOK_EVENT") || (m_payload.is_object() && m_payload.contains("hookEventName"));
    return grok ? "grok" : "claude";
}

std::string HookEvent::toolName() const
{
    return text({ "toolName", "tool_name" }).value_or(std::string());
}
