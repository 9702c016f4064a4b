#include "island/InputFakes.h"
#include "island/IslandFixture.h"
#include "island/IslandPanel.h"
#include "support/Tools.h"
#include "support/X11Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRect>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// A real island panel on the private X server with the real input part over a fixed closed island at
// x 656…856 along the top edge, a plain window under the panel beside it, and xdotool as the user.
class IslandInputOnX11 : public ::testing::Test, public IslandFixture {
protected:
    void SetUp() override
    {
        if (!testsupport::hasProgram("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(client.connected());
        below = client.createWindow(300, 0, 700, 400);
        std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_change_window_attributes(client.connection(), below, XCB_CW_EVENT_MASK, &mask);
        client.map(below);
        client.sync();

        input = std::make_shared<IslandInput>(
            std::make_shared<RecordingSettingsLink>(), std::make_shared<StandardInputSources>());
        IslandController::Environment parts = env();
        parts.geometry = geometry;
        parts.input = input;
        IslandController::Environment e = parts;
        e.pointer = PointerSource::system();
        c = std::make_unique<IslandController>(screen(1117), nullptr, e);
        c->window()->orderFront();
        input->installOutsideMonitor(*c);
        input->refreshMouseAcceptance(*c, e.pointer->query().location, false);
        // The clicks below are the server's: the panel must be mapped there and take clicks on the
        // island only, however late a busy machine gets there.
        const auto panel = xcb_window_t(c->window()->winId());
        ASSERT_TRUE(waitFor([&] { return viewable(panel) && !inputShape(panel).empty(); }))
            << "the panel never showed with the island's input shape";
    }

    bool viewable(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(
            client.connection(), xcb_get_window_attributes(client.connection(), window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    std::vector<QRect> inputShape(xcb_window_t window)
    {
        std::vector<QRect> out;
        for (const xcb_rectangle_t& r : testsupport::shapeRectangles(client.connection(), window, XCB_SHAPE_SK_INPUT))
            out.emplace_back(r.x, r.y, r.width, r.height);
        return out;
    }

    void click(int x, int y)
    {
        testsupport::runTool({ "xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1" });
    }

    // Whether the window below got a button press, waiting for it up to `ms`. A press that must not
    // come is looked for a few seconds; one that must is waited for as long as a busy machine needs.
    bool belowPressed(int ms = 30000)
    {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(client.connection())) {
                bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                std::free(event);
                if (press)
                    return true;
            }
        }
        return false;
    }

    template <typename F> bool waitFor(F condition)
    {
        QDeadlineTimer until(30000);
        while (!until.hasExpired() && !condition())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    testsupport::X11Client client { std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "" };
    xcb_window_t below = XCB_WINDOW_NONE;
    // The real geometry over a closed island at (656, 1015, 200, 38).
    std::shared_ptr<PlacedGeometrySources> geometrySources = [] {
        auto sources = std::make_shared<PlacedGeometrySources>();
        sources->closed = RectF { 656, 1015, 200, 38 };
        return sources;
    }();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(geometrySources);
    std::shared_ptr<IslandInput> input;
    std::unique_ptr<IslandController> c;
};

TEST_F(IslandInputOnX11, AClickBesideTheIslandReachesTheWindowBelow)
{
    click(400, 20);
    EXPECT_TRUE(belowPressed());
    EXPECT_FALSE(c->open().wantsOpen());
}

TEST_F(IslandInputOnX11, AClickOnTheIslandIsTakenAndAClickElsewhereClosesIt)
{
    click(756, 20);
    EXPECT_TRUE(waitFor([&] { return c->open().wantsOpen(); })) << "the island opens on the click";
    EXPECT_EQ(c->open().openIntent().source, IslandOpenIntent::Source::click);
    EXPECT_FALSE(belowPressed(3000)) << "the panel took the click, not the window below";

    click(400, 300);
    EXPECT_TRUE(waitFor([&] { return !c->open().wantsOpen(); })) << "the click in another window closes it";
    EXPECT_TRUE(c->open().openIntent().suppressHoverUntilExit);
    EXPECT_TRUE(belowPressed());
}

}
