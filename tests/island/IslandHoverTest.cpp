#include "IslandFixture.h"
#include "MotionFakes.h"
#include "island/IslandLayout.h"
#include "island/IslandGeometry.h"
#include "island/PagelessSources.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

class IslandHoverTest : public ::testing::Test {
protected:
    IslandFixture fx;
    std::shared_ptr<FakeNeighbours> n = std::make_shared<FakeNeighbours>();
    std::shared_ptr<FakeMotionSources> sources = std::make_shared<FakeMotionSources>();
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(sources);
    std::unique_ptr<IslandController> island = fx.island(motionParts(fx.env(), n, motion));
    OpenState& open = island->open();

    void SetUp() override { changeBehavior(*island, [&](IslandBehavior& b) { b.hoverExpand = true; }); }

    // Runs the hover step every millisecond from `from` to `to` (island time) with the pointer in or
    // out, giving the first time wantsOpen changed.
    std::optional<double> runUntilChange(double from, double to, bool inside)
    {
        bool was = open.wantsOpen();
        for (int i = 0; from + i * 0.001 <= to + 1e-9; ++i) {
            double t = from + i * 0.001;
            motion->updateHover(*island, inside, t);
            if (open.wantsOpen() != was)
                return t;
        }
        return std::nullopt;
    }
};

TEST_F(IslandHoverTest, OpensAfterTheDelayWithAFloorOfFiftyMilliseconds)
{
    struct Case {
        const char* name;
        double delay;
        double opensAt;
    };
    const Case cases[] = {
        { "tinyDelayWaitsFiftyMilliseconds", 0.02, 0.05 },
        { "ordinaryDelay", 0.4, 0.4 },
        { "notANumberWaitsTheDefault", std::nan(""), 0.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open.requestClose(CloseReason::scripted, 100);
        changeBehavior(*island, [&](IslandBehavior& b) { b.hoverDelay = c.delay; });
        std::optional<double> opened = runUntilChange(100, 101, true);
        ASSERT_TRUE(opened);
        EXPECT_NEAR(*opened - 100, c.opensAt, 0.0021);
        EXPECT_EQ(open.openIntent().source, IslandOpenIntent::Source::hover);
        EXPECT_FALSE(open.insideSince());
    }
}

TEST_F(IslandHoverTest, WithoutHoverExpansionOnlyTheTimerRuns)
{
    changeBehavior(*island, [&](IslandBehavior& b) { b.hoverExpand = false; });
    EXPECT_FALSE(runUntilChange(100, 102, true));
    EXPECT_EQ(open.insideSince(), 100);
}

TEST_F(IslandHoverTest, LeavingForLessThanATenthKeepsItOpen)
{
    open.requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::hover }, 200);
    open.snapTo(1);
    motion->updateHover(*island, false, 200);
    motion->updateHover(*island, false, 200.09);
    motion->updateHover(*island, true, 200.095);
    EXPECT_TRUE(open.wantsOpen());
    EXPECT_FALSE(open.outsideSince()) << "coming back forgets the leaving";
    motion->updateHover(*island, false, 201);
    motion->updateHover(*island, false, 201.09);
    EXPECT_TRUE(open.wantsOpen());
    EXPECT_EQ(n->count("forgetAnswer"), 0);
    motion->updateHover(*island, false, 201.11);
    EXPECT_FALSE(open.wantsOpen());
    EXPECT_EQ(open.openIntent().source, IslandOpenIntent::Source::none);
    EXPECT_EQ(n->count("forgetAnswer"), 1) << "the island closed as the pointer left: the answer shown is done with";
}

TEST_F(IslandHoverTest, AClosedIslandAtRestKeepsNoLeavingTime)
{
    motion->updateHover(*island, false, 10);
    EXPECT_FALSE(open.outsideSince());
    // Still closing: the leaving counts.
    open.snapTo(0.3);
    motion->updateHover(*island, false, 10);
    EXPECT_EQ(open.outsideSince(), 10);
}

