/*
 * Turns one JSON status payload into a line of text and keeps its rate limits on disk. The payload
 * is parsed once; the model's name starts the line, the limits are saved whole, and then the
 * windows listed in `run` add their percentages. Input of the wrong shape gives a shorter line,
 * not an error.
 */
#include "hook/StatusLine.h"

#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <cmath>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace StatusLine {

namespace {

// Null covers both a non-object and a missing key. The pointer reaches into `object` and must not
// outlive it.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isNonEmptyObject(const Json* value)
{
    return value && value->is_object() && !value->empty();
}

// Rounded half away from zero; nothing outside the range of a 64-bit integer.
std::optional<long long> wholePercent(const Json& value)
{
    // Integers skip the double path, which would lose digits above 2^53.
    if (value.is_number_integer())
        return value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
            ? std::nullopt
            : std::optional<long long>(value.get<long long>());
    if (!value.is_number_float())
        return std::nullopt;
    // 72.5 gives 73. NaN fails the negated range test below, so it yields nothing.
    double rounded = std::round(value.get<double>());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<long long>(rounded);
}

}

std::string providersFolder()
{
    return SessionPaths::defaultRoot() + "/providers";
}

std::string run(std::string_view input, double now, const std::string& folder)
{
    Json payload = records::parseJson(input).value_or(Json::object());
    if (!payload.is_object())
        payload = Json::object();

    std::string line = "Claude";
    if (const Json* model = member(payload, "model")) {
        if (const Json* name = member(*model, "display_name"); name && name->is_string())
            line = name->get<std::string>();
    }

    const Json* limits = member(payload, "rate_limits");
    // Returning before the write leaves an earlier "claude.json" as it was.
    if (!isNonEmptyObject(limits))
        return line;

    Json quota = { { "captured_at", now }, { "rate_limits", *limits } };
    // With the default handler, dump would throw on invalid UTF-8; `replace` substitutes the bad
    // bytes.
    writeFileAtomically(folder + "/claude.json", quota.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");

    static constexpr std::pair<const char*, const char*> windows[] = { { "five_hour", "5h" }, { "seven_day", "7d" } };
    for (const auto& [key, label] : windows) {
        const Json* window = member(*limits, key);
        if (!isNonEmptyObject(window))
            continue;
        const Json* used = member(*window, "used_percentage");
        if (!used)
            continue;
        // A "five_hour" value of 41.6 adds " · 5h 42%".
        if (auto percent = wholePercent(*used))
            line += std::string(" · ") + label + " " + std::to_string(*percent) + "%";
    }
    return line;
}

}
