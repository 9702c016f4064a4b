#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string>

class QScreen;
class UserDefaults;

// The island's runtime display settings, read from the user defaults at every call (the island's
// runtime settings pane writes them directly).
namespace RuntimePrefs {

// On which screens islands are mounted.
enum class Display {
    automatic,
    builtIn,
    main,
    all,
};

// How an island the user clicked open closes again.
enum class CloseMode {
    leave,
    click,
};

inline constexpr std::array<Display, 4> allDisplays = {
    Display::automatic,
    Display::builtIn,
    Display::main,
    Display::all,
};
inline constexpr std::array<CloseMode, 2> allCloseModes = { CloseMode::leave, CloseMode::click };

QString rawValue(Display display);
std::optional<Display> displayFromRawValue(const QString& raw);
QString rawValue(CloseMode mode);
std::optional<CloseMode> closeModeFromRawValue(const QString& raw);

// Posted by the island when it has re-read its runtime settings.
inline const QString didChange = QStringLiteral("tarnlight.runtime.changed");

Display display(const UserDefaults& defaults);
Display display();
CloseMode closeMode(const UserDefaults& defaults);
CloseMode closeMode();

// The identifier further islands and per-display settings are keyed by: the screen's name as Qt reports
// it ("eDP-1", "HDMI-A-1").
QString displayID(const QScreen* screen);

// One text that differs whenever any runtime display setting differs: "key=value" for each of the six
// keys in a fixed order, "-" for an unset one, joined by "|".
std::string signature(const UserDefaults& defaults);
std::string signature();

}
