#pragma once

#include <QString>

// The kinds of live activity the island routes between its ear, its drops and further islands.
enum class IslandActivityKind {
    music,
    agent,
    pomodoro,
    thinking,
};

// One live activity as the routing hands it to the drawing.
struct IslandActivityItem {
    IslandActivityKind kind = IslandActivityKind::music;
    QString text;

    bool operator==(const IslandActivityItem&) const = default;
};
