#include "island/IslandFixture.h"
#include "island/IslandInput.h"
#include "island/IslandPanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

class IslandOnX11 : public ::testing::Test, public IslandFixture { };

TEST_F(IslandOnX11, TheFrameSeesTheServersPointerInViewCoordinates)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 756, 10);
    xcb_flush(c);

    IslandController::Environment e = env();
    e.pointer = PointerSource::system();
    // The Xvfb screen of the test program: 1512 × 1117 points, the panel 1053 high at its top.
    IslandController island(screen(1117), nullptr, e);

    // The warp reaches the server a while later on a busy machine.
    QDeadlineTimer deadline(30000);
    do {
        island.tickBody();
        QCoreApplication::processEvents();
    } while (island.inspect().input().hoverPoint().x != 756 && !deadline.hasExpired());
    // 10 pixels below the screen's top edge: 1107 points up from its bottom, 1043 up in the panel, which
    // the island's geometry finds on the closed island.
    EXPECT_EQ(island.inspect().input().hoverPoint(), (PointF { 756, 1043 }));
    EXPECT_TRUE(island.inspect().input().pointerInside());
    xcb_disconnect(c);
}

} // namespace
