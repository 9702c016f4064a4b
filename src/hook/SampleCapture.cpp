/*
 * Writes a shortened copy of a hook event to a file named after the event, for as long as a marker
 * file is present in the samples folder. The checks come first, so a refused event costs no
 * copying; then the payload is clipped, two fields are added and the result is written as indented
 * JSON.
 */
#include "hook/SampleCapture.h"

#include "hook/DataFolder.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/Utf8.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace SampleCapture {

namespace {

// The first of `keys` whose value is a string, even an empty one.
std::optional<std::string> firstString(const Json& payload, std::initializer_list<const char*> keys)
{
    // Order is preference; a key holding something other than a string is passed over for the
    // next.
    for (const char* key : keys) {
        auto it = payload.find(key);
        if (it != payload.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

std::string isoUtc(double now)
{
    // Rounds down, where a bare cast would go towards zero: -0.5 becomes -1, not 0.
    time_t seconds = static_cast<time_t>(std::floor(now));
    tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}

// Shortens recursively: a text of 200 graphemes becomes its first 160 and an ellipsis, an array of
// 8 its first 5, each clipped in turn. Objects keep all their keys.
Json clip(const Json& value)
{
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (utf8::graphemeCount(s) > 160)
            return utf8::prefixGraphemes(s, 160) + "…";
        return value;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = clip(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (std::size_t i = 0; i < value.size() && i < 5; ++i)
            out.push_back(clip(value[i]));
        return out;
    }
    return value;
}

void capture(const Json& payload, const Environment& env, double now)
{
    // A missing session id becomes an empty text, which does not match the prefix, so such an
    // event can still be sampled.
    std::string sampleID = firstString(payload, { "sessionId", "session_id" }).value_or(std::string());
    if (sampleID.rfind("selftest-", 0) == 0)
        return;
    std::string root = SessionPaths::root();
    std::string samples = root + "/hook-samples";
    if (!DataFolder::isPrivate(root) || !DataFolder::isPrivate(samples) || !DataFolder::exists(samples + "/.on"))
        return;

    std::string name = firstString(payload, { "hook_event_name", "hookEventName" }).value_or("unknown");

    Json sample = clip(payload);
    // Added after clipping, so these stay whole; an unset variable is written as null, distinct
    // from an empty one.
    const std::string* grokEvent = lookup(env, "GROK_HOOK_EVENT");
    sample["_env_GROK_HOOK_EVENT"] = grokEvent ? Json(*grokEvent) : Json(nullptr);
    sample["_received"] = isoUtc(now);
    // The raw event name is outside text; the file-name rule keeps it inside the samples folder.
    writeFileAtomically(SessionPaths::file(samples, name), sample.dump(2, ' ', false, Json::error_handler_t::replace));
}

}
