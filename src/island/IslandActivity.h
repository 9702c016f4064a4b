#pragma once

#include <QString>
#include <array>
#include <optional>

// The kinds of live activity the island routes between its ear, its drops and further islands.
enum class IslandActivityKind {
    music,
    agent,
    pomodoro,
    thinking,
};

// Where the user wants an activity: decided by the routing, the main island's right side, or a small
// island hanging under it.
enum class IslandActivityPlacement {
    automatic,
    main,
    satellite,
};

// What the foreground-app activity shows of the application switched to.
enum class ForegroundActivityField {
    name,
    memory,
};

namespace IslandActivityKinds {
inline constexpr std::array<IslandActivityKind, 4> allCases = {
    IslandActivityKind::music,
    IslandActivityKind::agent,
    IslandActivityKind::pomodoro,
    IslandActivityKind::thinking,
};
QString rawValue(IslandActivityKind kind);
// Exact, case-sensitive.
std::optional<IslandActivityKind> fromRawValue(const QString& raw);
}

namespace IslandActivityPlacements {
inline constexpr std::array<IslandActivityPlacement, 3> allCases = {
    IslandActivityPlacement::automatic,
    IslandActivityPlacement::main,
    IslandActivityPlacement::satellite,
};
QString rawValue(IslandActivityPlacement placement);
// Exact, case-sensitive.
std::optional<IslandActivityPlacement> fromRawValue(const QString& raw);
// The zh-Hans key of the name the settings show.
QString nameKey(IslandActivityPlacement placement);
}

namespace ForegroundActivityFields {
QString rawValue(ForegroundActivityField field);
QString nameKey(ForegroundActivityField field);
}

// One live activity as the routing hands it to the drawing.
struct IslandActivityItem {
    IslandActivityKind kind = IslandActivityKind::music;
    QString text;

    bool operator==(const IslandActivityItem&) const = default;
};
