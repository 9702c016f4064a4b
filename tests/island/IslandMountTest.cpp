#include "island/IslandBattery.h"
#include "island/IslandController.h"
#include "island/IslandLayout.h"
#include "island/IslandFixture.h"
#include "island/IslandInput.h"
#include "island/IslandGeometry.h"
#include "island/IslandPanel.h"
#include "island/IslandShelf.h"
#include "island/IslandView.h"
#include "island/ShelfFakes.h"
#include "island/TerminalWindows.h"
#include "platform/PowerSupplies.h"
#include "NotedLayoutSources.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The parts start(), stopDrawing() and adopt() call, each writing its name, with the real geometry over
// a collapsed island 200 points wide, and the real layout, motion and preferences. The input, the shelf
// and the chrome are the real ones; the chrome taking the stored Glass look is written down before the
// next step that follows it ("chrome.look").
class MountTrace final : public testsupport::NoSessionArea,
                         public DevToolsPort {
public:
    std::vector<std::string> steps;
    std::shared_ptr<PlacedGeometrySources> geometrySources = [] {
        auto sources = std::make_shared<PlacedGeometrySources>();
        sources->closed = RectF { 0, 0, 200, 38 };
        return sources;
    }();
    std::shared_ptr<IslandGeometry> geometry = std::make_shared<IslandGeometry>(geometrySources);
    std::shared_ptr<shelffakes::TestShelf> shelf = std::make_shared<shelffakes::TestShelf>();
    bool promo = false;
    std::optional<double> promoFps;

    std::shared_ptr<IslandChromeDriver> chrome = testsupport::quietChrome();
    bool lookSeen = false;
    // The screens the detail page was fitted to.
    std::vector<SizeF> fitted;
    void fitDetailPage(IslandController&, SizeF screen) override { fitted.push_back(screen); }

    void step(const char* name)
    {
        if (!lookSeen && chrome->layers().style() == IslandStyle::glass) {
            lookSeen = true;
            steps.emplace_back("chrome.look");
        }
        steps.emplace_back(name);
    }
    void startSessions(IslandController&) override { step("startSessions"); }
    void debug(IslandController&, const QString&) override { }
    void publishGeometry(IslandController&) override { step("publishGeometry"); }
    void pollCommands(IslandController&) override { }
    bool suppressLive() override { return false; }
    std::optional<double> promoTime() override { return std::nullopt; }
    void promoCapture(IslandController&, double) override { }
    bool promoOn() override { return promo; }
    void startPromo(IslandController&, const QString&, double fps) override { promoFps = fps; }
};

// The real battery's power sources, read in place: the first reading is a step of the start.
class TracedSupplies final : public PowerSupplies {
public:
    explicit TracedSupplies(std::shared_ptr<MountTrace> trace)
        : m_trace(std::move(trace))
    {
    }
    std::vector<PowerSupply> supplies() override
    {
        m_trace->step("startBattery");
        return {};
    }

private:
    std::shared_ptr<MountTrace> m_trace;
};

IslandController::Environment partsOf(IslandController::Environment p, const std::shared_ptr<MountTrace>& t)
{
    p.geometry = t->geometry;
    p.layout = std::make_shared<IslandLayout>(
        std::make_shared<NotedLayoutSources>([t](const char* name) { t->step(name); }));
    p.chrome = t->chrome;
    p.sessions = t;
    p.widgets = testsupport::noWidgetArea();
    p.shelf = t->shelf->shelf;
    IslandBattery::Environment battery;
    battery.supplies = std::make_shared<TracedSupplies>(t);
    battery.offMain = [](std::function<void()> read) { read(); };
    p.battery = std::make_shared<IslandBattery>(battery);
    p.devtools = t;
    return p;
}

class FixedWindows final : public TerminalWindowSource {
public:
    std::map<std::uint32_t, RectF> windows;
    std::optional<RectF> bounds(std::uint32_t id) const override
    {
        auto it = windows.find(id);
        return it == windows.end() ? std::nullopt : std::optional(it->second);
    }
};

class Mount : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<MountTrace> trace = std::make_shared<MountTrace>();
    std::shared_ptr<FixedWindows> windows = std::make_shared<FixedWindows>();

    std::unique_ptr<IslandController> make(const NotchScreen& notch = screen())
    {
        IslandController::Environment e = partsOf(env(), trace);
        e.terminalWindows = windows;
        return std::make_unique<IslandController>(notch, nullptr, std::move(e));
    }

    static NotchScreen sized(double width, double height, double x = 0, const QString& id = QStringLiteral("eDP-1"))
    {
        NotchScreen n = screen(height, x, id);
        n.frame.width = width;
        n.holeScreen = { x + width / 2 - 93, 0, 186, 24 };
        n.safeTop = 24;
        n.menuBar = 24;
        n.isVirtual = true;
        return n;
    }

    int adoptLines()
    {
        int n = 0;
        for (const std::string& line : logLines())
            n += line.starts_with("notch adopt") ? 1 : 0;
        return n;
    }
};

