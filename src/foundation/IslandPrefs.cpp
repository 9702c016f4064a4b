/*
 * Maps the island's look settings between their stored texts and enums, and builds the text that
 * snapshot caches compare. Readers go to the defaults at each call and keep nothing, so a changed
 * setting shows at the next read; an unknown text ends as the reader's fallback. Two pieces of
 * process-wide state live here: the live top radius, which has no lock, and the installed compact
 * signature, which is guarded by a mutex.
 */
#include "foundation/IslandPrefs.h"

#include "foundation/RuntimePrefs.h"
#include "foundation/StoredValue.h"
#include "platform/UserDefaults.h"

#include <mutex>

namespace IslandPrefs {

namespace {
double liveTop = 0;
}

double liveTopRadius()
{
    return liveTop;
}

void setLiveTopRadius(double radius)
{
    liveTop = radius;
}

namespace {

const std::string widthModeKey = "island.widthMode";
const std::string backgroundKey = "island.background";
const std::string bounceKey = "motion.bounce";

std::mutex compactMutex;
// The function object is built at the first call, so it can be installed at any point of start-up
// without depending on the order in which files initialise their globals.
std::function<std::string()>& compactSignature()
{
    static std::function<std::string()> signature;
    return signature;
}

}

QString rawValue(WidthMode mode)
{
    return mode == WidthMode::fixed ? QStringLiteral("fixed") : QStringLiteral("fitContent");
}

QString rawValue(Background background)
{
    switch (background) {
    case Background::classic:
        return QStringLiteral("classic");
    case Background::black:
        return QStringLiteral("black");
    case Background::blur:
        return QStringLiteral("blur");
    case Background::liquid:
        return QStringLiteral("liquid");
    case Background::simulatedLiquid:
        return QStringLiteral("simulatedLiquid");
    }
    return QStringLiteral("classic");
}

std::optional<Background> backgroundFromRawValue(const QString& raw)
{
    // Comparing against rawValue() keeps one spelling for both directions. A new background must
    // also join allBackgrounds, or its stored text would read as unknown.
    for (Background background : allBackgrounds) {
        if (rawValue(background) == raw)
            return background;
    }
    return std::nullopt;
}

QString rawValue(Bounce bounce)
{
    switch (bounce) {
    case Bounce::classic:
        return QStringLiteral("classic");
    case Bounce::subtle:
        return QStringLiteral("subtle");
    case Bounce::normal:
        return QStringLiteral("normal");
    case Bounce::bouncy:
        return QStringLiteral("bouncy");
    }
    return QStringLiteral("classic");
}

std::optional<Bounce> bounceFromRawValue(const QString& raw)
{
    for (Bounce bounce : allBounces) {
        if (rawValue(bounce) == raw)
            return bounce;
    }
    return std::nullopt;
}

QString rawValue(Shape shape)
{
    switch (shape) {
    case Shape::classic:
        return QStringLiteral("classic");
    case Shape::notch:
        return QStringLiteral("notch");
    case Shape::capsule:
        return QStringLiteral("capsule");
    }
    return QStringLiteral("classic");
}

std::optional<Shape> shapeFromRawValue(const QString& raw)
{
    // The shapes have no shared array, so a new shape must be added to this list as well as to
    // rawValue().
    for (Shape shape : { Shape::classic, Shape::notch, Shape::capsule })
        if (rawValue(shape) == raw)
            return shape;
    return std::nullopt;
}

Shape shape(const UserDefaults& defaults)
{
    return StoredValue::enumeration(defaults, "island.shape", shapeFromRawValue).value_or(Shape::classic);
}

WidthMode widthMode(const UserDefaults& defaults)
{
    // Only the exact text "fixed" selects the fixed width; an absent or unknown value means
    // fitContent.
    return defaults.string(widthModeKey) == "fixed" ? WidthMode::fixed : WidthMode::fitContent;
}

WidthMode widthMode()
{
    return widthMode(UserDefaults::standard());
}

Background background(const UserDefaults& defaults)
{
    return StoredValue::enumeration(defaults, backgroundKey, backgroundFromRawValue).value_or(Background::classic);
}

Background background()
{
    return background(UserDefaults::standard());
}

Bounce bounce(const UserDefaults& defaults)
{
    return StoredValue::enumeration(defaults, bounceKey, bounceFromRawValue).value_or(Bounce::classic);
}

Bounce bounce()
{
    return bounce(UserDefaults::standard());
}

void setCompactSignature(std::function<std::string()> signature)
{
    std::lock_guard lock(compactMutex);
    compactSignature() = std::move(signature);
}

// With none of the four keys set the text begins "-|-|-|-|", followed by the runtime signature,
// another "|" and the compact part.
std::string signature(const UserDefaults& defaults)
{
    std::string out;
    for (const char* key : { "island.shape", "island.widthMode", "island.background", "motion.bounce" }) {
        // The raw stored text goes in, not the parsed enum: an unset shape and a stored "classic"
        // give different signatures though both read as classic.
        out += defaults.text(key).value_or("-");
        out += '|';
    }
    out += RuntimePrefs::signature(defaults);
    out += '|';
    // The function is copied under the lock and called after its release. Called inside, a
    // signature that itself reached setCompactSignature() would lock the same mutex twice.
    std::function<std::string()> compact;
    {
        std::lock_guard lock(compactMutex);
        compact = compactSignature();
    }
    if (compact)
        out += compact();
    return out;
}

std::string signature()
{
    return signature(UserDefaults::standard());
}

}
