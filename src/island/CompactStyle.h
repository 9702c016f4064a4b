#pragma once

#include "foundation/Geometry.h"

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

class UserDefaults;

// The readouts beside the notch of the closed island: which exist, how each may be drawn, and the
// preferences that choose them per side and widen or heighten the closed island.

enum class CompactSide {
    left,
    right,
};

enum class CompactCategory {
    date,
    system,
    weather,
};

enum class CompactVariant {
    standard,
    ring,
    gradient,
    bar,
    text,
    segments,
    digital,
};

// In catalogue order, which the settings list follows.
enum class CompactStyle {
    lunar,
    calendar,
    date,
    weekday,
    time,
    dayProgress,
    weekProgress,
    monthProgress,
    quarterProgress,
    yearProgress,
    network,
    battery,
    charge,
    cpu,
    memory,
    disk,
    cpuMemory,
    fileShelf,
    condition,
    range,
    humidity,
    wind,
    direction,
    uv,
    sunriseSunset,
    pressure,
    temperature,
    visibility,
    apparent,
    precipitation,
};

namespace CompactSides {
inline constexpr std::array<CompactSide, 2> allCases = { CompactSide::left, CompactSide::right };
QString rawValue(CompactSide side);
}

namespace CompactCategories {
inline constexpr std::array<CompactCategory, 3> allCases = {
    CompactCategory::date,
    CompactCategory::system,
    CompactCategory::weather,
};
QString rawValue(CompactCategory category);
std::optional<CompactCategory> fromRawValue(const QString& raw);
}

namespace CompactVariants {
inline constexpr std::array<CompactVariant, 7> allCases = {
    CompactVariant::standard,
    CompactVariant::ring,
    CompactVariant::gradient,
    CompactVariant::bar,
    CompactVariant::text,
    CompactVariant::segments,
    CompactVariant::digital,
};
QString rawValue(CompactVariant variant);
std::optional<CompactVariant> fromRawValue(const QString& raw);
// The name the settings show; the dial of the clock has its own.
QString title(CompactVariant variant, CompactStyle style);
}

namespace CompactStyles {
inline constexpr int count = 30;
const std::array<CompactStyle, count>& allCases();
QString rawValue(CompactStyle style);
// Exactly a style's raw value; anything else (an empty string too) is nothing.
std::optional<CompactStyle> fromRawValue(const QString& raw);
CompactCategory category(CompactStyle style);
QString title(CompactStyle style);
// Offered variants, standard first (the default).
const std::vector<CompactVariant>& variants(CompactStyle style);
// The symbol drawn beside a weather value; empty for the date and system styles.
QString symbol(CompactStyle style);
// The narrowest the closed island's side may be while the style shows there.
double sideWidth(CompactStyle style);
// What a side without a readout counts.
inline constexpr double emptySideWidth = 28;
}

// The readout preferences, read from the user defaults at every call.
namespace CompactPrefs {

// Nothing unless "compact.enabled" is true and the side's key names a style.
std::optional<CompactStyle> style(const UserDefaults& defaults, CompactSide side);
std::optional<CompactStyle> style(CompactSide side);
// Always one of the side's style's variants; standard without a style.
CompactVariant variant(const UserDefaults& defaults, CompactSide side);
CompactVariant variant(CompactSide side);
// The closed island's height with the height offset, never below `minimum`.
double height(const UserDefaults& defaults, double base, double minimum);
double height(double base, double minimum);
// The closed island widened for the readouts and the width offset, both sides scaled down together
// when the screen has less room beside the notch.
RectF rect(const UserDefaults& defaults, const RectF& base, const RectF& hole, double availableWidth);
RectF rect(const RectF& base, const RectF& hole, double availableWidth);
// Changes whenever a readout preference that changes the drawing changes.
std::string signature(const UserDefaults& defaults);
std::string signature();

// Makes the island's look signature include this one.
void installSignature();

}
