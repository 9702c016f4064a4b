// The program in developer mode writes the self-test's pictures and dumps when its command file asks,
// and runs the commands that show a menu or a window of their own.

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "records/SessionPaths.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string selftest()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest";
}

// As a script sends a batch: written beside the file, then renamed into place; true once the program
// has taken it.
bool send(const std::string& text)
{
    const std::string temp = selftest() + "/.cmd.tmp";
    std::ofstream(temp, std::ios::binary) << text;
    std::rename(temp.c_str(), (selftest() + "/cmd.txt").c_str());
    return ProgramFixture::turnUntil([] { return !fs::exists(selftest() + "/cmd.txt"); });
}

QSize pictureSize(const std::string& path)
{
    return QImage(QString::fromStdString(path)).size();
}

// The big cat's windows: on top, clicks passing through, shown.
int bigCats()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowTransparentForInput)
            && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            ++n;
    }
    return n;
}

// Opens the island as a script does: the simulated pointer on it, then a held-open click.
void openByCommands(ProgramFixture& program)
{
    IslandController& island = program.island();
    const PointF centre = IslandInput::toTopLeft(island, program.closedCentre());
    ASSERT_TRUE(send("point " + std::to_string(centre.x) + ' ' + std::to_string(centre.y) + "\nruntime-open\n"));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.inspect().open().progress() > 0.99; }))
        << "the island opened";
}

}

TEST(ProgramSelfTestDumps, TermDumpWritesTheRowsSession)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    const SessionAreaPort& area = program.island().inspect().sessions();
    ProgramFixture::writeRunningSession("5e1f-dump-row", "Sort the imports");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.terminals().empty(); }, 30000)) << "no session row";
    const std::uint32_t row = area.terminals().front().id;

    ASSERT_TRUE(send("term-dump " + std::to_string(row) + "\nterm-dump +4000000000\ngeo\n"));
    const auto dump
        = nlohmann::json::parse(testsupport::readFile(selftest() + "/termdetail/dump.json").value_or("null"));
    EXPECT_EQ(dump, (nlohmann::json { { "row", 4000000000u } })) << "the later dump replaces the first";
    EXPECT_TRUE(ProgramFixture::logHas("term-dump " + std::to_string(row)));

    ASSERT_TRUE(send("term-dump " + std::to_string(row) + "\n"));
    const auto session
        = nlohmann::json::parse(testsupport::readFile(selftest() + "/termdetail/dump.json").value_or("null"));
    EXPECT_EQ(session["row"], row);
    EXPECT_EQ(session["activity"], nullptr) << "a Claude Code session";
    EXPECT_EQ(session["session"]["id"], "5e1f-dump-row");
    EXPECT_EQ(session["session"]["agent"], "claude");
    EXPECT_EQ(session["session"]["state"], "running");
}

TEST(ProgramSelfTestDumps, CatShotWritesEveryStateAndTheSheets)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    ASSERT_TRUE(send("catshot\n"));
    const std::string folder = selftest() + "/cat3d";
    // Drawn a cat a turn after the command: done once the line is logged.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return ProgramFixture::logHas("catshot -> " + folder); }));
    for (const char* state : { "working", "busy", "waiting", "fishing", "music", "sleeping", "happy", "error", "eating",
             "message", "focusing" })
        EXPECT_EQ(pictureSize(folder + "/cat-" + state + ".png"), QSize(420, 300)) << state;
    // Eleven states and three looks: four rows, the last of two cells.
    EXPECT_EQ(pictureSize(folder + "/gallery-still.png"), QSize(2560, 2000));
    EXPECT_EQ(pictureSize(folder + "/icon-vs-cat.png"), QSize(1680, 840));
    EXPECT_TRUE(ProgramFixture::logHas("catshot -> " + folder));
    // The shots are the user's alone, as everything in the folder.
    EXPECT_EQ(fs::status(folder + "/gallery-still.png").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);

    // A cat was drawn in the first cell, not only its plate.
    const QImage sheet(QString::fromStdString(folder + "/gallery-still.png"));
    int lit = 0;
    for (int y = 100; y < 400; y += 4)
        for (int x = 140; x < 560; x += 4)
            lit += qGray(sheet.pixel(x, y)) > 60;
    EXPECT_GT(lit, 50);
}

// Regression: the picture commands ran in the tick that read them, so one command file of many held the
// main thread for seconds: the heartbeat went stale and hooks waiting on the island sent their approvals
// back to the terminal. Now they are drawn between frames, and the heartbeat is renewed meanwhile.
TEST(ProgramSelfTestDumps, ManyPictureCommandsKeepTheHeartbeat)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    const std::string alive = SessionPaths::alive();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return fs::exists(alive); })) << "no heartbeat";
    const std::string folder = selftest() + "/cat3d";
    auto shotsDone = [&] {
        const std::vector<std::string> lines = ProgramFixture::logLines();
        return int(std::count(lines.begin(), lines.end(), "catshot -> " + folder));
    };
    auto heartbeat = [&] {
        struct stat st { };
        ::stat(alive.c_str(), &st);
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };

    constexpr int shots = 8;
    std::string batch = "gallery\n";
    for (int i = 0; i < shots; ++i)
        batch += "catshot\ncatbig on\n";
    batch += "catbig\n";
    ASSERT_TRUE(send(batch));
    auto last = heartbeat();
    int renewedMidway = 0;
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            const int done = shotsDone();
            if (const auto now = heartbeat(); now != last) {
                last = now;
                renewedMidway += done < shots ? 1 : 0;
            }
            return done == shots;
        },
        300000))
        << shotsDone() << " of " << shots << " cat shots";
    EXPECT_GE(renewedMidway, 2) << "renewed " << renewedMidway
                                << " times: the heartbeat stood still while the pictures were drawn";
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return bigCats() == 0; })) << "the last catbig closes the window";

    // The gallery, after its wait, like every file of the self-test folder: the user's alone.
    const std::string gallery = selftest() + "/gallery.png";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return fs::exists(gallery); }, 60000));
    EXPECT_EQ(fs::status(gallery).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(pictureSize(gallery), QSize(1264, 7384));
}

