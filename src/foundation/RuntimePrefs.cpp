/*
 * Reads the island's display choices from the user defaults without caching them, so a value
 * written elsewhere counts from the next call. Stored text becomes an enum value by comparison
 * with each case's raw value; where that yields nothing, the display policy is automatic and an
 * island closes on leave. The overloads without a defaults parameter use the standard ones.
 */
#include "foundation/RuntimePrefs.h"

#include "foundation/StoredValue.h"
#include "platform/UserDefaults.h"

#include <QScreen>

namespace RuntimePrefs {

namespace {

const std::string displayPolicyKey = "island.displayPolicy";
const std::string closeModeKey = "island.closeMode";

}

QString rawValue(Display display)
{
    switch (display) {
    case Display::automatic:
        return QStringLiteral("automatic");
    case Display::builtIn:
        return QStringLiteral("builtIn");
    case Display::main:
        return QStringLiteral("main");
    case Display::all:
        return QStringLiteral("all");
    }
    return QStringLiteral("automatic");
}

std::optional<Display> displayFromRawValue(const QString& raw)
{
    for (Display display : allDisplays) {
        if (rawValue(display) == raw)
            return display;
    }
    return std::nullopt;
}

QString rawValue(CloseMode mode)
{
    return mode == CloseMode::click ? QStringLiteral("click") : QStringLiteral("leave");
}

std::optional<CloseMode> closeModeFromRawValue(const QString& raw)
{
    for (CloseMode mode : allCloseModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

Display display(const UserDefaults& defaults)
{
    return StoredValue::enumeration(defaults, displayPolicyKey, displayFromRawValue).value_or(Display::automatic);
}

Display display()
{
    return display(UserDefaults::standard());
}

CloseMode closeMode(const UserDefaults& defaults)
{
    return StoredValue::enumeration(defaults, closeModeKey, closeModeFromRawValue).value_or(CloseMode::leave);
}

CloseMode closeMode()
{
    return closeMode(UserDefaults::standard());
}

QString displayID(const QScreen* screen)
{
    // Without a screen the identifier is a null string, which is also empty.
    return screen ? screen->name() : QString();
}

std::string signature(const UserDefaults& defaults)
{
    // The order is part of the result, so equal settings give equal text. Two of these names
    // repeat displayPolicyKey and closeModeKey; a renamed key has to change in both places.
    static const char* const keys[] = {
        "island.displayPolicy",
        "island.horizontalDrag",
        "island.hideWhenIdle",
        "island.hideInFullscreen",
        "island.closeMode",
        "island.haptics",
    };
    std::string out;
    for (const char* key : keys) {
        if (!out.empty())
            out += '|';
        out += key;
        out += '=';
        // With just the close mode set to click, five parts end in "=-" and one reads
        // "island.closeMode=click".
        out += defaults.text(key).value_or("-");
    }
    return out;
}

std::string signature()
{
    return signature(UserDefaults::standard());
}

}
