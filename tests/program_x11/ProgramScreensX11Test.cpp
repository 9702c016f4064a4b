// Islands on the desktop's RandR monitors, as the program reads them through Qt.

#include "island/IslandController.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "support/X11Client.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> islandScreens()
{
    std::vector<std::string> names;
    for (IslandController* island : IslandController::liveControllers())
        names.push_back(island->notch().displayID.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Two monitors made on the one output, as `xrandr --setmonitor` makes them, while RandR still lists the
// output's own monitor over both: three islands once went up, one of them across the seam.
TEST(ProgramScreensX11, AllDisplaysPutsAnIslandOnEachMonitorAndNoneOnTheOutputUnderThem)
{
    UserDefaults::standard().setString("island.displayPolicy", "all");
    ProgramFixture program;
    ASSERT_EQ(islandScreens().size(), 1u);

    testsupport::X11Client client(std::getenv("DISPLAY"));
    ASSERT_TRUE(client.connected());
    QScreen* output = QGuiApplication::primaryScreen();
    ASSERT_NE(output, nullptr);
    const QSize pixels = output->geometry().size() * output->devicePixelRatio();
    const int half = pixels.width() / 2;
    ASSERT_TRUE(client.addMonitor("left", 0, 0, half, pixels.height()));
    ASSERT_TRUE(client.addMonitor("right", half, 0, pixels.width() - half, pixels.height()));

    ASSERT_TRUE(ProgramFixture::turnUntil([] { return QGuiApplication::screens().size() == 3; }))
        << "Qt lists " << QGuiApplication::screens().size() << " screens";
    const std::vector<std::string> expected = { "left", "right" };
    // The program mounts again over a second after the screens change; a third island would come then.
    ProgramFixture::turnUntil([&] { return islandScreens() == expected; });
    ProgramFixture::turn(1500);
    EXPECT_EQ(islandScreens(), expected) << "islands on " << joined(islandScreens());
}

}
