#include "island/IslandFixture.h"
#include "island/IslandMotion.h"
#include "island/IslandPanel.h"
#include "platform/X11WindowServer.h"
#include "records/MonotonicClock.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The sources' defaults, with the window list of the test's own display.
class DisplaySources final : public IslandMotionSources {
public:
    const WindowServer& windowServer() override { return X11WindowServer::system(); }
};

// The test plays the window manager: it maps a screen-sized window of another process and announces
// it on the root window as the active one, on top of the stacking list.
class IslandFullscreenOnX11 : public ::testing::Test, public IslandFixture {
protected:
    testsupport::X11Client client { std::getenv("DISPLAY") };
    xcb_window_t video = XCB_WINDOW_NONE;

    void SetUp() override
    {
        ASSERT_TRUE(client.connected());
        // The Xvfb screen of the test program: 1512 × 1117.
        video = client.createWindow(0, 0, 1512, 1117);
        client.setCardinals(video, "_NET_WM_PID", { 999999 });
        client.map(video);
        client.setProperty(client.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, &video, 1);
        client.setProperty(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, &video, 1);
        client.setProperty(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &video, 1);
        client.sync();
    }
    void TearDown() override
    {
        for (const char* name : { "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW" })
            client.deleteProperty(client.root(), name);
        client.destroy(video);
        client.sync();
    }

    // Frames on the real clock for up to `seconds`; how long the panel stayed shown, or nothing.
    std::optional<double> hiddenAfter(bool hideInFullscreen, double seconds)
    {
        defaults.setBool("island.hideInFullscreen", hideInFullscreen);
        IslandController::Environment parts = env();
        parts.motion = std::make_shared<IslandMotion>(std::make_shared<DisplaySources>());
        IslandController::Environment e = parts;
        e.uptime = monotonicNow;
        IslandController island(screen(1117), nullptr, e);
        island.window()->orderFront();
        const double start = monotonicNow();
        while (monotonicNow() - start < seconds) {
            island.tickBody();
            QCoreApplication::processEvents();
            if (!island.window()->isVisible())
                return monotonicNow() - start;
            QThread::msleep(5);
        }
        return std::nullopt;
    }
};

TEST_F(IslandFullscreenOnX11, AFullScreenWindowOfAnotherProgramHidesTheIsland)
{
    // The first island opens the worker's connection to the server; the second reuses it. How soon
    // either hides depends on the machine's load, so only that they do is checked, within a bound a
    // busy machine keeps.
    EXPECT_TRUE(hiddenAfter(true, 30));
    EXPECT_TRUE(hiddenAfter(true, 30));
}

TEST_F(IslandFullscreenOnX11, NotWhenHidingInFullScreenIsOff)
{
    EXPECT_FALSE(hiddenAfter(false, 1.5));
}

} // namespace