TEST_F(IslandHoverTest, AnExplicitCloseSuppressesHoverUntilThePointerLeaves)
{
    open.requestClose(CloseReason::user, 100);
    changeBehavior(*island, [&](IslandBehavior& b) { b.hoverDelay = 0.05; });
    EXPECT_FALSE(runUntilChange(100, 105, true));
    EXPECT_TRUE(open.openIntent().suppressHoverUntilExit);
    EXPECT_FALSE(open.insideSince());
    motion->updateHover(*island, false, 105.01);
    EXPECT_FALSE(open.openIntent().suppressHoverUntilExit);
    std::optional<double> opened = runUntilChange(106, 107, true);
    ASSERT_TRUE(opened);
    EXPECT_NEAR(*opened, 106.05, 0.0021);
}

TEST_F(IslandHoverTest, NothingChangesDuringASidewaysDrag)
{
    motion->updateHover(*island, true, 1);
    ASSERT_TRUE(open.insideSince());
    fx.defaults.setBool("island.horizontalDrag", true);
    ASSERT_TRUE(island->input().beginHorizontalDrag(*island, { 700, 1030 }));
    EXPECT_FALSE(runUntilChange(100, 101, true));
    EXPECT_FALSE(open.insideSince());
    open.requestOpen(open.openIntent(), 102);
    open.snapTo(1);
    EXPECT_FALSE(runUntilChange(102, 103, false));
    EXPECT_FALSE(open.outsideSince());
}

TEST_F(IslandHoverTest, AClickIntentSurvivesHoveringAgain)
{
    // Clicked open once, then closed by a script: the click stays the reason.
    open.requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::click }, 99);
    open.requestClose(CloseReason::scripted, 99);
    changeBehavior(*island, [&](IslandBehavior& b) { b.hoverDelay = 0.05; });
    ASSERT_TRUE(runUntilChange(100, 101, true));
    EXPECT_EQ(open.openIntent().source, IslandOpenIntent::Source::click);
}

TEST_F(IslandHoverTest, AClickOpenedIslandHoldsOpenOnlyInClickCloseMode)
{
    open.requestOpen(IslandOpenIntent { .source = IslandOpenIntent::Source::click }, 100);
    open.snapTo(1);
    fx.defaults.setString("island.closeMode", "click");
    EXPECT_FALSE(runUntilChange(100, 101, false));
    fx.defaults.setString("island.closeMode", "leave");
    std::optional<double> closed = runUntilChange(102, 103, false);
    ASSERT_TRUE(closed);
    EXPECT_NEAR(*closed, 102.1, 0.0021);
}

class HoverTargetTest : public IslandHoverTest {
protected:
    // The island at (556, 753, 400, 300): top centre at (756, 1053).
    void SetUp() override
    {
        IslandHoverTest::SetUp();
        openShapeAt(*island, { 556, 753, 400, 300 });
        testsupport::modelEdit(*island)->left = { WidgetKind::clock };
        testsupport::modelEdit(*island)->body = { WidgetKind::usage, WidgetKind::terminals };
        testsupport::resultEdit(*island)->placements = { { WidgetKind::clock, Placement::leftEar }, { WidgetKind::usage, Placement::body },
            { WidgetKind::terminals, Placement::body } };
        // Ear at view (606, 1015, 40, 30); body widget at view (706, 853, 100, 60).
        (*testsupport::framesEdit(*island))[WidgetKind::clock] = rect(-150, 8, 40, 30);
        (*testsupport::framesEdit(*island))[WidgetKind::usage] = rect(-50, 140, 100, 60);
        (*testsupport::framesEdit(*island))[WidgetKind::terminals] = rect(-180, 220, 360, 70);
    }
    static DampedRect rect(double x, double y, double w, double h)
    {
        return DampedRect { { x, 0 }, { y, 0 }, { w, 0 }, { h, 0 } };
    }
    // The highlight gone: it fades out as over a pointer that left, and the fade runs its course.
    void clearHover()
    {
        island->input().followHover(*island, std::nullopt, {});
        fx.uptime += 1;
        island->input().followHover(*island, std::nullopt, {});
        ASSERT_FALSE(island->input().hover());
    }
    void withRows()
    {
        TerminalsPlace place;
        place.bars = { BarPlace { 7, { 0, 0, 360, 30 }, false }, BarPlace { 9, { 0, 30, 360, 30 }, true } };
        testsupport::resultEdit(*island)->terminals = place;
        // The island 400 high, (556, 653) to (956, 1053), so the rows lie on it; the terminals widget's top
        // left at view (576, 763).
        openShapeAt(*island, { 556, 653, 400, 400 });
        placeCanvas(*island, WidgetKind::terminals, 576, 763, { 360, 70 });
    }
};

