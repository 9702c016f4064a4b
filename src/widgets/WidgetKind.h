#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class UserDefaults;

// The widgets the island can show. Stored and logged by raw value (the case name); the order is the
// registry's, the palette's and that of every list of all kinds.
enum class WidgetKind {
    usage,
    reset,
    terminals,
    battery,
    clock,
    wechat,
    music,
    system,
    weather,
    pomodoro,
    notes,
    todo,
    stickies,
    launcher,
    shortcuts,
    photos,
    mirror,
    cat,
    tokenuse,
};

// `wide` is the full-width strip only the terminals widget uses.
enum class WidgetSize {
    small,
    medium,
    large,
    wide,
};

// Where a widget is shown: the ear slot left or right of the notch, or the open island's body grid.
enum class Placement {
    leftEar,
    rightEar,
    body,
};

// The top-left cell of a body widget in the grid.
struct GridPos {
    std::int32_t col = 0;
    std::int32_t row = 0;

    bool operator==(const GridPos&) const = default;
    auto operator<=>(const GridPos&) const = default;
};

// Columns × rows of the body grid a widget covers.
struct GridSpan {
    int cols = 0;
    int rows = 0;

    bool operator==(const GridSpan&) const = default;
};

template <> struct std::hash<GridPos> {
    std::size_t operator()(const GridPos& pos) const noexcept
    {
        std::size_t seed = std::hash<std::int32_t>()(pos.col);
        return seed ^ (std::hash<std::int32_t>()(pos.row) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};

namespace WidgetKinds {

inline constexpr std::array<WidgetKind, 19> allCases = {
    WidgetKind::usage,
    WidgetKind::reset,
    WidgetKind::terminals,
    WidgetKind::battery,
    WidgetKind::clock,
    WidgetKind::wechat,
    WidgetKind::music,
    WidgetKind::system,
    WidgetKind::weather,
    WidgetKind::pomodoro,
    WidgetKind::notes,
    WidgetKind::todo,
    WidgetKind::stickies,
    WidgetKind::launcher,
    WidgetKind::shortcuts,
    WidgetKind::photos,
    WidgetKind::mirror,
    WidgetKind::cat,
    WidgetKind::tokenuse,
};

QString rawValue(WidgetKind kind);
// Exactly the 19 raw values, case-sensitive; anything else is nothing.
std::optional<WidgetKind> fromRawValue(const QString& raw);

// A kind in JSON is its raw value; any other value, or a value that is no string, fails to decode.
nlohmann::json toJson(WidgetKind kind);
std::optional<WidgetKind> fromJson(const nlohmann::json& value);

// The stored skin choice of the kind's widget ("widget.skin." + raw value), "classic" when nothing is
// stored. Whatever string is stored comes back, an empty one too: checking it against the skins a kind
// offers is the skin store's work.
QString skin(WidgetKind kind, const UserDefaults& defaults);
// The same in the standard user defaults.
QString skin(WidgetKind kind);
QString skinKey(WidgetKind kind);
// Rises each time a skin choice ("widget.skin." keys) is written to the standard user defaults, so
// widgets that wear skins redraw at once.
std::int64_t skinRevision();

}

namespace WidgetSizes {

inline constexpr std::array<WidgetSize, 4> allCases = {
    WidgetSize::small,
    WidgetSize::medium,
    WidgetSize::large,
    WidgetSize::wide,
};

QString rawValue(WidgetSize size);
std::optional<WidgetSize> fromRawValue(const QString& raw);

}