TEST(ProgramSelfTestDumps, ChatShotWritesItsSixPictures)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    ASSERT_TRUE(send("chat-shot\n"));
    const std::string folder = selftest() + "/chat";
    const std::pair<const char*, QSize> files[] = { { "live-medium.png", { 368, 176 } },
        { "live-small.png", { 176, 176 } }, { "demo-medium.png", { 368, 176 } }, { "demo-small.png", { 176, 176 } },
        { "whatsapp-medium.png", { 368, 176 } }, { "calm-medium.png", { 368, 176 } } };
    for (const auto& [file, size] : files)
        EXPECT_EQ(pictureSize(folder + "/" + file), size) << file;
    EXPECT_TRUE(ProgramFixture::logHas("chat-shot " + folder));
}

TEST(ProgramSelfTestDumps, TheBigCatIsOneWindowUntilClosed)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    ASSERT_TRUE(send("catbig on\ncatbig on\n"));
    ProgramFixture::turn(100);
    ProgramFixture::turnUntil([] { return bigCats() > 0; });
    EXPECT_EQ(bigCats(), 1);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowTransparentForInput))
            window = w;
    ASSERT_TRUE(window);
    // 280 × 200 points of cat in a black frame, centred, 90 points below the screen's top.
    const QRect screen = window->screen()->geometry();
    EXPECT_EQ(window->size(), QSize(320, 230));
    EXPECT_EQ(window->y(), screen.y() + 90);
    EXPECT_EQ(window->x(), screen.x() + (screen.width() - 320) / 2);
    window->grab().save(QString::fromStdString(selftest() + "/bigcat-grab.png"));

    ASSERT_TRUE(send("catbig\n"));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return bigCats() == 0; }));
}

TEST(ProgramSelfTestDumps, MenuIslandOpensAMenuThatClosesItself)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    openByCommands(program);
    ASSERT_TRUE(send("menu-island 1\n"));
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return ProgramFixture::logHas("  menu open"); })) << "no menu";
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return ProgramFixture::logHas("  menu closed"); }, 30000))
        << "the menu stayed";
    EXPECT_FALSE(program.island().inspect().input().menuOpen());
}

// A placed body widget other than the session list, at the middle of its drawn frame.
std::optional<PointF> bodyWidgetPoint(IslandController& c)
{
    for (const auto& [kind, placement] : c.layout().result().placements) {
        if (placement != Placement::body || kind == WidgetKind::terminals)
            continue;
        std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
        if (!placed)
            continue;
        const RectF r = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
        if (r.width > 8 && r.height > 8)
            return PointF { r.midX(), r.midY() };
    }
    return std::nullopt;
}

TEST(ProgramSelfTestDumps, ALongPressCommandNeedsNoWaitBeforeItsRelease)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    IslandController& island = program.island();
    openByCommands(program);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return bodyWidgetPoint(island).has_value(); }));
    const PointF at = IslandInput::toTopLeft(island, *bodyWidgetPoint(island));
    const std::string point = std::to_string(at.x) + ' ' + std::to_string(at.y);
    // The release comes in the next batch, three ticks on: far sooner than a held press would take.
    ASSERT_TRUE(send("longpress " + point + "\n"));
    ASSERT_TRUE(send("up " + point + "\ngeo\n"));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return island.editor().editing(); }, 30000));
    EXPECT_TRUE(ProgramFixture::logHas("edit-mode ON via long-press"));
}

TEST(ProgramSelfTestDumps, NotchCommands)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    IslandController& island = program.island();
    const NotchScreen before = island.notch();
    // No screen of this machine has a camera housing to pin to.
    ASSERT_TRUE(send("notch pin\nnotch sideways\n"));
    EXPECT_TRUE(ProgramFixture::logHas("notch pin missing"));
    EXPECT_EQ(island.notch().holeScreen, before.holeScreen);

    ASSERT_TRUE(send("notch stale\n"));
    EXPECT_EQ(island.notch().holeScreen.minX(), before.holeScreen.minX() - 180);
    EXPECT_EQ(island.notch().safeTop, std::max(16.0, before.safeTop - 14) == 16 ? 16 : before.safeTop - 14);
    EXPECT_TRUE(ProgramFixture::logHas(
        QString::asprintf("notch stale hole=%.1f", before.holeScreen.minX() - 180).toStdString()));
}
