// The menu-bar item on a desktop whose tray starts after the program, as a panel often does at login:
// the item still docks once the tray is there, so Quit, Settings and Hide/Show are never lost.

#include "app/AppDelegate.h"
#include "app/MenuBarController.h"
#include "program/ProgramFixture.h"
#include "support/X11Client.h"

#include <QSystemTrayIcon>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using testsupport::X11Client;

// The opcode of a tray's dock request.
constexpr std::uint32_t requestDock = 0;

// A tray as a panel runs it: it owns the tray selection of screen 0, announces itself and takes the
// dock requests that arrive on its window.
class LateTray {
public:
    explicit LateTray(X11Client& client)
        : m_client(client)
    {
    }
    ~LateTray()
    {
        if (m_window != XCB_WINDOW_NONE)
            m_client.destroy(m_window);
        m_client.sync();
    }

    bool start()
    {
        m_window = m_client.createWindow(0, 0, 1, 1);
        return m_client.acquireManagerSelection(m_window, "_NET_SYSTEM_TRAY_S0");
    }

    // The windows whose dock requests reached the tray so far.
    const std::vector<xcb_window_t>& docked()
    {
        for (const xcb_client_message_event_t& m : m_client.takeClientMessages("_NET_SYSTEM_TRAY_OPCODE")) {
            if (m.window == m_window && m.data.data32[1] == requestDock)
                m_docked.push_back(m.data.data32[2]);
        }
        return m_docked;
    }

private:
    X11Client& m_client;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> m_docked;
};

TEST(ProgramTrayX11, ATrayThatStartsAfterTheProgramGetsTheMenuBarItem)
{
    // No session bus, so Qt cannot take the StatusNotifier path: the item must dock through the X tray.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnlight-no-bus", 1);
    X11Client client { std::getenv("DISPLAY") };
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.items(client.root(), "_NET_SUPPORTING_WM_CHECK").has_value(), true);

    ProgramFixture program;
    auto* menuBar = program.delegate().findChild<MenuBarController*>();
    ASSERT_NE(menuBar, nullptr);
    QSystemTrayIcon* item = menuBar->item();
    ASSERT_NE(item, nullptr) << "the launch made no menu-bar item";
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray ran before the test started one";

    // Two seconds of the running program without any tray.
    ProgramFixture::turn(2000);

    auto tray = std::make_unique<LateTray>(client);
    ASSERT_TRUE(tray->start()) << "the tray selection had another owner";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !tray->docked().empty(); }, 30000))
        << "the item never asked the late tray to dock it";
    ASSERT_EQ(tray->docked().size(), 1u);
    // The window to embed carries the embedding information a tray reads first.
    EXPECT_TRUE(client.items(tray->docked().front(), "_XEMBED_INFO").has_value());
    EXPECT_TRUE(item->isVisible());

    // The panel restarts: its tray goes, and the new one gets the item too.
    tray.reset();
    ProgramFixture::turn(500);
    tray = std::make_unique<LateTray>(client);
    ASSERT_TRUE(tray->start());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return !tray->docked().empty(); }, 30000))
        << "the item never asked the restarted tray to dock it";
}

}
