/*
 * Holds the activity placements and the foreground settings in memory and mirrors them in the user
 * defaults. The constructor loads once; after that the getters answer from the members, and the
 * setters change the member, write the key and then emit changed, so a listener reading back sees
 * the new value. Placements are kept as raw words and turned into enums on lookup.
 */
#include "island/IslandActivityPrefs.h"

#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

constexpr const char* placementsKey = "island.activity.placements";
constexpr const char* foregroundKey = "island.activity.foreground";
constexpr const char* fieldKey = "island.activity.field";
constexpr const char* secondsKey = "island.activity.seconds";

// A value that is not an object of strings alone reads as empty.
std::map<QString, QString> readPlacements(const UserDefaults& defaults)
{
    std::map<QString, QString> result;
    std::optional<nlohmann::json> stored = defaults.value(placementsKey);
    if (!stored || !stored->is_object())
        return result;
    for (const auto& [key, value] : stored->items()) {
        // One wrong entry discards those already collected too: {"music": "main", "agent": 3}
        // gives an empty map.
        if (!value.is_string())
            return {};
        result[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
    }
    return result;
}

}

IslandActivityPrefs::IslandActivityPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_placements = readPlacements(defaults);
    // Going through the setters is what writes the normal form back. The changed signals they emit
    // here reach nobody, since nothing can be connected to the object yet.
    setForegroundEnabled(defaults.boolean(foregroundKey).value_or(false));
    setForegroundField(
        defaults.string(fieldKey) == "memory" ? ForegroundActivityField::memory : ForegroundActivityField::name);
    std::optional<double> seconds = defaults.number(secondsKey);
    // The isfinite test comes first because std::clamp would pass a NaN through. A stored 0.2
    // becomes 0.5, 30 becomes 10, and a missing or non-finite number becomes 1.
    double s = seconds && std::isfinite(*seconds) ? std::clamp(*seconds, 0.5, 10.0) : 1;
    setForegroundSeconds(s);
}

IslandActivityPrefs& IslandActivityPrefs::shared()
{
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static IslandActivityPrefs* prefs = new IslandActivityPrefs(UserDefaults::standard());
    return *prefs;
}

IslandActivityPlacement IslandActivityPrefs::placement(IslandActivityKind kind) const
{
    auto it = m_placements.find(IslandActivityKinds::rawValue(kind));
    if (it == m_placements.end())
        return IslandActivityPlacement::automatic;
    return IslandActivityPlacements::fromRawValue(it->second).value_or(IslandActivityPlacement::automatic);
}

void IslandActivityPrefs::setPlacement(IslandActivityKind kind, IslandActivityPlacement placement)
{
    const QString key = IslandActivityKinds::rawValue(kind);
    if (placement == IslandActivityPlacement::automatic)
        m_placements.erase(key);
    else
        m_placements[key] = IslandActivityPlacements::rawValue(placement);
    // Built anew from the whole map, so an erased entry vanishes from storage too, while loaded
    // words that match no enum are written back unchanged.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [k, v] : m_placements)
        object[k.toStdString()] = v.toStdString();
    m_defaults.setValue(placementsKey, object);
    emit changed();
}

void IslandActivityPrefs::resetPlacements()
{
    m_placements.clear();
    m_defaults.remove(placementsKey);
    emit changed();
}

bool IslandActivityPrefs::customPlacements() const
{
    // Asked through placement(), so a stored word that matches no placement does not count as
    // custom.
    return std::any_of(IslandActivityKinds::allCases.begin(), IslandActivityKinds::allCases.end(),
        [this](IslandActivityKind kind) { return placement(kind) != IslandActivityPlacement::automatic; });
}

void IslandActivityPrefs::setForegroundEnabled(bool enabled)
{
    m_foregroundEnabled = enabled;
    m_defaults.setBool(foregroundKey, enabled);
    emit changed();
}

void IslandActivityPrefs::setForegroundField(ForegroundActivityField field)
{
    m_foregroundField = field;
    m_defaults.setString(fieldKey, ForegroundActivityFields::rawValue(field).toStdString());
    emit changed();
}

void IslandActivityPrefs::setForegroundSeconds(double seconds)
{
    m_foregroundSeconds = seconds;
    m_defaults.setNumber(secondsKey, seconds);
    emit changed();
}
