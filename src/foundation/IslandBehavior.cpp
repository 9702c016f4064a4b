/*
 * Reads the island's opening settings from the user defaults into an IslandBehavior and writes
 * them back. load() falls back to a default where nothing usable is stored and limits numbers to
 * their range; save() sorts the fields into values to write and keys to remove, then hands both
 * over in one call. Because a default is saved as an absent key, the fallbacks in load(), the
 * tests in save() and the struct's initialisers must agree.
 */
#include "foundation/IslandBehavior.h"

#include "foundation/StoredValue.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

namespace {

const std::string hoverExpandKey = "island.hoverExpand";
const std::string hoverDelayKey = "island.hoverDelay";
const std::string clickExpandKey = "island.clickExpand";
const std::string expandSpeedKey = "island.expandSpeed";
const std::string maxWidthKey = "island.maxWidth";
const std::string maxHeightRatioKey = "island.maxHeightRatio";

}

namespace ExpandSpeeds {

QString rawValue(ExpandSpeed speed)
{
    switch (speed) {
    case ExpandSpeed::verySlow:
        return QStringLiteral("verySlow");
    case ExpandSpeed::slow:
        return QStringLiteral("slow");
    case ExpandSpeed::medium:
        return QStringLiteral("medium");
    case ExpandSpeed::fast:
        return QStringLiteral("fast");
    case ExpandSpeed::veryFast:
        return QStringLiteral("veryFast");
    }
    return QStringLiteral("medium");
}

std::optional<ExpandSpeed> fromRawValue(const QString& raw)
{
    for (ExpandSpeed speed : allCases) {
        if (rawValue(speed) == raw)
            return speed;
    }
    return std::nullopt;
}

}

IslandBehavior IslandBehavior::load(const UserDefaults& defaults)
{
    IslandBehavior b;
    b.hoverExpand = defaults.boolean(hoverExpandKey).value_or(false);
    // An absent delay keeps the struct's 0.25; a stored 3 is read as 1.0 and a stored 0 as 0.05.
    if (auto delay = StoredValue::number(defaults, hoverDelayKey))
        b.hoverDelay = std::clamp(*delay, 0.05, 1.0);
    b.clickExpand = defaults.boolean(clickExpandKey).value_or(true);
    // An island that neither hover nor a click could open would be stuck closed.
    if (!b.hoverExpand)
        b.clickExpand = true;
    b.speed
        = StoredValue::enumeration(defaults, expandSpeedKey, ExpandSpeeds::fromRawValue).value_or(ExpandSpeed::medium);
    if (auto width = StoredValue::number(defaults, maxWidthKey))
        b.maxWidth = std::clamp(*width, minimumMaxWidth, maximumMaxWidth);
    // A stored 0.504 is 0.004 from one half and becomes 0.88; 0.51 is 0.01 away and stays.
    if (auto stored = StoredValue::number(defaults, maxHeightRatioKey)) {
        double ratio = *stored;
        // A stored ratio of about one half stands for the default, not for a limit.
        if (std::abs(ratio - 0.5) <= 0.006)
            ratio = 0.88;
        b.maxHeightRatio = std::clamp(ratio, 0.3, 0.92);
    }
    return b;
}

void IslandBehavior::save(const IslandBehavior& b, UserDefaults& defaults)
{
    std::map<std::string, nlohmann::json> values;
    std::vector<std::string> removals;
    // A key goes to one collection or the other, so a setting put back to its default also loses
    // its earlier stored value.
    auto put = [&](const std::string& key, bool isDefault, nlohmann::json value) {
        if (isDefault)
            removals.push_back(key);
        else
            values[key] = std::move(value);
    };
    put(hoverExpandKey, !b.hoverExpand, true);
    // A delay of 0.2505 counts as the default: its key goes and the next load gives 0.25.
    put(hoverDelayKey, std::abs(b.hoverDelay - 0.25) <= 0.001, b.hoverDelay);
    put(clickExpandKey, b.clickExpand, false);
    put(expandSpeedKey, b.speed == ExpandSpeed::medium, ExpandSpeeds::rawValue(b.speed).toStdString());
    // The 0 is a filler: without a width the key is removed and this value dropped.
    put(maxWidthKey, !b.maxWidth, b.maxWidth.value_or(0));
    put(maxHeightRatioKey, std::abs(b.maxHeightRatio - 0.88) <= 0.001, b.maxHeightRatio);
    defaults.setValues(values, removals);
}
