#include "island/IslandScreens.h"

#include <gtest/gtest.h>

namespace {

// Qt's global coordinates: y down. `bandTop` is how far below the frame's top the visible frame starts.
ScreenInfo screen(const char* name, double x, double width, double height, double bandTop = 0)
{
    ScreenInfo s;
    s.name = QString::fromLatin1(name);
    s.frame = { x, 0, width, height };
    s.visibleFrame = { x, bandTop, width, height - bandTop };
    s.scale = 2;
    return s;
}

std::vector<QString> ids(const std::vector<NotchScreen>& list)
{
    std::vector<QString> out;
    for (const NotchScreen& n : list)
        out.push_back(n.displayID);
    return out;
}

using Display = RuntimePrefs::Display;

TEST(IslandScreens, SelectionByPolicy)
{
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        Display policy;
        std::vector<QString> expected;
    };
    ScreenInfo laptop = screen("eDP-1", 0, 1512, 982);
    ScreenInfo hdmi = screen("HDMI-A-1", 1512, 2560, 1440);
    ScreenInfo dp = screen("DP-2", 4072, 1920, 1080);
    const std::vector<Case> cases = {
        { "laptop alone, automatic", { laptop }, Display::automatic, { "eDP-1" } },
        { "laptop and two externals, automatic: the first screen", { laptop, hdmi, dp }, Display::automatic,
            { "eDP-1" } },
        { "external first, automatic", { hdmi, laptop }, Display::automatic, { "HDMI-A-1" } },
        { "builtIn picks the laptop wherever it is", { hdmi, laptop, dp }, Display::builtIn, { "eDP-1" } },
        { "builtIn without a built-in display", { hdmi, dp }, Display::builtIn, {} },
        { "main: the first screen", { hdmi, laptop }, Display::main, { "HDMI-A-1" } },
        { "all, in list order", { laptop, hdmi, dp }, Display::all, { "eDP-1", "HDMI-A-1", "DP-2" } },
        { "no screen, automatic", {}, Display::automatic, {} },
        { "no screen, builtIn", {}, Display::builtIn, {} },
        { "no screen, main", {}, Display::main, {} },
        { "no screen, all", {}, Display::all, {} },
    };
    for (const Case& c : cases) {
        FixedScreenSource source;
        source.list = c.screens;
        EXPECT_EQ(ids(IslandScreens::selectedIslandScreens(source, c.policy)), c.expected) << c.name;
    }
}

// A desktop's monitor list as RandR gives it: each row's screens in list order, and the names that get
// an island under "All displays".
TEST(IslandScreens, AllDisplaysPutsOneIslandOnEachMonitorOfItsOwn)
{
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        std::vector<QString> expected;
    };
    ScreenInfo whole = screen("screen", 0, 3840, 1080);
    ScreenInfo left = screen("left", 0, 1920, 1080);
    ScreenInfo right = screen("right", 1920, 1920, 1080);
    ScreenInfo mirror = screen("HDMI-A-1", 0, 1920, 1080);
    ScreenInfo smallMirror = screen("DP-1", 0, 1280, 1024);
    ScreenInfo overlapping = screen("DP-2", 1000, 1920, 1080);
    ScreenInfo laptop = screen("eDP-1", 0, 1512, 982);
    ScreenInfo hdmi = screen("HDMI-A-1", 1512, 2560, 1440);
    const std::vector<Case> cases = {
        { "side by side", { laptop, hdmi }, { "eDP-1", "HDMI-A-1" } },
        // Three islands for two monitors once drew one across the seam of the other two.
        { "the output's whole monitor beside two made on it", { whole, left, right }, { "left", "right" } },
        { "the whole monitor listed last", { left, right, whole }, { "left", "right" } },
        { "mirrored outputs: one geometry, the first kept", { left, mirror }, { "left" } },
        { "mirrored, the first listed second", { mirror, left }, { "HDMI-A-1" } },
        { "mirrored at two sizes: the smaller lies inside the larger", { left, smallMirror }, { "DP-1" } },
        { "overlapping without either holding the other", { left, overlapping }, { "left", "DP-2" } },
        { "one monitor", { whole }, { "screen" } },
    };
    for (const Case& c : cases) {
        FixedScreenSource source;
        source.list = c.screens;
        EXPECT_EQ(ids(IslandScreens::selectedIslandScreens(source, Display::all)), c.expected) << c.name;
    }
}

TEST(IslandScreens, MadeUpNotchHeightFollowsTheBandAboveTheVisibleFrame)
{
    struct Case {
        double band;
        double hole;
    };
    for (Case c : { Case { 0, 24 }, Case { 32, 32 }, Case { 90, 24 }, Case { 19.5, 24 }, Case { 20, 20 },
             Case { 79.5, 79.5 }, Case { 80, 24 } }) {
        FixedScreenSource source;
        ScreenInfo info = screen("HDMI-A-1", 100, 1920, 1080, c.band);
        NotchScreen n = IslandScreens::islandScreen(info, source);
        EXPECT_EQ(n.safeTop, c.hole) << c.band;
        EXPECT_EQ(n.menuBar, c.hole) << c.band;
        EXPECT_EQ(n.holeScreen.x, 100 + 960 - 93) << c.band;
        EXPECT_EQ(n.holeScreen.y, 0) << c.band;
        EXPECT_EQ(n.holeScreen.width, 186) << c.band;
        EXPECT_EQ(n.holeScreen.height, c.hole) << c.band;
        EXPECT_TRUE(n.isVirtual);
        EXPECT_EQ(n.scale, 2);
        EXPECT_EQ(n.displayID, QStringLiteral("HDMI-A-1"));
    }
}

TEST(IslandScreens, BuiltInConnectors)
{
    struct Case {
        const char* name;
        bool builtIn;
    };
    for (Case c : { Case { "eDP-1", true }, Case { "LVDS-1", true }, Case { "DSI-1", true }, Case { "edp-2", true },
             Case { "HDMI-A-1", false }, Case { "DP-1", false }, Case { "Virtual-1", false }, Case { "", false },
             Case { "XeDP", false } })
        EXPECT_EQ(IslandScreens::isBuiltIn(QString::fromLatin1(c.name)), c.builtIn) << c.name;
}

TEST(IslandScreens, NoScreenHasARealNotch)
{
    FixedScreenSource source;
    source.list = { screen("eDP-1", 0, 1512, 982, 38) };
    EXPECT_FALSE(IslandScreens::findBuiltinNotch(source));
}

}
