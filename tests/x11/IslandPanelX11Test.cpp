/*
 * Checks on a running X server how the island panel, the desktop pet's window and the system
 * pointer source behave. The window tests drive the widgets through their own calls, then read the
 * result back over a separate xcb connection, so they judge what the server holds and not what Qt
 * believes. Requests reach the server asynchronously, so a test first waits for a state such as
 * "viewable" or a given shape, and only then compares exact values. View rectangles have y up from
 * the bottom edge while X has y down from the top, hence the flipped numbers in the expectations.
 * One test also sends real clicks through xdotool and counts which window received them.
 */
#include "cat/DesktopPetGeometry.h"
#include "cat/DesktopPetWindow.h"
#include "island/IslandPanel.h"
#include "platform/layers/Layer.h"
#include "platform/PointerSource.h"
#include "platform/X11Panel.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. The deleter is a plain
// function pointer, so each construction has to pass &std::free. A null reply is fine, as
// unique_ptr then calls no deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A second connection to the test's X server, reading what a window manager would see.
class Observer {
public:
    // A null display name makes xcb take the server from DISPLAY; the second null drops the
    // preferred screen number, and the root is the first screen's.
    Observer()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Observer() { xcb_disconnect(m_c); }

    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    // The 0 is only_if_exists: an unknown name is created and not reported as missing, so NONE
    // comes back only when the request got no reply.
    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Reads at most 64 values, as the length argument counts 32-bit units. A missing property has
    // format 0 and one of another type comes back with no data, so both give an empty list, just
    // like a property that is set but empty.
    std::vector<std::uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type)
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(name), type, 0, 64), nullptr), &std::free);
        if (!r || r->format != 32)
            return {};
        auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(r.get()));
        // The length is in bytes, so 4 bytes make one value. The values are copied because the
        // data lies inside the reply, which is freed on return.
        return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(r.get()) / 4);
    }

    bool viewable(xcb_window_t w)
    {
        Reply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr), &std::free);
        // Viewable is stricter than mapped: every ancestor must be mapped too.
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    QRect geometry(xcb_window_t w)
    {
        // The geometry reply places the window relative to its parent, so only its size is used.
        // The position comes from translating the window's own (0, 0) to root coordinates, which
        // also holds if a window manager has put the window in a frame.
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr), &std::free);
        Reply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr), &std::free);
        if (!g || !t)
            return {};
        return QRect(t->dst_x, t->dst_y, g->width, g->height);
    }

    std::vector<QRect> inputShape(xcb_window_t w) { return shape(w, XCB_SHAPE_SK_INPUT); }
    std::vector<QRect> boundingShape(xcb_window_t w) { return shape(w, XCB_SHAPE_SK_BOUNDING); }

    // Rectangles are in window pixels from the top-left. An empty input shape means that clicks
    // fall through the whole window.
    std::vector<QRect> shape(xcb_window_t w, xcb_shape_kind_t kind)
    {
        std::vector<QRect> out;
        for (const xcb_rectangle_t& r : testsupport::shapeRectangles(m_c, w, kind))
            out.emplace_back(r.x, r.y, r.width, r.height);
        return out;
    }

    xcb_window_t focus()
    {
        Reply<xcb_get_input_focus_reply_t> r(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr), &std::free);
        return r ? r->focus : XCB_NONE;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

