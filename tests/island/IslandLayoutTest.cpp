#include "island/IslandLayout.h"

#include "IslandFixture.h"
#include "island/IslandGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// A layout engine and neighbours that answer what the test sets and remember what they were asked.
class FakeLayoutSources final : public IslandLayoutSources {
public:
    LayoutResult result;
    std::optional<LayoutModel> lastModel;
    std::optional<LayoutEnv> lastEnv;
    std::optional<LayoutDrag> currentDrag;
    std::vector<BandItem> items;
    bool detail = false;
    ResolvedGrid grid;
    int applied = 0;

    LayoutResult compute(const LayoutModel& model, const LayoutEnv& env, const WidgetContext&) override
    {
        lastModel = model;
        lastEnv = env;
        return result;
    }
    ResolvedGrid resolve(const LayoutModel&, int, const WidgetContext&) override { return grid; }
    LayoutModel apply(const LayoutModel& model, WidgetKind kind, GridSpan, const LayoutDropTarget&, bool) override
    {
        ++applied;
        LayoutModel m = model;
        m.right.push_back(kind);
        return m;
    }
    std::optional<LayoutDrag> drag(IslandController&) override { return currentDrag; }
    std::vector<BandItem> bandItems(IslandController&) override { return items; }
    bool detailPageActive(IslandController&) override { return detail; }
};

// The 1512 × 982 screen of the geometry tests: panel 918 high, hole (654, 880, 204, 38).
class IslandLayoutTest : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<FakeLayoutSources> sources = std::make_shared<FakeLayoutSources>();
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(sources);
    std::unique_ptr<IslandController> c;

    void SetUp() override { make(); }

    void make(NotchScreen notch = screen(982))
    {
        IslandParts parts;
        parts.geometry = std::make_shared<IslandGeometry>();
        parts.layout = layout;
        c = island(parts, nullptr, notch);
        s().ctx.menuBar = 38;
    }

    IslandState& s() { return c->state(); }

    // An engine answer with one widget in each ear and one in the body.
    void threeWidgets(double width, double height)
    {
        s().model.left = { WidgetKind::usage };
        s().model.right = { WidgetKind::reset };
        s().model.body = { WidgetKind::clock };
        sources->result.width = width;
        sources->result.height = height;
        sources->result.placements = { { WidgetKind::usage, Placement::leftEar },
            { WidgetKind::reset, Placement::rightEar }, { WidgetKind::clock, Placement::body } };
        sources->result.frames = { { WidgetKind::usage, { 10, 0, 100, 38 } }, { WidgetKind::reset, { 500, 0, 90, 38 } },
            { WidgetKind::clock, { 22, 60, 184, 88 } } };
    }
};

TEST_F(IslandLayoutTest, EnvironmentFollowsPanelPreferencesAndState)
{
    LayoutEnv env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.holeWidth, 204);
    EXPECT_DOUBLE_EQ(env.holeLeft(640), 654 - 436);
    EXPECT_DOUBLE_EQ(env.maxWidth, 1492);
    EXPECT_EQ(env.collapsed, SizeF(332, 38));
    EXPECT_DOUBLE_EQ(env.maxHeight, 864);
    EXPECT_FALSE(env.dragWidth);
    EXPECT_DOUBLE_EQ(env.bandTop, 38 + 8 + 62 + 16);
    EXPECT_DOUBLE_EQ(env.bandWidth, 44);
    EXPECT_DOUBLE_EQ(env.minWidth, 0);

    s().behavior.maxWidth = 900;
    s().debugMaxWidth = 700;
    defaults.setString("island.widthMode", "fixed");
    sources->items = { { BandItem::Kind::widget, WidgetSize::small }, { BandItem::Kind::widget, WidgetSize::large },
        { BandItem::Kind::music }, { BandItem::Kind::widget, WidgetSize::wide } };
    env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.maxWidth, 700);
    EXPECT_DOUBLE_EQ(env.minWidth, 640);
    EXPECT_DOUBLE_EQ(env.bandWidth, 62 + 130 + 196 + 0 + 3 * 16 + 44);
    s().debugMaxWidth = 520;
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).minWidth, 520);

    sources->currentDrag = LayoutDrag {
        .kind = WidgetKind::clock, .started = true, .width = 184, .base = std::nullopt, .target = std::nullopt
    };
    EXPECT_FALSE(layout->layoutEnv(*c, false).dragWidth);
    EXPECT_EQ(layout->layoutEnv(*c, true).dragWidth, 184);

    // A card or the detail page takes the band away.
    s().approvalShown = ApprovalView {};
    env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.bandTop, 0);
    EXPECT_DOUBLE_EQ(env.bandWidth, 0);
    s().approvalShown.reset();
    sources->detail = true;
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).bandTop, 0);
}

TEST_F(IslandLayoutTest, AnApprovalCardGetsRoomEvenOnASmallScreen)
{
    make(screen(500));
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).maxHeight, 436);
    s().approvalShown = ApprovalView {};
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).maxHeight, 440);
}

