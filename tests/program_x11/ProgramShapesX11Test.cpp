// Without a compositing manager the island's panel is cut to what it draws: the volume display beside
// the island is cut to its rounded capsule, not to a rectangle that would show black corners.

#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/IslandParts.h"
#include "island/SystemLevels.h"
#include "platform/X11Panel.h"
#include "program/ProgramFixture.h"

#include <QRegion>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

QRegion boundingShape(xcb_connection_t* c, xcb_window_t w)
{
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> r(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_BOUNDING), nullptr), &std::free);
    QRegion region;
    if (!r)
        return region;
    xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

TEST(ProgramShapesX11, WithoutACompositorTheVolumeDisplayIsCutToItsCapsule)
{
    ASSERT_FALSE(X11Panel::compositingManagerRunning());
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_TRUE(island.window()->isVisible());
    // What the sound server's watcher hands over when the volume changes.
    island.parts().band->noteSystemLevel(island, { LevelKind::volume, 0.5f, false, 0.4f });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.parts().band->levelShown(island); }));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const auto window = xcb_window_t(island.window()->winId());
    const double height = island.window()->height();
    const double scale = island.window()->devicePixelRatioF();
    // The display's frame in the window's pixels (y down).
    const RectF frame = IslandGeometry::levelHUDFrame(island, island.parts().geometry->currentIsland(island));
    const QRect pixels(int(frame.minX() * scale), int((height - frame.maxY()) * scale), int(frame.width * scale),
        int(frame.height * scale));
    const QPoint centre = pixels.center();
    const QPoint corners[] = { pixels.topLeft() + QPoint(1, 1), pixels.topRight() + QPoint(-1, 1),
        pixels.bottomLeft() + QPoint(1, -1), pixels.bottomRight() + QPoint(-1, -1) };
    QRegion shape;
    const bool cut = ProgramFixture::turnUntil([&] {
        shape = boundingShape(c, window);
        return shape.contains(centre);
    });
    EXPECT_TRUE(cut) << "the display is not in the bounding shape";
    for (const QPoint& corner : corners)
        EXPECT_FALSE(shape.contains(corner)) << "a square corner at " << corner.x() << "," << corner.y();
    xcb_disconnect(c);
}

} // namespace