TEST_F(Mount, StartRunsItsStepsInOrderAndMakesEveryTimer)
{
    // The stored look, which the start hands the chrome.
    defaults.setString("islandStyle", "glass");
    auto a = make();
    ASSERT_EQ(trace->chrome->layers().style(), IslandStyle::classic) << "the look waits for the start";
    // A card with one widget, whose frame the widgets' springs have not seen yet: start lays it out.
    testsupport::modelEdit(*a)->body = { WidgetKind::clock };
    a->start();
    const std::vector<std::string> expected = { "startBattery", "startSessions", "refreshLayout", "chrome.look",
        "publishGeometry" };
    // The quota board's first answer may publish the geometry once more; the order up to there is fixed.
    ASSERT_GE(trace->steps.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace->steps.begin(), trace->steps.begin() + long(expected.size())), expected);
    // The open frame stands at the laid-out card, centred on the hole, and the widget at its laid-out frame.
    const LayoutResult& card = a->layout().result();
    ASSERT_GT(card.width, 200);
    ASSERT_TRUE(card.frames.contains(WidgetKind::clock));
    EXPECT_EQ(a->motion().shapeX(), 756 - card.width / 2);
    EXPECT_EQ(a->motion().shapeWidth(), card.width);
    EXPECT_EQ(a->motion().shapeHeight(), card.height);
    EXPECT_TRUE(a->motion().shapeReady());
    const RectF laid = card.frames.at(WidgetKind::clock);
    ASSERT_TRUE(a->layout().shownFrames().contains(WidgetKind::clock));
    EXPECT_EQ(a->layout().shownFrames().at(WidgetKind::clock).current(),
        RectF(laid.x - card.width / 2, laid.y, laid.width, laid.height));
    EXPECT_TRUE(a->canvas()->acceptDrops());
    EXPECT_EQ(a->quotaTimer()->interval(), 20000);
    EXPECT_EQ(a->terminalTimer()->interval(), 1000);
    EXPECT_EQ(a->batteryTimer()->interval(), 30000);
    for (QTimer* t : { a->displayTimer(), a->quotaTimer(), a->terminalTimer(), a->batteryTimer() })
        EXPECT_TRUE(t->isActive());
    EXPECT_TRUE(a->window()->isVisible());
    // The island joined the shelf's anchors and the shelf applied its preferences with it there.
    EXPECT_TRUE(trace->shelf->anchored(*a));
    EXPECT_TRUE(trace->shelf->sampling());
}

TEST_F(Mount, StopDrawingLetsGoOfEverythingInOrder)
{
    auto a = make();
    a->start();
    trace->steps.clear();
    // The shelf shows for this island; the island takes clicks and watches for clicks elsewhere.
    trace->shelf->showAt({ 0, 0, 358, 258 }, a.get());
    ASSERT_TRUE(trace->shelf->shown());
    a->input().installOutsideMonitor(*a);
    ASSERT_TRUE(a->input().outsideMonitorsInstalled());
    a->window()->setInputRegion({ RectF { 0, 0, 10, 10 } });
    a->layout().showWidgets(a->requests(), { WidgetKind::music });
    a->stopDrawing();
    EXPECT_TRUE(trace->steps.empty());
    EXPECT_FALSE(trace->shelf->anchored(*a));
    EXPECT_FALSE(trace->shelf->shown()) << "the shelf it owned closes";
    EXPECT_FALSE(trace->shelf->sampling()) << "no island is left to show the shelf";
    EXPECT_TRUE(a->window()->inputRegion().empty()) << "a hidden island takes no clicks";
    EXPECT_FALSE(a->input().outsideMonitorsInstalled());
    EXPECT_TRUE(a->motion().hiddenByDisplayPolicy());
    EXPECT_TRUE(a->layout().visibleWidgets().empty());
    EXPECT_FALSE(a->canvas()->acceptDrops());
    EXPECT_EQ(a->frameDriver(), nullptr);
    EXPECT_EQ(a->displayTimer(), nullptr);
    EXPECT_EQ(a->quotaTimer(), nullptr);
    EXPECT_EQ(a->terminalTimer(), nullptr);
    EXPECT_EQ(a->batteryTimer(), nullptr);
    EXPECT_FALSE(a->window()->isVisible());
    for (IslandController* live : IslandController::liveControllers())
        EXPECT_NE(live, a.get());
}

TEST_F(Mount, TheFallbackTicksAboutFourTimesInAStalledSecond)
{
    auto a = make();
    a->start();
    // The driver's last frame had a target; each fallback frame after it has none.
    a->driverFired(99);
    ASSERT_EQ(a->inspect().frame().frameTarget, 99);
    int ticks = 0;
    double last = a->inspect().frame().lastTickTime;
    // The driver has stalled: only the fallback fires, every quarter second.
    for (int i = 0; i < 4; ++i) {
        media->advance(0.25);
        a->displayTimerFired();
        if (a->inspect().frame().lastTickTime != last) {
            ++ticks;
            EXPECT_EQ(a->inspect().frame().frameTarget, 0);
        }
        last = a->inspect().frame().lastTickTime;
    }
    EXPECT_EQ(ticks, 4);
    a->stopDrawing();
}