TEST_F(IslandLayoutTest, FixedWidthCapsAt640AndStretchesTheEars)
{
    defaults.setString("island.widthMode", "fixed");
    threeWidgets(900, 300);
    LayoutResult r = layout->computeLayout(*c, s().model, false);
    EXPECT_DOUBLE_EQ(s().runtimeContentWidth, 900);
    EXPECT_DOUBLE_EQ(r.width, 640);
    // Card at 436: the hole runs from 218 to 422 inside it.
    EXPECT_DOUBLE_EQ(r.holeLeft, 218);
    EXPECT_DOUBLE_EQ(r.holeRight, 422);
    EXPECT_EQ(r.frames[WidgetKind::usage], RectF(8, 0, 218 - 6 - 8, 38));
    EXPECT_EQ(r.frames[WidgetKind::reset], RectF(428, 0, 640 - 8 - 428, 38));
    EXPECT_EQ(r.frames[WidgetKind::clock], RectF(22, 60, 184, 88));
    EXPECT_DOUBLE_EQ(r.height, 300);

    sources->result.width = 500;
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, s().model, false).width, 500);
    sources->result.width = 900;
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, s().model, true).width, 900);
    s().approvalShown = ApprovalView {};
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, s().model, false).width, 900);
    s().approvalShown.reset();
    defaults.setString("island.widthMode", "fitContent");
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, s().model, false).width, 900);
}

TEST_F(IslandLayoutTest, OnlyAStartedDragReflowsTheShownModel)
{
    threeWidgets(640, 300);
    sources->currentDrag = LayoutDrag {
        .kind = WidgetKind::clock, .started = false, .width = 184, .base = std::nullopt, .target = LayoutDropTarget {}
    };
    layout->refreshLayout(*c);
    EXPECT_EQ(sources->lastModel, s().model);
    EXPECT_EQ(sources->applied, 0);

    sources->currentDrag->started = true;
    layout->refreshLayout(*c);
    ASSERT_TRUE(sources->lastModel);
    EXPECT_TRUE(sources->lastModel->body.empty());
    EXPECT_EQ(sources->lastModel->right, (std::vector { WidgetKind::reset, WidgetKind::clock }));
    // The stored arrangement is never touched by the preview.
    EXPECT_EQ(s().model.body, std::vector { WidgetKind::clock });
}

TEST_F(IslandLayoutTest, OutsideTheEditorTheOpenFrameFollowsAtOnce)
{
    threeWidgets(640, 300);
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_TRUE(s().layoutReady);
    EXPECT_DOUBLE_EQ(s().animW, 640);
    EXPECT_DOUBLE_EQ(s().animX, 436);
    EXPECT_DOUBLE_EQ(s().animH, 300);

    sources->result.width = 400;
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_DOUBLE_EQ(s().animW, 400);
}

TEST_F(IslandLayoutTest, InTheEditorTheFrameGlidesWithTheChosenSpeed)
{
    threeWidgets(640, 300);
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    s().editing = true;
    s().wantsOpen = true;
    s().progress = 1;

    struct Case {
        ExpandSpeed speed;
        double response;
    } speeds[] = { { ExpandSpeed::verySlow, 0.8 }, { ExpandSpeed::slow, 0.62 }, { ExpandSpeed::medium, 0.42 },
        { ExpandSpeed::fast, 0.28 }, { ExpandSpeed::veryFast, 0.2 } };
    for (const Case& k : speeds) {
        s().behavior.speed = k.speed;
        s().animW = 540;
        s().wVel = 0;
        layout->stepLayout(*c, 0.01);
        double omega = 2 * std::numbers::pi / k.response;
        double u = omega * omega * 100 * 0.01;
        EXPECT_NEAR(s().wVel, u, 1e-9) << k.response;
        EXPECT_NEAR(s().animW, 540 + 0.01 * u, 1e-9) << k.response;
    }
    // Long steps count as 0.05 s.
    s().behavior.speed = ExpandSpeed::verySlow;
    s().animW = 540;
    s().wVel = 0;
    layout->stepLayout(*c, 1);
    double omega = 2 * std::numbers::pi / 0.8;
    EXPECT_NEAR(s().wVel, omega * omega * 100 * 0.05, 1e-9);
}

TEST_F(IslandLayoutTest, SpringsLandWithinFourTenthsAndEightPerSecond)
{
    threeWidgets(640, 300);
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    s().editing = true;
    s().wantsOpen = true;
    s().progress = 1;

    struct Case {
        double offset;
        double velocity;
        bool lands;
    } cases[] = {
        { 0.35, 0, true }, // a 0.3-point rule would keep it moving
        { 0.1, 7.9, true }, // moving away, but slower than 8
        { 0.1, 8.5, false }, { 0.6, 0, false }, { -0.1, 1000, true }, // crosses the target
    };
    for (const Case& k : cases) {
        s().animW = 640 + k.offset;
        s().wVel = k.velocity;
        layout->stepLayout(*c, 0.001);
        EXPECT_EQ(s().animW == 640 && s().wVel == 0, k.lands) << k.offset << " " << k.velocity;
    }
}

