// Shaking a drag of files calls the shelf up, on a real X desktop, with the drag source another client.

#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "shelf/FileShelfPrefs.h"
#include "shelf/FileShelfRuntime.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using testsupport::X11Client;

bool shelfShown()
{
    FileShelfPanelWindow* shelf = FileShelfRuntime::shared().shelf();
    return shelf && shelf->isShown();
}

void pointerTo(int x, int y)
{
    testsupport::runTool({ "xdotool", "mousemove", std::to_string(x), std::to_string(y) });
}

}

// A source of files alone (as a Qt program dragging file URLs is) lists no types on its window and
// answers for no targets; its XdndEnter carries the files' type. The shake once never fired for it.
TEST(ProgramShelfShakeX11, ShakingADragOfFilesOnlyOpensTheShelf)
{
    ASSERT_TRUE(testsupport::hasProgram("xdotool"));
    UserDefaults::standard().setBool(FileShelfPrefs::enabledKey, true);
    UserDefaults::standard().setBool(FileShelfPrefs::shakeKey, true);
    ProgramFixture program;
    ASSERT_FALSE(shelfShown());

    X11Client source(std::getenv("DISPLAY"));
    X11Client target(std::getenv("DISPLAY"));
    ASSERT_TRUE(source.connected() && target.connected());
    // Another application's window that takes drops, under the pointer.
    xcb_window_t under = target.createWindow(300, 400, 500, 300);
    const std::uint32_t version = 5;
    target.setProperty(under, "XdndAware", XCB_ATOM_ATOM, 32, &version, 1);
    target.map(under);
    target.sync();

    pointerTo(500, 550);
    ProgramFixture::turn(200);
    ASSERT_EQ(testsupport::runTool({ "xdotool", "mousedown", "1" }).exitCode, 0);
    ProgramFixture::turn(200);

    // The drag begins: the source takes the selection and enters the window under the pointer.
    xcb_window_t window = source.createWindow(0, 0, 10, 10);
    xcb_set_selection_owner(source.connection(), window, source.atom("XdndSelection"), XCB_CURRENT_TIME);
    source.sendClientMessage(
        under, under, "XdndEnter", { window, version << 24, source.atom("text/uri-list"), XCB_ATOM_NONE, XCB_ATOM_NONE });
    source.sync();
    ProgramFixture::turn(200);

    // Left and right by 120 points, each place held for a few samples; two turns within 0.65 s open it.
    bool shown = false;
    for (int stroke = 0; stroke < 24 && !shown; ++stroke) {
        pointerTo(stroke % 2 ? 500 : 620, 550);
        shown = ProgramFixture::turnUntil(shelfShown, 90);
    }
    testsupport::runTool({ "xdotool", "mouseup", "1" });
    EXPECT_TRUE(shown) << "the shake never called the shelf up";
    ProgramFixture::turn(200);
}
