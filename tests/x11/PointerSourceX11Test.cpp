// The system pointer source answers from its last reading while nothing moves; every way the pointer can
// move or a button change still reaches it: input devices (here XTest, as xdotool sends it, which makes
// raw events) and warps by other programs (which make none).

#include "platform/PointerSource.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <xcb/xcb.h>

namespace {

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

void xdotool(const std::string& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

void warp(int x, int y)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    // A round trip: the warp is done when the answer comes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Where the server has the pointer now, asked on a connection of the test's own.
QPoint serverPointer()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const QPoint at = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    std::free(reply);
    xcb_disconnect(c);
    return at;
}

// Asks the source frame after frame, as the frame loop does, until `seen` holds or thirty seconds
// passed (xdotool and the server are slow on a busy machine; a seen state returns at once).
bool askUntil(PointerSource& source, const std::function<bool(const PointerState&)>& seen)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (seen(source.query()))
            return true;
    }
    return false;
}

// Points, y up from the primary screen's bottom edge, of the server's pixel (x, y).
PointF expected(int x, int y)
{
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    return { double(x), double(g.y() + g.height() - y) };
}

} // namespace

TEST(PointerSourceOnX11, MovesAndButtonsOfEveryRouteReachTheSource)
{
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    std::shared_ptr<PointerSource> source = PointerSource::system();
    warp(100, 100);
    ASSERT_TRUE(askUntil(*source, [](const PointerState& p) { return p.location == expected(100, 100); }));

    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool(const PointerState&)> seen;
    };
    const std::vector<Step> steps {
        { "a device move", [] { xdotool("mousemove 300 40"); },
            [](const PointerState& p) { return p.location == expected(300, 40); } },
        { "a second device move while resting", [] { xdotool("mousemove 310 44"); },
            [](const PointerState& p) { return p.location == expected(310, 44); } },
        { "a warp, which makes no raw event", [] { warp(500, 60); },
            [](const PointerState& p) { return p.location == expected(500, 60); } },
        { "a press", [] { xdotool("mousedown 1"); }, [](const PointerState& p) { return p.primaryButtonDown; } },
        { "a release", [] { xdotool("mouseup 1"); }, [](const PointerState& p) { return !p.primaryButtonDown; } },
        { "a move after the release", [] { xdotool("mousemove 20 700"); },
            [](const PointerState& p) { return p.location == expected(20, 700) && !p.primaryButtonDown; } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Resting first: the source has answered from its kept reading for a while.
        for (int i = 0; i < 5; ++i)
            source->query();
        step.act();
        EXPECT_TRUE(askUntil(*source, step.seen));
    }
}

// A warp makes no raw event; one of the program's own windows receiving a pointer event (a synthetic
// press after QCursor::setPos, as the program tests click) makes the very next frame ask the server.
TEST(PointerSourceOnX11, APointerEventOfTheProgramsOwnWindowsIsSeenAtTheNextFrame)
{
    std::shared_ptr<PointerSource> source = PointerSource::system();
    QWidget window;
    window.resize(200, 100);
    window.show();
    warp(100, 100);
    ASSERT_TRUE(askUntil(*source, [](const PointerState& p) { return p.location == expected(100, 100); }));
    for (int i = 0; i < 5; ++i)
        source->query();

    QCursor::setPos(640, 50);
    // Qt sends the warp on its own connection: the server may not have moved the pointer yet when the
    // source asks on another, so the test waits for the server first (the event loop does not turn
    // meanwhile). The source's kept reading is still the old place; only the event below makes it ask.
    ASSERT_TRUE(testsupport::waitUntil([] { return serverPointer() == QPoint(640, 50); }));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(640, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_EQ(source->query().location, expected(640, 50));
}