TEST_F(HoverTargetTest, BodyWidgetsHighlightTheirFrameWithAtMostEighteenRadius)
{
    motion->stepIslandHover(*island, { 710, 900 });
    ASSERT_TRUE(island->input().hover());
    EXPECT_EQ(island->input().hover()->key(), QStringLiteral("w.usage"));
    EXPECT_EQ(island->input().hover()->rect, (RectF { 706, 853, 100, 60 }));
    EXPECT_EQ(island->input().hover()->radius, 18);
    (*testsupport::framesEdit(*island))[WidgetKind::usage] = rect(-50, 140, 100, 20);
    motion->stepIslandHover(*island, { 710, 900 });
    EXPECT_EQ(island->input().hover()->radius, 10);
}

TEST_F(HoverTargetTest, EarWidgetsHitSixByFourOutsideAndHighlightEightByFive)
{
    struct Case {
        const char* name;
        PointF point;
        bool hits;
    };
    const Case cases[] = {
        { "fivePointsLeft", { 601, 1030 }, true },
        { "sixPointsRightIsOutside", { 652, 1030 }, false },
        { "justInsideRight", { 651.9, 1030 }, true },
        { "fourBelow", { 620, 1011 }, true },
        { "fiveBelowIsOutside", { 620, 1010.9 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHover();
        motion->stepIslandHover(*island, c.point);
        bool hit = island->input().hover() && island->input().hover()->key() == QStringLiteral("w.clock");
        EXPECT_EQ(hit, c.hits);
        if (hit) {
            EXPECT_EQ(island->input().hover()->rect, (RectF { 598, 1010, 56, 40 }));
            EXPECT_EQ(island->input().hover()->radius, 12);
        }
    }
}

TEST_F(HoverTargetTest, RowsComeBeforeWidgetsAndHiddenRowsNever)
{
    withRows();
    // Row 9 maps to view (576, 703, 360, 30): inside the terminals widget, never its own highlight.
    motion->stepIslandHover(*island, { 600, 710 });
    ASSERT_TRUE(island->input().hover());
    EXPECT_EQ(island->input().hover()->key(), QStringLiteral("r.9"));
    EXPECT_EQ(island->input().hover()->rect, (RectF { 576, 703, 360, 30 }));
    EXPECT_EQ(island->input().hover()->radius, 8);
    // Row 7 is not visible.
    clearHover();
    motion->stepIslandHover(*island, { 600, 745 });
    EXPECT_FALSE(island->input().hover());
}

// Regression: the rows stay laid out under a session's detail page, so a pointer on the page lit a row's box
// over the page, and the row that opened the page left its highlight fading where the row had been.
TEST_F(HoverTargetTest, NoRowIsLitUnderTheDetailPage)
{
    withRows();
    motion->stepIslandHover(*island, { 600, 710 });
    ASSERT_TRUE(island->input().hover());
    ASSERT_EQ(island->input().hover()->key(), QStringLiteral("r.9"));

    // The click on row 9 opens its page: its highlight goes at once instead of fading over the page.
    DetailPlace page;
    page.id = 9;
    testsupport::resultEdit(*island)->terminals->detail = page;
    fx.uptime += 0.02;
    motion->stepIslandHover(*island, { 600, 710 });
    EXPECT_FALSE(island->input().hover()) << "the opening row's highlight stays on the page";
    EXPECT_LT(island->input().hoverFade().value(fx.uptime), 0.01);

    // On the page, over where row 9 lies hidden: nothing. A widget beside the page still lights up.
    fx.uptime += 0.5;
    motion->stepIslandHover(*island, { 600, 710 });
    EXPECT_FALSE(island->input().hover()) << "a hidden row is lit on the page";
    motion->stepIslandHover(*island, { 610, 1030 });
    ASSERT_TRUE(island->input().hover());
    EXPECT_EQ(island->input().hover()->key(), QStringLiteral("w.clock"));

    // Leaving a widget on the page still fades as anywhere.
    fx.uptime += 0.3;
    motion->stepIslandHover(*island, { 10, 10 });
    ASSERT_TRUE(island->input().hover());
    EXPECT_EQ(island->input().hoverFade().to, 0);
    EXPECT_EQ(island->input().hoverFade().duration, 0.25);
}

TEST_F(HoverTargetTest, TweenRunsInAndOutAndANewTargetStartsFromZero)
{
    const double t0 = fx.uptime;
    motion->stepIslandHover(*island, { 710, 900 });
    EXPECT_EQ(island->input().hoverFade().from, 0);
    EXPECT_EQ(island->input().hoverFade().to, 1);
    EXPECT_EQ(island->input().hoverFade().duration, 0.18);
    EXPECT_EQ(island->input().hoverFade().start, t0);

    // Within the same widget while it moves: the tween goes on and the rectangle follows.
    fx.uptime += 0.1;
    (*testsupport::framesEdit(*island))[WidgetKind::usage] = rect(-48, 140, 100, 60);
    motion->stepIslandHover(*island, { 712, 900 });
    EXPECT_EQ(island->input().hoverFade().start, t0);
    EXPECT_EQ(island->input().hover()->rect.x, 708);
    EXPECT_EQ(island->input().hoverPoint(), (PointF { 712, 900 }));

    // Onto another widget, mid-tween: from 0 again.
    motion->stepIslandHover(*island, { 610, 1030 });
    EXPECT_EQ(island->input().hover()->key(), QStringLiteral("w.clock"));
    EXPECT_EQ(island->input().hoverFade().from, 0);
    EXPECT_EQ(island->input().hoverFade().start, fx.uptime);

    // Off every target: kept while it fades over 0.25 s, then gone.
    fx.uptime += 0.05;
    motion->stepIslandHover(*island, { 10, 10 });
    EXPECT_TRUE(island->input().hover());
    EXPECT_EQ(island->input().hoverFade().to, 0);
    EXPECT_EQ(island->input().hoverFade().duration, 0.25);
    fx.uptime += 0.24;
    motion->stepIslandHover(*island, { 10, 10 });
    EXPECT_TRUE(island->input().hover());
    fx.uptime += 0.02;
    motion->stepIslandHover(*island, { 10, 10 });
    EXPECT_FALSE(island->input().hover());
}

TEST_F(HoverTargetTest, NoCandidateWhileEditingWithAnApprovalOrNotOpen)
{
    struct Case {
        const char* name;
        void (*spoil)(OpenState&);
        // The edit mode and a widget drag come through the editor's verbs.
        void (*edit)(LayoutEditor&) = nullptr;
        // The context menu comes through the input's.
        bool menu = false;
        // A request waits for an answer, which the session area says.
        bool approval = false;
    };
    const Case cases[] = {
        { "editing", nullptr, enterEditMode },
        { "dragging", nullptr, pressAPaletteTile },
        { "approvalCard", nullptr, nullptr, false, true },
        { "notOpenEnough", [](OpenState& open) { open.snapTo(0.95); } },
        // Regression: the highlight followed the pointer under the open context menu and showed through it.
        { "contextMenuOpen", nullptr, nullptr, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spoil)
            c.spoil(open);
        if (c.edit)
            c.edit(island->editor());
        if (c.approval)
            n->request = ApprovalRequest {};
        island->input().noteMenuShown(*island, c.menu);
        motion->stepIslandHover(*island, { 710, 900 });
        EXPECT_FALSE(island->input().hover());
        island->editor().endEdit(QStringLiteral("test"));
        island->input().noteMenuShown(*island, false);
        n->request.reset();
        open.snapTo(1);
    }
    // A shorter island, 100 high: the widget hangs below it.
    island->motion().jumpShape(*island, { 556, 953, 400, 100 });
    motion->stepIslandHover(*island, { 710, 900 });
    EXPECT_FALSE(island->input().hover()) << "outside the island's shape";
}

TEST_F(HoverTargetTest, TheGeometrySwellsTheHoveredWidget)
{
    motion->stepIslandHover(*island, { 710, 900 });
    EXPECT_EQ(PagelessGeometrySources().hoveredWidget(*island), WidgetKind::usage);
}

} // namespace
