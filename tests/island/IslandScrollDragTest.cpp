#include "foundation/ReduceMotion.h"
#include "island/InputFakes.h"
#include "island/IslandFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class IslandScrollTest : public ::testing::Test, public IslandFixture {
public:
    void SetUp() override
    {
        // A band of one clock module, 162 points wide: the rows' content width decides alone.
        Band::useDefaults(&defaults);
        Band::setItems({ { BandItem::Kind::clock } });
        c = island(fakes.parts(env()));
        // The island at (456, 653, 600, 400), where the wheel turns.
        openShapeAt(*c, { 456, 653, 600, 400 });
    }
    void TearDown() override
    {
        ReduceMotion::setForced(std::nullopt);
        Band::useDefaults(nullptr);
    }
    void fixedWidthOverflowingBy(double overflow)
    {
        defaults.setString("island.widthMode", "fixed");
        // The width limit of a 1512 point panel is 640.
        c->input().noteContentWidth(*c, 640 + overflow);
    }
    void scroll(ScrollInput e, PointF at = { 700, 900 }) { fakes.input->scrollWheel(*c, e, at); }

    InputParts fakes;
    std::unique_ptr<IslandController> c;
};

TEST_F(IslandScrollTest, FitContentScrollsTheContentUnderThePointer)
{
    scroll({ .dx = -30, .dy = 2, .precise = true });
    scroll({ .dx = 0, .dy = 1, .precise = false });
    ASSERT_EQ(fakes.sessions->scrolls.size(), 2u);
    EXPECT_EQ(fakes.sessions->scrolls[0].second, 2) << "a sideways swipe keeps only its vertical delta";
    EXPECT_EQ(fakes.sessions->scrolls[1].second, 12) << "one line of a wheel is 12 points";
    EXPECT_EQ(fakes.band->scroll(), 0);
    EXPECT_EQ(c->open().interactionUntil(), uptime + 0.5);
}

TEST_F(IslandScrollTest, AnOverflowingBandScrollsSidewaysWithARubberBand)
{
    fixedWidthOverflowingBy(100);
    scroll({ .dx = -30, .dy = 2, .precise = true, .phase = ScrollInput::changed });
    EXPECT_EQ(fakes.band->scroll(), 30);
    EXPECT_FALSE(fakes.band->scrollReturning());

    // 70 points of pull beyond the end give 35.
    fakes.band->restScroll(*c, 100);
    scroll({ .dx = -70, .dy = 0, .precise = true, .phase = ScrollInput::changed });
    EXPECT_DOUBLE_EQ(fakes.band->scroll(), 135);
    // Momentum keeps scrolling; the end of the gesture starts the return.
    scroll({ .dx = -1, .dy = 0, .precise = true, .momentumPhase = ScrollInput::changed });
    EXPECT_FALSE(fakes.band->scrollReturning());
    scroll({ .dx = -1, .dy = 0, .precise = true, .momentumPhase = ScrollInput::ended });
    EXPECT_TRUE(fakes.band->scrollReturning());
    EXPECT_EQ(fakes.band->scrollReturn().to, 100);
    EXPECT_EQ(fakes.band->scrollReturn().duration, 0.22);
    EXPECT_TRUE(fakes.sessions->scrolls.empty());
}

TEST_F(IslandScrollTest, AWheelMouseEndsItsGestureAtEveryClickAndReducedMotionReturnsAtOnce)
{
    fixedWidthOverflowingBy(100);
    ReduceMotion::setForced(true);
    fakes.band->restScroll(*c, 100);
    scroll({ .dx = -70, .dy = 0, .precise = true });
    EXPECT_TRUE(fakes.band->scrollReturning());
    EXPECT_EQ(fakes.band->scrollReturn().to, 100);
    EXPECT_EQ(fakes.band->scrollReturn().duration, 0);
}

TEST_F(IslandScrollTest, ShiftTurnsTheWheelSideways)
{
    fixedWidthOverflowingBy(100);
    scroll({ .dx = 0, .dy = -1, .precise = false, .shift = true });
    EXPECT_EQ(fakes.band->scroll(), 12);
    scroll({ .dx = 0, .dy = -1, .precise = false });
    EXPECT_EQ(fakes.band->scroll(), 12);
    ASSERT_EQ(fakes.sessions->scrolls.size(), 1u) << "without Shift the wheel scrolls the rows";
    EXPECT_EQ(fakes.sessions->scrolls[0].second, -12);
}

TEST_F(IslandScrollTest, ABandThatFitsScrollsTheRows)
{
    defaults.setString("island.widthMode", "fixed");
    c->input().noteContentWidth(*c, 300);
    scroll({ .dx = -30, .dy = 2, .precise = true });
    EXPECT_EQ(fakes.sessions->scrolls.size(), 1u);
    EXPECT_EQ(fakes.band->scroll(), 0);
}