TEST_F(IslandLayoutTest, TheDetailPageSnapsTheWidgetFramesOnce)
{
    threeWidgets(640, 300);
    sources->detail = true;
    s().animH = 38;
    layout->refreshLayout(*c);
    EXPECT_TRUE(s().detailPageOn);
    EXPECT_DOUBLE_EQ(s().animH, 300);
    ASSERT_TRUE(s().anim.count(WidgetKind::clock));
    EXPECT_EQ(s().anim[WidgetKind::clock].current(), RectF(22 - 320, 60, 184, 88));

    sources->result.frames[WidgetKind::clock] = { 100, 60, 184, 88 };
    layout->refreshLayout(*c);
    EXPECT_EQ(s().anim[WidgetKind::clock].current(), RectF(22 - 320, 60, 184, 88));

    sources->detail = false;
    layout->refreshLayout(*c);
    EXPECT_FALSE(s().detailPageOn);
    EXPECT_EQ(s().anim[WidgetKind::clock].current(), RectF(100 - 320, 60, 184, 88));
}

TEST_F(IslandLayoutTest, RefreshKeepsScrollPositionsInsideTheNewContent)
{
    threeWidgets(640, 300);
    sources->result.terminals = TerminalsPlace { .bars = {},
        .maxScroll = 40,
        .approval = ApprovalPlace { .rect = {}, .maxDiffScroll = 10 },
        .detail = std::nullopt };
    s().termScroll = 100;
    s().approvalScroll = 5;
    s().detailScroll = 70;
    layout->refreshLayout(*c);
    EXPECT_DOUBLE_EQ(s().termScroll, 40);
    EXPECT_DOUBLE_EQ(s().approvalScroll, 5);
    EXPECT_DOUBLE_EQ(s().detailScroll, 70);
}

TEST_F(IslandLayoutTest, PinningSqueezesOutEmptyRows)
{
    LayoutModel model;
    model.body = { WidgetKind::clock, WidgetKind::battery, WidgetKind::terminals };
    model.sizes[WidgetKind::terminals] = WidgetSize::wide;
    model.legacyRowStarts = { WidgetKind::battery };
    sources->grid.positions
        = { { WidgetKind::clock, 0, 0 }, { WidgetKind::battery, 2, 6 }, { WidgetKind::terminals, 0, 8 } };
    sources->grid.terminalsRow = 8;
    LayoutModel pinned = layout->pinned(*c, model);
    EXPECT_EQ(pinned.cells[WidgetKind::clock], (GridPos { 0, 0 }));
    EXPECT_EQ(pinned.cells[WidgetKind::battery], (GridPos { 2, 2 }));
    // Rows 2 to 5 and 8 on are empty: the strip moves up by four.
    EXPECT_EQ(pinned.cells[WidgetKind::terminals], (GridPos { 0, 4 }));
    EXPECT_TRUE(pinned.legacyRowStarts.empty());
    EXPECT_EQ(pinned.body, model.body);
}

TEST_F(IslandLayoutTest, NewRowBandOnlyWhileADragOpensARow)
{
    threeWidgets(640, 300);
    sources->result.bodyTop = 50;
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    s().progress = 1;
    EXPECT_FALSE(layout->insertRowBandView(*c));
    sources->currentDrag = LayoutDrag { .kind = WidgetKind::clock,
        .started = true,
        .width = 184,
        .base = std::nullopt,
        .target = LayoutDropTarget { .placement = Placement::body, .pos = { 0, 2 }, .index = 0, .insertRow = true } };
    std::optional<RectF> band = layout->insertRowBandView(*c);
    ASSERT_TRUE(band);
    // Island (436, 618, 640, 300); row 2 starts 96 + 50 below its top; a 2-row widget makes a 88-point band.
    EXPECT_EQ(*band, RectF(452, 918 - 146 - 88 - 6, 608, 100));
}

TEST_F(IslandLayoutTest, SnappingToTheHoleJumpsFrameAndWidgets)
{
    threeWidgets(640, 300);
    s().animX = 5;
    s().animW = 50;
    s().xVel = 30;
    IslandGeometry& geometry = static_cast<IslandGeometry&>(*c->parts().geometry);
    geometry.snapCardToHole(*c);
    EXPECT_TRUE(s().layoutReady);
    EXPECT_DOUBLE_EQ(s().animX, 436);
    EXPECT_DOUBLE_EQ(s().animW, 640);
    EXPECT_DOUBLE_EQ(s().animH, 300);
    EXPECT_DOUBLE_EQ(s().xVel, 0);
    EXPECT_EQ(s().anim[WidgetKind::usage].current(), RectF(10 - 320, 0, 100, 38));
    EXPECT_FALSE(s().lastPaintKey);
}

TEST_F(IslandLayoutTest, EngineNonsenseKeepsTheOpenFrameFinite)
{
    threeWidgets(std::nan(""), -50);
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_TRUE(std::isfinite(s().animX));
    EXPECT_GE(s().animW, 40);
    EXPECT_GE(s().animH, 38);
}

}
