/*
 * Builds single JSON lines and the fragments that go into them. The Json helpers return update or
 * meta objects, updateLine wraps such an object in a JSON-RPC envelope, and eventLine dumps an
 * event as it stands. Both line builders end with a newline, so their results can be joined into
 * the content of a file.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Builders for the lines the Grok tool writes into "updates.jsonl" and "events.jsonl".
namespace groktest {

using Json = nlohmann::json;

inline std::string updateLine(
    const Json& update, const Json& meta = Json::object(), std::optional<double> timestamp = std::nullopt)
{
    Json params = { { "sessionId", "s1" }, { "update", update } };
    // An empty meta leaves the key out altogether; no empty object is written.
    if (!meta.empty())
        params["_meta"] = meta;
    Json line = { { "jsonrpc", "2.0" }, { "method", "session/update" }, { "params", params } };
    if (timestamp)
        line["timestamp"] = *timestamp;
    return line.dump() + "\n";
}

inline Json toolCall(const std::string& id, const Json& extra = Json::object())
{
    Json update = { { "sessionUpdate", "tool_call" }, { "toolCallId", id } };
    // Keys in extra win over the two set above, so a test can replace even toolCallId.
    update.update(extra);
    return update;
}

inline Json toolUpdate(const std::string& id, const Json& extra = Json::object())
{
    Json update = { { "sessionUpdate", "tool_call_update" }, { "toolCallId", id } };
    update.update(extra);
    return update;
}

inline Json promptMeta(const std::string& prompt)
{
    // The double braces matter: a list of string-led pairs becomes an object, a bare pair an
    // array.
    return { { "promptId", prompt } };
}

inline Json searchReplace(const std::string& path, const Json& edits)
{
    return { { "status", "completed" },
        { "rawOutput",
            { { "type", "SearchReplace" }, { "EditsApplied", { { "absolute_path", path }, { "edits", edits } } } } } };
}

inline Json edit(const std::string& oldText, const std::string& newText,
    std::optional<long long> oldLine = std::nullopt, std::optional<long long> newLine = std::nullopt)
{
    Json e = { { "old_string", oldText }, { "new_string", newText } };
    if (oldLine)
        e["old_line"] = *oldLine;
    if (newLine)
        e["new_line"] = *newLine;
    return e;
}

inline std::string eventLine(const Json& event)
{
    return event.dump() + "\n";
}

}
