#pragma once

#include <QString>
#include <array>
#include <optional>

class UserDefaults;

// How fast the island opens and closes; the speeds themselves belong to the island's motion.
enum class ExpandSpeed {
    verySlow,
    slow,
    medium,
    fast,
    veryFast,
};

namespace ExpandSpeeds {

inline constexpr std::array<ExpandSpeed, 5> allCases = {
    ExpandSpeed::verySlow,
    ExpandSpeed::slow,
    ExpandSpeed::medium,
    ExpandSpeed::fast,
    ExpandSpeed::veryFast,
};

QString rawValue(ExpandSpeed speed);
std::optional<ExpandSpeed> fromRawValue(const QString& raw);

}

// How the island opens. Read with its clamps, and saved so that a field holding its default leaves no
// key behind.
struct IslandBehavior {
    bool hoverExpand = false;
    // Seconds the pointer must rest before the island opens.
    double hoverDelay = 0.25;
    bool clickExpand = true;
    ExpandSpeed speed = ExpandSpeed::medium;
    // The user's widest open island in points; nothing means no user limit.
    std::optional<double> maxWidth;
    // The tallest open island as a fraction of the screen height.
    double maxHeightRatio = 0.88;

    bool operator==(const IslandBehavior&) const = default;

    static constexpr double minimumMaxWidth = 520;
    // Wider than any screen: a stored width beyond it is read as it. The settings page writes the limit
    // out in whole points, which a hand-edited 1e300 overflowed.
    static constexpr double maximumMaxWidth = 100000;

    static IslandBehavior load(const UserDefaults& defaults);
    static void save(const IslandBehavior& behavior, UserDefaults& defaults);
};
