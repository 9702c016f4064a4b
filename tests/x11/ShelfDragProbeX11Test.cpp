#include "shelf/DragProbe.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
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

// A source of three types or fewer lists none on its window, and Qt's answers no question for its
// selection's targets: what it offers travels only in the XdndEnter message it sends to the window the
// pointer enters, another client's. Such a drag of files once never counted as files.
struct EnterCase {
    const char* name;
    // data.l[1] and the three types of data.l[2..4], by name ("" for None).
    std::uint32_t flags;
    std::vector<std::string> types;
    // The message names another window as its source than the selection's owner.
    bool otherSource;
    bool files;
};

void PrintTo(const EnterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShelfDragEnterOnX11 : public ::testing::TestWithParam<EnterCase> { };

TEST_P(ShelfDragEnterOnX11, TheTypesOfTheEnterMessageTell)
{
    const EnterCase& c = GetParam();
    auto probe = DragProbe::system();
    ASSERT_TRUE(probe->available());
    X11Client source(std::getenv("DISPLAY"));
    X11Client target(std::getenv("DISPLAY"));
    ASSERT_TRUE(source.connected() && target.connected());
    probe->refresh();
    const std::int64_t start = probe->generation();

    // The drag begins: its source takes the selection and lists nothing.
    xcb_window_t window = source.createWindow(0, 0, 10, 10);
    xcb_set_selection_owner(source.connection(), window, source.atom("XdndSelection"), XCB_CURRENT_TIME);
    source.sync();
    ASSERT_TRUE(refreshUntil(*probe, [&] { return probe->generation() == start + 1; }));
    EXPECT_FALSE(probe->holdsFiles(start + 1)) << "before any window was entered";

    // The pointer enters another application's window that takes drops.
    xcb_window_t under = target.createWindow(100, 100, 200, 200);
    const std::uint32_t version = 5;
    target.setProperty(under, "XdndAware", XCB_ATOM_ATOM, 32, &version, 1);
    target.map(under);
    std::vector<std::uint32_t> data = { c.otherSource ? source.createWindow(0, 0, 10, 10) : window, c.flags };
    for (const std::string& type : c.types)
        data.push_back(type.empty() ? XCB_ATOM_NONE : source.atom(type));
    source.sendClientMessage(under, under, "XdndEnter", data);
    source.sync();
    // The message reached its window's own client and no other.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !target.takeClientMessages("XdndEnter").empty(); }));
    if (c.files) {
        EXPECT_TRUE(refreshUntil(*probe, [&] { return probe->holdsFiles(start + 1); }));
    } else {
        // The probe's copy of the message left the server with the message itself.
        target.sync();
        probe->refresh();
        QCoreApplication::processEvents();
        EXPECT_FALSE(probe->holdsFiles(start + 1));
    }

    // The next drag from the same window is asked afresh: the last one's message says nothing of it.
    xcb_set_selection_owner(source.connection(), window, source.atom("XdndSelection"), XCB_CURRENT_TIME);
    source.sync();
    ASSERT_TRUE(refreshUntil(*probe, [&] { return probe->generation() == start + 2; }));
    EXPECT_FALSE(probe->holdsFiles(start + 2));
}

constexpr std::uint32_t v5 = 5u << 24;

INSTANTIATE_TEST_SUITE_P(Cases, ShelfDragEnterOnX11,
    ::testing::Values(EnterCase { "files alone, first", v5, { "text/uri-list", "", "" }, false, true },
        EnterCase { "files third of three", v5, { "text/plain", "UTF8_STRING", "text/uri-list" }, false, true },
        EnterCase { "text only", v5, { "text/plain", "UTF8_STRING", "" }, false, false },
        EnterCase { "more than three: the first three still count", v5 | 1u, { "text/uri-list", "text/plain", "TEXT" },
            false, true },
        EnterCase { "from a window that does not own the drag", v5, { "text/uri-list", "", "" }, true, false }));

}
