#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

class UserDefaults;

// The island's look, read from the user defaults at every call.
namespace IslandPrefs {

// The top corner radius of the frame being drawn. The island geometry publishes it with every radius it
// computes and the outline uses it when no top radius is given; previews save and restore it around
// their renders. Main thread only, like all drawing.
double liveTopRadius();
void setLiveTopRadius(double radius);

// The outline of the island, "island.shape"; absent or unknown reads as classic. Classic and notch
// share their geometry; a capsule floats below the top edge with rounded top corners.
enum class Shape {
    classic,
    notch,
    capsule,
};

enum class WidthMode {
    fixed,
    fitContent,
};

// The island's fill material.
enum class Background {
    classic,
    black,
    blur,
    liquid,
    simulatedLiquid,
};

// How much the island's motion overshoots; read by the motion, which takes an absent or unknown value
// as classic.
enum class Bounce {
    classic,
    subtle,
    normal,
    bouncy,
};

inline constexpr std::array<Background, 5> allBackgrounds = {
    Background::classic,
    Background::black,
    Background::blur,
    Background::liquid,
    Background::simulatedLiquid,
};
inline constexpr std::array<Bounce, 4> allBounces = {
    Bounce::classic,
    Bounce::subtle,
    Bounce::normal,
    Bounce::bouncy,
};

QString rawValue(WidthMode mode);
QString rawValue(Background background);
std::optional<Background> backgroundFromRawValue(const QString& raw);
QString rawValue(Bounce bounce);
std::optional<Bounce> bounceFromRawValue(const QString& raw);

QString rawValue(Shape shape);
std::optional<Shape> shapeFromRawValue(const QString& raw);
Shape shape(const UserDefaults& defaults);

WidthMode widthMode(const UserDefaults& defaults);
WidthMode widthMode();
Background background(const UserDefaults& defaults);
Background background();
// "motion.bounce"; classic when absent or unknown.
Bounce bounce(const UserDefaults& defaults);
Bounce bounce();

// The signature of the compact glyphs' settings. The compact glyphs own those settings and install
// their signature here; until then it is empty.
void setCompactSignature(std::function<std::string()> signature);

// One text that differs whenever any setting the island's cached snapshots depend on differs: the
// stored shape, width mode, background and bounce ("-" when unset), the runtime signature and the
// compact glyphs' signature, joined by "|".
std::string signature(const UserDefaults& defaults);
std::string signature();

}