// Runs the event loop until `done` holds or thirty seconds pass: the server and Qt answer late on a
// busy machine, and a met condition returns at once.
template <typename F> bool waitFor(F done)
{
    QDeadlineTimer deadline(30000);
    // The condition runs many times and once more after the loop, so it must be repeatable without
    // side effects. Events are processed between the checks because the tested windows live in
    // this process and need its event loop to make progress.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The properties are read without further waiting once the window is viewable, so the panel must
// have set them by the time it is mapped.
TEST(IslandPanelX11, MapsAsAFocuslessDockOnTopOfEveryDesktop)
{
    Observer x;
    IslandPanel panel(QRect(0, 0, 1512, 1053));
    panel.orderFront();
    auto w = xcb_window_t(panel.winId());
    ASSERT_TRUE(waitFor([&] { return x.viewable(w); }));

    EXPECT_EQ(x.property(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
        std::vector<std::uint32_t> { x.atom("_NET_WM_WINDOW_TYPE_DOCK") });
    std::vector<std::uint32_t> states = x.property(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char* state :
        { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
        EXPECT_TRUE(contains(states, x.atom(state))) << state;
    // 0xFFFFFFFF is the window manager convention for "on all desktops".
    EXPECT_EQ(x.property(w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t> { 0xFFFFFFFF });
    // No strut: the panel reserves no room at the screen's edge.
    EXPECT_TRUE(x.property(w, "_NET_WM_STRUT", XCB_ATOM_CARDINAL).empty());
    EXPECT_TRUE(x.property(w, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL).empty());
    // WM_HINTS: the input hint is set and says no.
    std::vector<std::uint32_t> hints = x.property(w, "WM_HINTS", XCB_ATOM_WM_HINTS);
    ASSERT_GE(hints.size(), 2u);
    // The first word of WM_HINTS holds the flags, where bit 0 says that the input field is valid;
    // the second word is that field.
    EXPECT_TRUE(hints[0] & 1);
    EXPECT_EQ(hints[1], 0u);

    EXPECT_EQ(x.geometry(w), QRect(0, 0, 1512, 1053));
    EXPECT_NE(x.focus(), w);
    EXPECT_FALSE(panel.isActiveWindow());
}

// The desktop pet's window: above, on every desktop, out of taskbar and pager, taking no focus, and
// taking clicks only on the cat (none at all while it lets clicks through).
TEST(IslandPanelX11, TheDesktopPetFloatsAndTakesClicksOnlyOnTheCat)
{
    Observer x;
    const double h = 84;
    const SizeF size = DesktopPetGeometry::panelSize(h);
    DesktopPetWindow::Actions actions;
    // The window asks for the cat's rectangle through this callback; the same function gives the
    // expected shape below.
    actions.catRect = [h] { return DesktopPetGeometry::catRect(h); };
    DesktopPetWindow pet(size, actions);
    pet.present(layers::Layer::create());
    pet.setFrame({ 100, 100, size.width, size.height });
    auto w = xcb_window_t(pet.widget()->winId());
    ASSERT_TRUE(waitFor([&] { return x.viewable(w); }));

    std::vector<std::uint32_t> states = x.property(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char* state :
        { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
        EXPECT_TRUE(contains(states, x.atom(state))) << state;
    EXPECT_EQ(x.property(w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t> { 0xFFFFFFFF });
    EXPECT_NE(x.focus(), w);

    // The cat rectangle, y up in the view, as window pixels from the top-left.
    const RectF cat = DesktopPetGeometry::catRect(h);
    const double ratio = pet.widget()->devicePixelRatioF();
    const double top = pet.widget()->height() - cat.maxY();
    // The shape may arrive after the window is mapped, so front() is read only once there is
    // exactly one rectangle.
    ASSERT_TRUE(waitFor([&] { return x.inputShape(w).size() == 1; }));
    // Scaled to pixels, the corner rounds down and the size rounds up, so a fractional size does
    // not lose its last pixel.
    EXPECT_EQ(x.inputShape(w).front(),
        QRect(int(std::floor(cat.x * ratio)), int(std::floor(top * ratio)), int(std::ceil(cat.width * ratio)),
            int(std::ceil(cat.height * ratio))));
    pet.setIgnoresMouse(true);
    EXPECT_TRUE(waitFor([&] { return x.inputShape(w).empty(); }));
}

// A plain window that counts the presses reaching it.
class PressCounter final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Without a compositor the pet's window is cut to the cat as drawn, so no black box shows around it;
// real clicks reach the pet only on the cat, and pass to the window below beside it, or on it while the
// pet lets clicks through.
TEST(IslandPanelX11, WithoutACompositorThePetIsCutToTheCatAndClicksBesideItPassThrough)
{
    ASSERT_TRUE(testsupport::hasProgram("xdotool"));
    ASSERT_FALSE(X11Panel::compositingManagerRunning());
    Observer x;
    // Shown before the pet, so that the pet's window, created later, lies above it. It reaches
    // from (0, 0) to 700 × 500 and so covers the pet's corner at (200, 150).
    PressCounter below;
    below.setGeometry(0, 0, 700, 500);
    below.show();
    ASSERT_TRUE(waitFor([&] { return x.viewable(xcb_window_t(below.winId())); }));

    const double h = 84;
    const SizeF size = DesktopPetGeometry::panelSize(h);
    const RectF cat = DesktopPetGeometry::catRect(h);
    int clicks = 0;
    DesktopPetWindow::Actions actions;
    actions.catRect = [h] { return DesktopPetGeometry::catRect(h); };
    actions.clicked = [&] { ++clicks; };
    DesktopPetWindow pet(size, actions);
    // The cat stands in as a black block over the cat rectangle.
    auto stage = layers::Layer::create();
    stage->setFrame(cat);
    stage->setBackgroundColor(layers::Color { 0, 0, 0, 1 });
    pet.present(stage);
    QWidget* view = pet.widget();
    view->move(200, 150);
    auto w = xcb_window_t(view->winId());
    // The position is awaited as well as the mapping, since the clicks are aimed from the place
    // the server reports.
    ASSERT_TRUE(waitFor([&] { return x.viewable(w) && x.geometry(w).topLeft() == QPoint(200, 150); }));

    // The block in window pixels from the top-left.
    const double ratio = view->devicePixelRatioF();
    const QRect block(int(std::lround(cat.x * ratio)), int(std::lround((view->height() - cat.maxY()) * ratio)),
        int(std::lround(cat.width * ratio)), int(std::lround(cat.height * ratio)));
    // A window without a cut reports its full rectangle as its bounding shape. Waiting for
    // something neither empty nor equal to that rectangle shows that the cut has arrived.
    ASSERT_TRUE(waitFor([&] { return !x.boundingShape(w).empty() && x.boundingShape(w) != std::vector<QRect> { QRect(QPoint(), x.geometry(w).size()) }; }));
    QRegion drawn;
    for (const QRect& r : x.boundingShape(w))
        drawn += r;
    // The two checks allow one pixel of rounding at the edges: the block shrunk by a pixel must
    // lie wholly inside the shape, and the shape wholly inside the block grown by a pixel.
    EXPECT_TRUE(QRegion(block.adjusted(1, 1, -1, -1)).subtracted(drawn).isEmpty()) << "the cat is cut away";
    EXPECT_TRUE(drawn.subtracted(QRegion(block.adjusted(-1, -1, 1, 1))).isEmpty()) << "more than the cat shows";

    // Takes window pixels and adds the window's current place on the root. True means only that
    // xdotool exited with 0; whether the click arrived is for the counters to show.
    auto clickAt = [&](QPoint inWindow) {
        const QPoint at = x.geometry(w).topLeft() + inWindow;
        return testsupport::runTool({ "xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()),
                   "click", "1" })
                   .exitCode
            == 0;
    };
    ASSERT_TRUE(clickAt(block.center()));
    EXPECT_TRUE(waitFor([&] { return clicks == 1; }));
    EXPECT_EQ(below.presses, 0);

    // Beside the cat, inside the pet's window.
    ASSERT_TRUE(clickAt(QPoint(1, 1)));
    // The counters add up over the test: this is the first press below, and the click through the
    // cat further down makes it two.
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }));
    EXPECT_EQ(clicks, 1);

    pet.setIgnoresMouse(true);
    // The click must wait until the server has the empty shape, or it could still land on the pet.
    ASSERT_TRUE(waitFor([&] { return x.inputShape(w).empty(); }));
    ASSERT_TRUE(clickAt(block.center()));
    EXPECT_TRUE(waitFor([&] { return below.presses == 2; }));
    EXPECT_EQ(clicks, 1);
}

TEST(IslandPanelX11, TheInputShapeStartsEmptyAndFollowsTheRegion)
{
    Observer x;
    IslandPanel panel(QRect(0, 0, 1512, 1053));
    panel.orderFront();
    auto w = xcb_window_t(panel.winId());
    ASSERT_TRUE(waitFor([&] { return x.viewable(w); }));
    // Checked without waiting: the panel must already be click-through when it becomes viewable,
    // with no moment in which it covers the screen's top for the mouse.
    EXPECT_TRUE(x.inputShape(w).empty());

    // View coordinates are y up: the island at the top of the panel is at the window's top rows.
    panel.setInputRegion({ { 656, 1015, 200, 38 }, { 10.5, 0, 20, 10 } });
    ASSERT_TRUE(waitFor([&] { return x.inputShape(w).size() == 2; }));
    std::vector<QRect> shape = x.inputShape(w);
    // The server returns the rectangles in an order of its own, so they are sorted by x before
    // being compared one by one.
    std::sort(shape.begin(), shape.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    // Edges round outwards: x from 10.5 to 30.5 becomes 10 to 31, so 21 wide. The top row is 1053
    // - (0 + 10) = 1043.
    EXPECT_EQ(shape[0], QRect(10, 1043, 21, 10));
    // The island's top is at 1015 + 38 = 1053, the panel's full height, so its first row is 0.
    EXPECT_EQ(shape[1], QRect(656, 0, 200, 38));

    panel.setInputRegion({});
    ASSERT_TRUE(waitFor([&] { return x.inputShape(w).empty(); }));
}

TEST(IslandPanelX11, WithoutACompositorTheBoundingShapeCanCutThePanel)
{
    EXPECT_FALSE(X11Panel::compositingManagerRunning());
    Observer x;
    IslandPanel panel(QRect(0, 0, 800, 100));
    panel.orderFront();
    auto w = xcb_window_t(panel.winId());
    ASSERT_TRUE(waitFor([&] { return x.viewable(w); }));
    panel.setBoundingRegion(std::vector<RectF> { { 300, 60, 200, 40 } });
    auto bounding = [&] { return x.boundingShape(w); };
    // The region's top is at 60 + 40 = 100, the panel's height, so y 60 in the view becomes row 0
    // in the window.
    ASSERT_TRUE(waitFor([&] { return bounding() == std::vector<QRect> { QRect(300, 0, 200, 40) }; }));
    // Lifting it gives the whole window back.
    panel.setBoundingRegion(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return bounding() == std::vector<QRect> { QRect(0, 0, 800, 100) }; }));
}

TEST(PointerX11, ReadsTheServersPointerInScreenPointsYUp)
{
    Observer x;
    // With the root as destination window, (300, 200) is an absolute place in pixels from the
    // screen's top-left.
    xcb_warp_pointer(x.connection(), XCB_NONE, x.root(), 0, 0, 0, 0, 300, 200);
    // xcb buffers requests, and nothing here asks for a reply that would push the warp out.
    xcb_flush(x.connection());
    std::shared_ptr<PointerSource> pointer = PointerSource::system();
    ASSERT_TRUE(waitFor([&] { return pointer->query().location.x == 300; }));
    PointerState state = pointer->query();
    // QRect::bottom() is the last row inside, y + height - 1, so 1 is added to get the edge. On a
    // screen 1117 high that is 1116 + 1 = 1117, and the pointer is expected at 1117 - 200 = 917.
    double bottom = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
    EXPECT_EQ(state.location, (PointF { 300, bottom - 200 }));
    EXPECT_FALSE(state.primaryButtonDown);
}

} // namespace
