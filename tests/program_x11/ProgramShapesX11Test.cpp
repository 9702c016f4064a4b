// Without a compositing manager the island's panel is cut to what it draws: the volume display and the
// music drop beside the island are cut to their rounded outlines, not to rectangles that would show
// black corners.

#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/ActivityDrop.h"
#include "island/SystemLevels.h"
#include "platform/X11Panel.h"
#include "program/ProgramFixture.h"
#include "support/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/X11Client.h"

#include <QRegion>
#include <QDBusObjectPath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

QRegion boundingShape(xcb_connection_t* c, xcb_window_t w)
{
    QRegion region;
    for (const xcb_rectangle_t& r : testsupport::shapeRectangles(c, w, XCB_SHAPE_SK_BOUNDING))
        region += QRect(r.x, r.y, r.width, r.height);
    return region;
}

// The bounding shape holds the middle of `frame` (island points, y up) and none of its rounded corners;
// a frame hanging from the screen's top edge (`flatTop`) keeps its two upper corners, square as drawn.
void expectCutToRoundedFrame(IslandController& island, const RectF& frame, bool flatTop)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto window = xcb_window_t(island.window()->winId());
    const double height = island.window()->height();
    const double scale = island.window()->devicePixelRatioF();
    // The frame in the window's pixels (y down).
    const QRect pixels(int(frame.minX() * scale), int((height - frame.maxY()) * scale), int(frame.width * scale),
        int(frame.height * scale));
    const QPoint centre = pixels.center();
    const QPoint upper[] = { pixels.topLeft() + QPoint(1, 1), pixels.topRight() + QPoint(-1, 1) };
    const QPoint lower[] = { pixels.bottomLeft() + QPoint(1, -1), pixels.bottomRight() + QPoint(-1, -1) };
    QRegion shape;
    const bool cut = ProgramFixture::turnUntil([&] {
        shape = boundingShape(c, window);
        return shape.contains(centre);
    });
    EXPECT_TRUE(cut) << "the frame is not in the bounding shape";
    for (const QPoint& corner : lower)
        EXPECT_FALSE(shape.contains(corner)) << "a square corner at " << corner.x() << "," << corner.y();
    for (const QPoint& corner : upper)
        EXPECT_EQ(shape.contains(corner), flatTop) << "the upper corner at " << corner.x() << "," << corner.y();
    xcb_disconnect(c);
}

TEST(ProgramShapesX11, WithoutACompositorTheVolumeDisplayIsCutToItsCapsule)
{
    ASSERT_FALSE(X11Panel::compositingManagerRunning());
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_TRUE(island.window()->isVisible());
    // What the sound server's watcher hands over when the volume changes.
    island.band().noteSystemLevel(island, { LevelKind::volume, 0.5f, false, 0.4f });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.band().levelShown(island); }));
    expectCutToRoundedFrame(
        island, IslandGeometry::levelHUDFrame(island, island.geometry().currentIsland(island)), false);
}

// Music set to play in a drop of its own beside the island, with a player playing on the session bus.
TEST(ProgramShapesX11, WithoutACompositorTheMusicDropIsCutToItsRoundedOutline)
{
    ASSERT_FALSE(X11Panel::compositingManagerRunning());
    testsupport::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    // The program's session bus is the private one; it must be named before anything connects to it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData(), 1);
    testsupport::FakeMprisPlayer player;
    player.properties = { { "PlaybackStatus", "Playing" }, { "CanControl", true },
        { "Metadata",
            QVariantMap { { "xesam:title", "Glory Box" }, { "xesam:artist", QStringList { "Portishead" } },
                { "mpris:trackid", QVariant::fromValue(QDBusObjectPath("/com/spotify/track/3")) },
                { "mpris:length", QVariant::fromValue(qulonglong(301'000'000)) } } } };
    ASSERT_TRUE(player.publish(bus.connect("spotify"), QStringLiteral("spotify")));
    ASSERT_TRUE(player.runAs("spotify")) << "a process named as the player";
    std::filesystem::create_directories(ProgramFixture::configFolder());
    std::ofstream(ProgramFixture::configFolder() + "/defaults.json")
        << R"({"island.activity.placements":{"music":"satellite"}})";

    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_TRUE(island.window()->isVisible());
    std::vector<ActivityDrop> drops;
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            drops = island.drawing().activityDrops(island, island.geometry().currentIsland(island));
            return drops.size() == 1 && drops[0].item.kind == IslandActivityKind::music
                && std::fabs(drops[0].rect.width - drops[0].rect.height) < 0.5;
        },
        30000))
        << "the music drop shows beside the island: " << drops.size() << " drops"
        << (drops.empty() ? std::string() : " " + std::to_string(drops[0].rect.width) + "x" + std::to_string(drops[0].rect.height));
    // The drop comes out of the island: its frame is read again once it has come to rest.
    RectF rest;
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            const RectF now = island.drawing().activityDrops(island, island.geometry().currentIsland(island))
                                  .at(0)
                                  .rect;
            const bool still = std::fabs(now.minX() - rest.minX()) < 0.01 && std::fabs(now.minY() - rest.minY()) < 0.01;
            rest = now;
            return still;
        },
        30000));
    // The drop hangs from the screen's top edge as the island does: square above, round below.
    expectCutToRoundedFrame(island, rest, true);
}

} // namespace
