#pragma once

#include "foundation/RuntimePrefs.h"
#include "island/NotchScreen.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The screens as the shell chooses among them: their frames, visible frames and connector names. Behind
// an interface so tests hand over screen lists of their own.
struct ScreenInfo {
    QPointer<QScreen> screen;
    // RuntimePrefs::displayID: Qt's name of the screen, the connector ("eDP-1", "HDMI-A-1").
    QString name;
    // Qt's global coordinates (points, origin top-left of the primary screen, y down).
    RectF frame;
    RectF visibleFrame;
    double scale = 1;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The primary screen first (the one that carries the desktop's top bar), then the others in Qt's
    // order; empty when no screen is attached.
    virtual std::vector<ScreenInfo> screens() const = 0;

    // The application's screens. A desktop bar that draws above every window (GNOME Shell's) would hide
    // the island, so each frame starts at its work area's top; without such a bar nothing changes.
    static std::shared_ptr<ScreenSource> system();
};

// A fixed list, for tests and benchmarks.
class FixedScreenSource final : public ScreenSource {
public:
    std::vector<ScreenInfo> list;
    std::vector<ScreenInfo> screens() const override { return list; }
};

namespace IslandScreens {

// The made-up notch of every screen.
inline constexpr double notchWidth = 186;
inline constexpr double defaultNotchHeight = 24;

// Connector names of displays built into the machine: laptop panels.
bool isBuiltIn(const QString& connector);

// There is no camera housing to measure on Linux: no screen has a real notch.
std::optional<NotchScreen> findBuiltinNotch(const ScreenSource& source);

// The screen's notch: the real one when it has one, else a made-up 186-point hole at the top centre
// as high as the band above the visible frame when that is 20 to 80 points, else 24.
NotchScreen islandScreen(const ScreenInfo& screen, const ScreenSource& source);

// The screens of a list that are monitors of their own, in list order. A desktop may list a monitor over
// others (RandR lists an output's whole monitor beside the monitors made on it, and mirrored outputs as
// monitors of one geometry): a screen whose frame holds another listed screen is left out, and of screens
// of one frame only the first is kept.
std::vector<ScreenInfo> separateMonitors(const std::vector<ScreenInfo>& screens);

// The screens that get an island under `policy`, the primary island's first; possibly empty. Under
// `all` each of separateMonitors gets one.
std::vector<NotchScreen> selectedIslandScreens(const ScreenSource& source, RuntimePrefs::Display policy);

}
