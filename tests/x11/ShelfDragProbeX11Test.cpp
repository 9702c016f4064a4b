#include "shelf/DragProbe.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

using testsupport::X11Client;

// Refreshes until `condition` holds or thirty seconds passed: the server's events reach the probe's
// connection a moment after the other client sent its requests, later on a busy machine.
template <typename F> bool refreshUntil(DragProbe& probe, F condition)
{
    QDeadlineTimer deadline(30000);
    do {
        probe.refresh();
        if (condition())
            return true;
        QCoreApplication::processEvents();
    } while (!deadline.hasExpired());
    return condition();
}

TEST(ShelfDragProbeOnX11, CountsLeftPressesAndReadsTheButton)
{
    ASSERT_TRUE(testsupport::hasProgram("xdotool"));
    auto probe = DragProbe::system();
    ASSERT_TRUE(probe->available());
    probe->refresh();
    const std::uint32_t before = probe->pressNumber();
    EXPECT_FALSE(probe->leftButtonHeld());

    ASSERT_EQ(testsupport::runTool({ "xdotool", "mousemove", "300", "200", "mousedown", "1" }).exitCode, 0);
    EXPECT_TRUE(refreshUntil(*probe, [&] { return probe->leftButtonHeld(); }));
    EXPECT_EQ(probe->pressNumber(), before + 1);
    ASSERT_EQ(testsupport::runTool({ "xdotool", "mouseup", "1" }).exitCode, 0);
    EXPECT_TRUE(refreshUntil(*probe, [&] { return !probe->leftButtonHeld(); }));

    // A right press is no press of the left button.
    ASSERT_EQ(testsupport::runTool({ "xdotool", "click", "3" }).exitCode, 0);
    ASSERT_EQ(testsupport::runTool({ "xdotool", "mousedown", "1" }).exitCode, 0);
    EXPECT_TRUE(refreshUntil(*probe, [&] { return probe->leftButtonHeld(); }));
    EXPECT_EQ(probe->pressNumber(), before + 2);
    ASSERT_EQ(testsupport::runTool({ "xdotool", "mouseup", "1" }).exitCode, 0);
    probe->refresh();
}

TEST(ShelfDragProbeOnX11, ANewOwnerOfTheDragSelectionIsANewGenerationAndItsTypesTell)
{
    auto probe = DragProbe::system();
    ASSERT_TRUE(probe->available());
    X11Client client(std::getenv("DISPLAY"));
    ASSERT_TRUE(client.connected());
    probe->refresh();
    const std::int64_t start = probe->generation();

    // A source with more than three types lists them on its window.
    xcb_window_t files = client.createWindow(0, 0, 10, 10);
    std::vector<xcb_atom_t> types = { client.atom("text/plain"), client.atom("text/uri-list"),
        client.atom("text/x-moz-url"), client.atom("application/x-qt-image") };
    client.setProperty(files, "XdndTypeList", XCB_ATOM_ATOM, 32, types.data(), std::uint32_t(types.size()));
    xcb_set_selection_owner(client.connection(), files, client.atom("XdndSelection"), XCB_CURRENT_TIME);
    client.sync();
    ASSERT_TRUE(refreshUntil(*probe, [&] { return probe->generation() == start + 1; }));
    EXPECT_TRUE(probe->holdsFiles(start + 1));
    EXPECT_FALSE(probe->holdsFiles(start)) << "an older drag's question";

    // Text only, listed; then a source that lists nothing and never answers for its targets.
    xcb_window_t text = client.createWindow(0, 0, 10, 10);
    std::vector<xcb_atom_t> textTypes = { client.atom("text/plain"), client.atom("UTF8_STRING"),
        client.atom("TEXT"), client.atom("STRING") };
    client.setProperty(text, "XdndTypeList", XCB_ATOM_ATOM, 32, textTypes.data(), std::uint32_t(textTypes.size()));
    xcb_set_selection_owner(client.connection(), text, client.atom("XdndSelection"), XCB_CURRENT_TIME);
    client.sync();
    ASSERT_TRUE(refreshUntil(*probe, [&] { return probe->generation() == start + 2; }));
    EXPECT_FALSE(probe->holdsFiles(start + 2));

    xcb_window_t silent = client.createWindow(0, 0, 10, 10);
    xcb_set_selection_owner(client.connection(), silent, client.atom("XdndSelection"), XCB_CURRENT_TIME);
    client.sync();
    ASSERT_TRUE(refreshUntil(*probe, [&] { return probe->generation() == start + 3; }));
    EXPECT_FALSE(probe->holdsFiles(start + 3));
}

}