TEST_F(IslandScrollTest, TheWidthLimitFollowsMaxWidth)
{
    EXPECT_EQ(fakes.input->bandWidthLimit(*c), 640);
    // Stored values read at least 520; the record itself can say less.
    changeBehavior(*c, [](IslandBehavior& b) { b.maxWidth = 500; });
    EXPECT_EQ(fakes.input->bandWidthLimit(*c), 500);
    Band::setItems({ BandItem { .kind = BandItem::Kind::music }, BandItem { .kind = BandItem::Kind::clock } });
    EXPECT_EQ(fakes.input->bandContentWidth(*c), 196 + 118 + 16 + 44);
}

TEST_F(IslandScrollTest, BadScrollsDoNothing)
{
    double nan = std::numeric_limits<double>::quiet_NaN();
    scroll({ .dx = nan, .dy = 2, .precise = true });
    scroll({ .dx = 0, .dy = std::numeric_limits<double>::infinity(), .precise = true });
    scroll({ .dx = 0, .dy = 2, .precise = true }, { 10, 10 });
    EXPECT_TRUE(fakes.sessions->scrolls.empty());
    EXPECT_EQ(c->open().interactionUntil(), 0);
}

class IslandDragTest : public IslandScrollTest {
public:
    void SetUp() override
    {
        defaults.setBool("island.horizontalDrag", true);
        // A 200 point closed island on a 1512 point panel.
        c = island(fakes.parts(env()));
    }
};

TEST_F(IslandDragTest, TheIslandFollowsWithARubberBandReturnsAndIsStoredPerDisplay)
{
    EXPECT_EQ(fakes.input->horizontalLimit(*c), 646);
    fakes.input->mouseDown(*c, { 756, 1030 });
    ASSERT_TRUE(fakes.input->horizontalDrag());
    EXPECT_FALSE(c->open().wantsOpen()) << "the click-open waits for the release";
    fakes.input->mouseDragged(*c, { 756 + 700, 1030 });
    EXPECT_NEAR(fakes.input->horizontalOffset(), 676.5, 0.1);
    EXPECT_TRUE(fakes.input->accepts(*c, { 5, 5 })) << "the drag takes the pointer anywhere";
    fakes.input->mouseUp(*c, { 756 + 700, 1030 });
    EXPECT_FALSE(fakes.input->horizontalDrag());
    EXPECT_EQ(fakes.input->horizontalReturn().to, 646);
    EXPECT_EQ(fakes.input->horizontalReturn().duration, 0.22);
    EXPECT_NEAR(fakes.input->horizontalReturn().value(uptime), 676.5, 0.1);
    EXPECT_EQ(defaults.number("island.horizontalOffset.eDP-1"), 646);
    EXPECT_FALSE(defaults.number("island.horizontalOffset.HDMI-1"));
    EXPECT_FALSE(c->open().wantsOpen());

    // A second display keeps its own offset.
    InputParts other;
    auto second = island(other.parts(env()), c.get(), screen(1117, 1512, QStringLiteral("HDMI-1")));
    other.input->mouseDown(*second, { 756, 1030 });
    other.input->mouseDragged(*second, { 656, 1030 });
    other.input->mouseUp(*second, { 656, 1030 });
    EXPECT_EQ(defaults.number("island.horizontalOffset.HDMI-1"), -100);
    EXPECT_EQ(defaults.number("island.horizontalOffset.eDP-1"), 646);
}

TEST_F(IslandDragTest, AReleaseWithinThreePointsOpensTheIsland)
{
    fakes.input->mouseDown(*c, { 756, 1030 });
    fakes.input->mouseUp(*c, { 758, 1030 });
    EXPECT_TRUE(c->open().wantsOpen());
    EXPECT_EQ(logLines().back(), "  click on closed island -> open");
}

TEST_F(IslandDragTest, WithTheFeatureOffTheIslandOpensOnThePress)
{
    defaults.setBool("island.horizontalDrag", false);
    fakes.input->mouseDown(*c, { 756, 1030 });
    EXPECT_FALSE(fakes.input->horizontalDrag());
    EXPECT_TRUE(c->open().wantsOpen());
}

TEST_F(IslandDragTest, TheOpenIslandDragsOnlyByItsTopStrip)
{
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    openShapeAt(*c, { 456, 653, 600, 400 });
    struct Case {
        const char* name;
        PointF at;
        bool editing;
        bool drags;
    };
    for (Case k : { Case { "5 points below the top", { 700, 1048 }, false, true },
             Case { "in the widget area", { 700, 800 }, false, false },
             Case { "never while editing", { 700, 1048 }, true, false } }) {
        SCOPED_TRACE(k.name);
        if (std::optional<HorizontalDrag> drag = fakes.input->horizontalDrag())
            fakes.input->finishHorizontalDrag(*c, drag->point);
        if (k.editing)
            enterEditMode(c->editor());
        else
            c->editor().endEdit(QStringLiteral("test"));
        EXPECT_EQ(fakes.input->beginHorizontalDrag(*c, k.at), k.drags);
    }
}

}