TEST_F(Mount, PromoFrameRates)
{
    EXPECT_EQ(IslandController::promoFrameRate(std::string("24")), 24);
    EXPECT_EQ(IslandController::promoFrameRate(std::string("x")), 30);
    EXPECT_EQ(IslandController::promoFrameRate(std::string("")), 30);
    EXPECT_EQ(IslandController::promoFrameRate(std::string("-5")), 30);
    EXPECT_EQ(IslandController::promoFrameRate(std::nullopt), 30);
}

TEST_F(Mount, AdoptingTheSameNotchChangesNothingAndLogsNothing)
{
    NotchScreen notch = sized(1512, 982);
    auto a = make(notch);
    // The panel may reach the screen's height less 64: 918 points.
    changeBehavior(*a, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
    a->adopt(notch);
    a->window()->setGeometry(QRect(0, 0, 1512, 918));
    a->adopt(notch);
    EXPECT_EQ(adoptLines(), 0);
}

TEST_F(Mount, AMovedScreenIsAdoptedOnceWithItsLine)
{
    NotchScreen notch = sized(1512, 982);
    auto a = make(notch);
    // The panel may reach the screen's height less 64: 918 points here, 1016 on the moved screen.
    changeBehavior(*a, [](IslandBehavior& b) { b.maxHeightRatio = 1; });
    a->window()->setGeometry(QRect(0, 0, 1512, 918));
    trace->steps.clear();

    NotchScreen moved = sized(1920, 1080, 1512, QStringLiteral("eDP-1"));
    a->adopt(moved);
    a->adopt(moved);
    EXPECT_EQ(adoptLines(), 1);
    EXPECT_EQ(a->window()->geometry(), QRect(1512, 0, 1920, 1016));
    // The open frame snapped to the hole: a fresh layout, and the geometry published.
    EXPECT_EQ(trace->steps, (std::vector<std::string> { "refreshLayout", "publishGeometry" }));
    std::string expected = "notch adopt virtual=1 1512.0x982.0 -> 1920.0x1080.0 holeScreen=2379.0,186.0 "
                           "safeTop=24.0 holeView=867.0,186.0x24.0 win=1920.0x1016.0";
    EXPECT_EQ(logLines().back(), expected);
}

TEST_F(Mount, TheOffsetIsKeptOnItsScreen)
{
    struct Case {
        const char* name;
        double width;
        double stored;
        double expected;
    };
    for (Case c : { Case { "fits on 1000", 1000, 300, 300 }, Case { "limit 190 on 600", 600, 300, 190 },
             Case { "left side too", 600, -300, -190 }, Case { "narrower than the island", 150, 40, 0 } }) {
        defaults.setNumber("island.horizontalOffset.HDMI-A-1", c.stored);
        auto a = make(sized(1512, 982));
        a->adopt(sized(c.width, 800, 0, QStringLiteral("HDMI-A-1")));
        EXPECT_EQ(a->input().horizontalOffset(), c.expected) << c.name;
        EXPECT_EQ(a->input().horizontalReturn().to, c.expected) << c.name;
        EXPECT_EQ(a->input().horizontalReturn().from, c.expected) << c.name;
    }
}

TEST_F(Mount, AStoredOffsetThatIsNoNumberCountsAsZero)
{
    defaults.setString("island.horizontalOffset.HDMI-A-1", "far left");
    auto a = make(sized(1512, 982));
    a->input().placeAt(*a, 50);
    a->adopt(sized(1000, 800, 0, QStringLiteral("HDMI-A-1")));
    EXPECT_EQ(a->input().horizontalOffset(), 0);
}

// The session area sizes the page from its window; the island hands it each screen it moves to.
TEST_F(Mount, AnotherScreenRefitsTheDetailPage)
{
    for (const SizeF size : { SizeF { 1512, 982 }, SizeF { 1000, 800 }, SizeF { 500, 400 } }) {
        auto a = make(sized(1512, 982));
        trace->fitted.clear();
        a->adopt(sized(size.width, size.height, 0, QStringLiteral("DP-1")));
        EXPECT_EQ(trace->fitted, std::vector<SizeF> { size }) << size.width << "x" << size.height;
    }
}

TEST_F(Mount, TheHiddenKeyOrdersTheWindowOut)
{
    auto a = make();
    a->window()->orderFront();
    a->applySavedIslandVisibility();
    EXPECT_TRUE(a->window()->isVisible());
    defaults.setBool("tarnlight.island.hidden", true);
    a->applySavedIslandVisibility();
    EXPECT_FALSE(a->window()->isVisible());
}

}
