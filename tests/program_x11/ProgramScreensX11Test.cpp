// Islands on the desktop's RandR monitors, as the program reads them through Qt.

#include "island/IslandController.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "settings/SettingsController.h"
#include "settings/SettingsWindow.h"
#include "support/X11Client.h"

#include <QGuiApplication>
#include <QMainWindow>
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

// A settings window frame saved on another layout or at another scale once opened where it was saved:
// off the screen's edge, or off centre. openbox frames the window; the row reads where it put it.
TEST(ProgramScreensX11, ASavedSettingsFrameOpensFittedToTheScreen)
{
    ProgramFixture program;
    SettingsController& settings = program.settings();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        const char* saved;
        QSize size;
        bool centred;
    };
    const std::string areaText
        = std::to_string(area.width() * 2) + " " + std::to_string(area.height() * 2);
    const std::string scaled = "1072 817 880 600 0 0 " + areaText;
    const Case cases[] = {
        { "over the right and bottom edges", "1000 600 1000 700", QSize(1000, 700), false },
        { "saved centred at half this scale", scaled.c_str(), QSize(880, 600), true },
        { "off the screen", "9000 9000 900 620", QSize(900, 620), true },
    };
    for (const Case& c : cases) {
        program.defaults().setString(SettingsController::frameKey, c.saved);
        settings.show();
        auto* surface = dynamic_cast<SettingsWindow*>(&settings.surface());
        ASSERT_NE(surface, nullptr);
        QMainWindow* window = surface->window();
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return settings.surface().windowVisible(); })) << c.name;
        // openbox has framed it once the frame is larger than the window.
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return window->frameGeometry().height() > window->height(); }))
            << c.name << ": openbox never framed the window";
        ProgramFixture::turnUntil([&] { return window->size() == c.size; }, 5000);
        const QRect inside = window->geometry();
        EXPECT_EQ(inside.size(), c.size) << c.name;
        EXPECT_TRUE(area.contains(inside)) << c.name << ": at " << inside.x() << "," << inside.y() << " "
                                           << inside.width() << "x" << inside.height();
        if (c.centred)
            EXPECT_LE((inside.center() - area.center()).manhattanLength(), 40) << c.name;
        settings.close();
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !settings.surface().windowVisible(); })) << c.name;
    }
}

}
