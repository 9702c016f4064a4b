// Full screen on a desktop with a top bar and on one without bars: the program hides the island for a
// full-screen window of another application, never for a maximised one.

#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "support/X11Client.h"

#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::X11Client;

// The Xvfb screen of the test program, and the bar along its top.
constexpr int screenWidth = 1512;
constexpr int screenHeight = 1117;
constexpr int barHeight = 32;

// A desktop whose dock may reserve a 32-pixel strip along the top, as a desktop bar does; the program
// starts once the window manager and Qt both know the work area. Another application's window is then
// maximised (under the bar, or over the whole screen without one) or shown in full screen by openbox.
class ProgramFullscreenX11 : public ::testing::Test {
protected:
    X11Client client { std::getenv("DISPLAY") };
    xcb_window_t bar = XCB_WINDOW_NONE;
    xcb_window_t other = XCB_WINDOW_NONE;
    std::unique_ptr<ProgramFixture> program;

    void SetUp() override { ASSERT_TRUE(client.connected()); }

    void startProgram()
    {
        program = std::make_unique<ProgramFixture>();
        program->defaults().setBool("island.hideInFullscreen", true);
        ASSERT_TRUE(program->island().window()->isVisible());
    }

    void startUnderABar()
    {
        bar = client.createWindow(0, 0, screenWidth, barHeight);
        client.setAtoms(bar, "_NET_WM_WINDOW_TYPE", { "_NET_WM_WINDOW_TYPE_DOCK" });
        client.setCardinals(bar, "_NET_WM_STRUT", { 0, 0, barHeight, 0 });
        client.setCardinals(bar, "_NET_WM_STRUT_PARTIAL", { 0, 0, barHeight, 0, 0, 0, 0, 0, 0, screenWidth - 1, 0, 0 });
        client.map(bar);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto area = client.items(client.root(), "_NET_WORKAREA");
            return area && area->size() >= 4 && (*area)[1] == barHeight;
        })) << "openbox left no room for the bar";
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [] { return QGuiApplication::primaryScreen()->availableGeometry().top() == barHeight; }, 30000))
            << "Qt never saw the work area";
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // The island hangs just below the bar, so its frame is not the whole screen.
        ASSERT_EQ(program->island().notch().frame.minY(), barHeight);
    }

    void TearDown() override
    {
        program.reset();
        for (xcb_window_t w : { other, bar }) {
            if (w != XCB_WINDOW_NONE)
                client.destroy(w);
        }
        client.sync();
    }

    // A window of another process, mapped in the given states; returns once openbox has placed it
    // where `frame` says (its outer frame, in root coordinates) and made it the active window.
    void mapOther(const std::vector<std::string>& states, std::array<int, 4> frame)
    {
        other = client.createWindow(100, 100, 640, 480);
        client.setCardinals(other, "_NET_WM_PID", { 999999 });
        client.setText(other, "WM_NAME", "STRING", "video");
        client.setAtoms(other, "_NET_WM_STATE", states);
        client.map(other);
        client.requestActivation(other);
        ASSERT_NO_FATAL_FAILURE(waitForFrame(frame));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto active = client.items(client.root(), "_NET_ACTIVE_WINDOW");
            return active && active->size() == 1 && (*active)[0] == other;
        })) << "the window never became active";
    }

    // Waits until openbox's frame around the other window is at `frame`.
    void waitForFrame(std::array<int, 4> frame)
    {
        std::optional<xcb_get_geometry_reply_t> g;
        bool placed = testsupport::waitUntil([&] {
            g = client.geometry(client.parent(other));
            return g && g->x == frame[0] && g->y == frame[1] && g->width == frame[2] && g->height == frame[3];
        });
        ASSERT_TRUE(placed) << "frame " << (g ? g->x : -1) << "," << (g ? g->y : -1) << " " << (g ? g->width : -1)
                            << "x" << (g ? g->height : -1);
    }

    bool islandHidden()
    {
        IslandController& island = program->island();
        return island.inspect().motion().hiddenByRuntime() && !island.window()->isVisible();
    }
    bool islandShown()
    {
        IslandController& island = program->island();
        return !island.inspect().motion().hiddenByRuntime() && island.window()->isVisible();
    }
    // Whether the island stayed shown for `ms` of the program's own frames (the rule runs every 0.4 s).
    bool staysShown(int ms)
    {
        return !ProgramFixture::turnUntil([&] { return !islandShown(); }, ms);
    }
};

constexpr std::array<int, 4> maximised { 0, barHeight, screenWidth, screenHeight - barHeight };
constexpr std::array<int, 4> wholeScreen { 0, 0, screenWidth, screenHeight };

TEST_F(ProgramFullscreenX11, AMaximisedWindowKeepsTheIslandAFullScreenOneHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(startUnderABar());
    ASSERT_NO_FATAL_FAILURE(mapOther({ "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" }, maximised));
    EXPECT_TRUE(staysShown(2500)) << "a maximised window under the bar is no full-screen window";

    client.requestState(other, X11Client::StateChange::add, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_NO_FATAL_FAILURE(waitForFrame(wholeScreen));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return islandHidden(); }, 30000)) << "full screen kept the island";

    // Back to the maximised window: the island returns.
    client.requestState(other, X11Client::StateChange::remove, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_NO_FATAL_FAILURE(waitForFrame(maximised));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return islandShown(); }, 30000)) << "the island stayed hidden";
}

// Without bars the work area is the whole screen, so a maximised window covers it as a full-screen one
// does; only the window manager's state tells them apart.
TEST_F(ProgramFullscreenX11, WithoutBarsAMaximisedWindowKeepsTheIslandAFullScreenOneHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().top(), 0);
    ASSERT_NO_FATAL_FAILURE(
        mapOther({ "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" }, wholeScreen));
    EXPECT_TRUE(staysShown(2500)) << "a maximised window on a desktop without bars is no full-screen window";

    client.requestState(other, X11Client::StateChange::add, "_NET_WM_STATE_FULLSCREEN");
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return islandHidden(); }, 30000)) << "full screen kept the island";
    client.requestState(other, X11Client::StateChange::remove, "_NET_WM_STATE_FULLSCREEN");
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return islandShown(); }, 30000)) << "the island stayed hidden";
}

// A window that sizes itself over the whole screen, with no word from the window manager (a game, a
// slide show), is full screen all the same.
TEST_F(ProgramFullscreenX11, WithoutBarsAWindowCoveringTheWholeScreenHidesTheIsland)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    other = client.createWindow(0, 0, screenWidth, screenHeight);
    // Motif hints, flags: decorations given; decorations: none. So openbox's frame is the window.
    const std::uint32_t hints[5] = { 2, 0, 0, 0, 0 };
    client.setProperty(other, "_MOTIF_WM_HINTS", client.atom("_MOTIF_WM_HINTS"), 32, hints, 5);
    client.setCardinals(other, "_NET_WM_PID", { 999999 });
    client.setText(other, "WM_NAME", "STRING", "slides");
    client.map(other);
    client.requestActivation(other);
    ASSERT_NO_FATAL_FAILURE(waitForFrame(wholeScreen));
    auto states = client.items(other, "_NET_WM_STATE");
    EXPECT_TRUE(!states || states->empty()) << "openbox gave the window a state";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return islandHidden(); }, 30000)) << "the covering window kept the island";
}

} // namespace
