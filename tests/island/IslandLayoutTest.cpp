/*
 * Tests the island's layout object against the real engine, with fakes in place of the drag, the
 * band, the detail page and the session area. Each fixture test builds a controller, usually
 * adopts a fixed arrangement, changes one input and then calls the layout. From there
 * computeLayout gives a result without storing it, refreshLayout stores one in the controller, and
 * stepLayout moves the open frame towards it, so a test of the frame refreshes before it steps.
 * The expected numbers rest on a grid of 48 points a row or column, with 8 of them the gap, and on
 * rectangles whose y grows upwards on the panel but downwards inside the island.
 */
#include "island/IslandLayout.h"

#include "IslandFixture.h"
#include "island/IslandGeometry.h"
#include "island/IslandPreferences.h"
#include "island/PagelessSources.h"
#include "support/NoSessionArea.h"
#include "support/WidgetAreaEdits.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// The layout's neighbours (drag, band, detail page, context), answering what the test sets and remembering what
// they were asked. The engine is the real one.
class FakeLayoutSources final : public IslandLayoutSources {
public:
    std::optional<DragState> currentDrag;
    std::vector<BandItem> items;
    // Stands for an active detail page by itself. What the page puts in the terminals area is set
    // apart from it in detailTerminals, so a test can have the page active with nothing placed.
    bool detail = false;
    std::optional<TerminalsPlace> detailTerminals;
    int applied = 0;
    int synced = 0;

    // Ignores the target and the width and puts the widget at the end of the right ear, a place no
    // real cell drop would give, so a test can tell that the preview came through here. It leaves
    // the widget's old cell alone.
    LayoutModel apply(
        const LayoutModel& model, WidgetKind kind, const std::optional<DropTarget>&, std::optional<int>) override
    {
        ++applied;
        LayoutModel m = model;
        m.right.push_back(kind);
        return m;
    }
    std::optional<DragState> drag(IslandController&) override { return currentDrag; }
    std::vector<BandItem> bandItems(IslandController&) override { return items; }
    bool detailPageActive(IslandController&) override { return detail; }
    LayoutResult applyDetailPage(IslandController&, const LayoutResult& layout, SizeF) override
    {
        LayoutResult r = layout;
        // Without a place set by the test the engine's terminals stay, so the page being active
        // changes only what the layout itself does about it.
        if (detailTerminals)
            r.terminals = detailTerminals;
        return r;
    }
    void syncDetailWindow(IslandController&) override { ++synced; }
    // The context the test gives: no frame's context is made for it.
    std::optional<WidgetContext> makeContext(IslandController&) override { return std::nullopt; }
};

// The session area's detail page as the layout reads and notes it.
class PageSessions final : public testsupport::NoSessionArea {
public:
    std::optional<SizeF> page;
    // The memory of whether the page was up at the last refresh. The layout reads it and writes it
    // back, which is how it tells the first refresh with the page from later ones.
    bool laidOut = false;
    double scroll = 0;

    std::optional<SizeF> detailPage() const override { return page; }
    bool detailLaidOut() const override { return laidOut; }
    void noteDetailLaidOut(IslandController&, bool on) override { laidOut = on; }
    // Only the upper bound is applied here: 70 with a maximum of 30 becomes 30, and 5 with a
    // maximum of 10 stays 5.
    void clampDetailScroll(IslandController&, double maxScroll) override { scroll = std::min(scroll, maxScroll); }
};

// The 1512 × 982 screen of the geometry tests: panel 918 high, hole (654, 880, 204, 38).
class IslandLayoutTest : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<FakeLayoutSources> sources = std::make_shared<FakeLayoutSources>();
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(sources);
    std::shared_ptr<PageSessions> sessions = std::make_shared<PageSessions>();
    // Declared last, so it is destroyed first, while the layout, the sources and the sessions it
    // works with still exist.
    std::unique_ptr<IslandController> c;

    void SetUp() override { make(); }

    // Can be called again for another screen, as the small-screen test does. The controller is new
    // each time, but the layout, sources and sessions are the same objects and keep what was set
    // on them.
    void make(NotchScreen notch = screen(982))
    {
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.layout = layout;
        parts.sessions = sessions;
        c = island(parts, nullptr, notch);
        testsupport::contextEdit(*c)->menuBar = 38;
    }

    const IslandMotion& motion() { return c->motion(); }
    // The open frame put at rest at `width`, its edge and height at their targets.
    void widthAtRest(double width)
    {
        // The frame takes its left edge from the target, not from its own width, so a width of 540
        // is not centred on the hole. That leaves the edge no way to go, and the width is the one
        // thing the spring moves.
        const RectF target = c->geometry().targetExpandedRect(*c);
        c->motion().jumpShape(*c, { target.minX(), target.minY(), width, target.height });
    }

    // One widget in each ear and the seven large widgets of the standard body, in the fixed width
    // mode: the engine makes it 804 wide, the island narrows it to 640. Body top 124 (the band's), so
    // the island is 124 + 8 rows − 8 + 18 = 518 high.
    // The width mode's write reaches the island's preferences, which lay the island out again at once.
    void openModel()
    {
        defaults.setString("island.widthMode", "fixed");
        LayoutModel model = LayoutModel::standard();
        model.left = { WidgetKind::usage };
        model.right = { WidgetKind::reset };
        // The usage widget now sits in the left ear, so it has to leave both the body and the
        // cells; otherwise it would be placed twice.
        model.body.erase(std::find(model.body.begin(), model.body.end(), WidgetKind::usage));
        model.cells.erase(WidgetKind::usage);
        c->layout().adoptModel(c->requests(), model);
    }
};

// Covers what the engine is told before it runs, first with default preferences and then with
// caps, the fixed width, a drag, a card and the detail page.
TEST_F(IslandLayoutTest, EnvironmentFollowsPanelPreferencesAndState)
{
    LayoutEnv env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.holeWidth, 204);
    // A 640-point card centred on the 1512-point screen starts at (1512 − 640) / 2 = 436, and the
    // hole starts at 654, so it lies 218 into the card.
    EXPECT_DOUBLE_EQ(env.holeLeft(640), 654 - 436);
    EXPECT_DOUBLE_EQ(env.maxWidth, 1492);
    EXPECT_EQ(env.collapsed, SizeF(332, 38));
    EXPECT_DOUBLE_EQ(env.maxHeight, 864);
    EXPECT_FALSE(env.dragWidth);
    // Adds up to 124, which is where the body starts in the other tests while the band shows.
    EXPECT_DOUBLE_EQ(env.bandTop, 38 + 8 + 62 + 16);
    EXPECT_DOUBLE_EQ(env.bandWidth, 44);
    EXPECT_DOUBLE_EQ(env.minWidth, 0);

    changeBehavior(*c, [&](IslandBehavior& b) { b.maxWidth = 900; });
    // The smaller of the two caps wins: 700 here, not the behaviour's 900.
    c->preferences().capWidth(*c, 700);
    defaults.setString("island.widthMode", "fixed");
    sources->items = { { BandItem::Kind::widget, WidgetSize::small }, { BandItem::Kind::widget, WidgetSize::large },
        { BandItem::Kind::music }, { BandItem::Kind::widget, WidgetSize::wide } };
    env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.maxWidth, 700);
    EXPECT_DOUBLE_EQ(env.minWidth, 640);
    // The small, large and wide items take 62, 130 and 196. The music item adds no width of its
    // own but still counts for a gap, so four items make three gaps of 16. With the 44 an empty
    // band also has, the sum is 480.
    EXPECT_DOUBLE_EQ(env.bandWidth, 62 + 130 + 196 + 0 + 3 * 16 + 44);
    c->preferences().capWidth(*c, 520);
    // The fixed width of 640 is a minimum, but it gives way to a cap below it, so the minimum
    // never ends up above the maximum here.
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).minWidth, 520);

    sources->currentDrag = DragState { .kind = WidgetKind::clock, .started = true, .width = 184 };
    // The same drag is reported only when the caller says the island is being edited; a started
    // drag alone is not enough.
    EXPECT_FALSE(layout->layoutEnv(*c, false).dragWidth);
    EXPECT_EQ(layout->layoutEnv(*c, true).dragWidth, 184);

    // A card or the detail page takes the band away.
    sessions->card = ApprovalView {};
    env = layout->layoutEnv(*c, false);
    EXPECT_DOUBLE_EQ(env.bandTop, 0);
    EXPECT_DOUBLE_EQ(env.bandWidth, 0);
    sessions->card.reset();
    sources->detail = true;
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).bandTop, 0);
}

// The second make gives a 500-point screen, where the ordinary limit of 436 is the height less 64.
// A card raises the limit to 440.
TEST_F(IslandLayoutTest, AnApprovalCardGetsRoomEvenOnASmallScreen)
{
    make(screen(500));
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).maxHeight, 436);
    sessions->card = ApprovalView {};
    EXPECT_DOUBLE_EQ(layout->layoutEnv(*c, false).maxHeight, 440);
}

TEST_F(IslandLayoutTest, FixedWidthCapsAt640AndStretchesTheEars)
{
    openModel();
    LayoutResult r = layout->computeLayout(*c, c->layout().model(), false);
    // The content width is what the engine made, noted before the fixed width narrows the result.
    // Sixteen columns give 16 × 48 − 8 + 2 × 22 = 804.
    EXPECT_DOUBLE_EQ(c->input().contentWidth(), 804);
    EXPECT_DOUBLE_EQ(r.width, 640);
    // Card at 436: the hole runs from 218 to 422 inside it.
    EXPECT_DOUBLE_EQ(r.holeLeft, 218);
    EXPECT_DOUBLE_EQ(r.holeRight, 422);
    // The ears are stretched between the card's edge and the hole, with 8 points kept at the edge
    // and 6 at the hole. Left: 8 to 212. Right: 428 to 632. Both come out 204 wide.
    EXPECT_EQ(r.frames[WidgetKind::usage], RectF(8, 0, 218 - 6 - 8, 38));
    EXPECT_EQ(r.frames[WidgetKind::reset], RectF(428, 0, 640 - 8 - 428, 38));
    // The body keeps the engine's frames.
    EXPECT_EQ(r.frames[WidgetKind::clock], RectF(22, 124 + 192, 184, 184));
    EXPECT_DOUBLE_EQ(r.height, 518);

    // Narrower content is widened to the fixed width; editing and an approval card keep the engine's.
    LayoutModel small;
    small.body = { WidgetKind::clock };
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, small, false).width, 640);
    // While editing, the result's width equals the content width, which shows that no narrowing
    // took place after the engine ran.
    r = layout->computeLayout(*c, c->layout().model(), true);
    EXPECT_DOUBLE_EQ(r.width, c->input().contentWidth());
    EXPECT_GT(r.width, 640);
    sessions->card = ApprovalView {};
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, c->layout().model(), false).width, 804);
    sessions->card.reset();
    defaults.setString("island.widthMode", "fitContent");
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, c->layout().model(), false).width, 804);
    EXPECT_DOUBLE_EQ(layout->computeLayout(*c, small, false).width, 360);
}

// A drag that has not started must leave the arrangement as it is, and a started one must change
// only the preview.
TEST_F(IslandLayoutTest, OnlyAStartedDragReflowsTheShownModel)
{
    openModel();
    sources->currentDrag
        = DragState { .kind = WidgetKind::clock, .started = false, .target = DropTarget::cell({ 0, 0 }), .width = 184 };
    // An empty answer means the stored model is the one to show; the fake was not even asked.
    EXPECT_FALSE(layout->displayModel(*c));
    EXPECT_EQ(sources->applied, 0);

    sources->currentDrag->started = true;
    std::optional<LayoutModel> shown = layout->displayModel(*c);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->right, (std::vector { WidgetKind::reset, WidgetKind::clock }));
    // The fake never removes the old cell, so this shows that the layout's own code takes the
    // dragged widget out of its place.
    EXPECT_FALSE(shown->cells.contains(WidgetKind::clock));
    layout->refreshLayout(*c);
    // The preview is what is laid out: the clock left the body, and the ear shows only its first kind.
    EXPECT_FALSE(c->layout().result().frames.count(WidgetKind::clock));
    EXPECT_EQ(c->layout().result().rightShown, std::vector { WidgetKind::reset });
    // The stored arrangement is never touched by the preview.
    EXPECT_EQ(c->layout().model().body.size(), 6u);
    EXPECT_TRUE(c->layout().model().cells.contains(WidgetKind::clock));
}

// One step of a sixtieth of a second is enough to reach the target exactly, both when the island
// first gets its frame and when the content later shrinks to 360.
TEST_F(IslandLayoutTest, OutsideTheEditorTheOpenFrameFollowsAtOnce)
{
    openModel();
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_TRUE(motion().shapeReady());
    EXPECT_DOUBLE_EQ(motion().shapeWidth(), 640);
    EXPECT_DOUBLE_EQ(motion().shapeX(), 436);
    EXPECT_DOUBLE_EQ(motion().shapeHeight(), 518);

    defaults.setString("island.widthMode", "fitContent");
    testsupport::modelEdit(*c)->body = { WidgetKind::clock };
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_DOUBLE_EQ(motion().shapeWidth(), 360);
}

// Checks one spring step against the formula for each speed setting, starting from rest.
TEST_F(IslandLayoutTest, InTheEditorTheFrameGlidesWithTheChosenSpeed)
{
    openModel();
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    enterEditMode(c->editor());
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->open().snapTo(1);
    // The edit mode's own layout is the frame's target.
    const double target = c->layout().result().width;

    struct Case {
        ExpandSpeed speed;
        double response;
    } speeds[] = { { ExpandSpeed::verySlow, 0.8 }, { ExpandSpeed::slow, 0.62 }, { ExpandSpeed::medium, 0.42 },
        { ExpandSpeed::fast, 0.28 }, { ExpandSpeed::veryFast, 0.2 } };
    for (const Case& k : speeds) {
        changeBehavior(*c, [&](IslandBehavior& b) { b.speed = k.speed; });
        widthAtRest(540);
        layout->stepLayout(*c, 0.01);
        double omega = 2 * std::numbers::pi / k.response;
        // From rest there is no velocity to damp, so the first step gains ω² × distance × time.
        // With a response of 0.8, ω² is about 61.7; a gap of 100 points would give 61.7 points a
        // second after 0.01 s. The width then moves by the new velocity, not the old one, about
        // 0.62 points.
        double u = omega * omega * (target - 540) * 0.01;
        // The edge and the height stand at their targets: all the speed is the width's.
        EXPECT_NEAR(motion().shapeSpeed(), std::abs(u), 1e-9) << k.response;
        EXPECT_NEAR(motion().shapeWidth(), 540 + 0.01 * u, 1e-9) << k.response;
    }
    // Long steps count as 0.05 s.
    changeBehavior(*c, [&](IslandBehavior& b) { b.speed = ExpandSpeed::verySlow; });
    widthAtRest(540);
    // With the same gap of 100 points, a full second would give a speed of about 6170 and throw
    // the width far past its target; counted as 0.05 s it gives about 308.
    layout->stepLayout(*c, 1);
    double omega = 2 * std::numbers::pi / 0.8;
    EXPECT_NEAR(motion().shapeSpeed(), std::abs(omega * omega * (target - 540) * 0.05), 1e-9);
}

// Landing sets the width to the target and the velocity to zero, hence the exact comparison. It
// needs both a distance within 0.4 and a speed within 8, or a step that crosses the target.
TEST(IslandSpring, LandsWithinFourTenthsAndEightPerSecond)
{
    // The open frame's width in the edit mode, springing at the medium speed.
    const double target = 640;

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
        double width = target + k.offset;
        double velocity = k.velocity;
        // In the last case one millisecond at about 1000 points a second carries the width almost
        // a point, from 0.1 below the target to well over 0.4 above it and still fast. It lands
        // because it crossed, not because it came near.
        IslandMotion::springStep(width, velocity, target, 0.42, 0.001);
        EXPECT_EQ(width == target && velocity == 0, k.lands) << k.offset << " " << k.velocity;
    }
}

// The widget frames jump when the page appears and again when it goes; refreshes in between leave
// them to be moved by later steps.
TEST_F(IslandLayoutTest, TheDetailPageSnapsTheWidgetFramesOnce)
{
    openModel();
    // Read after openModel, whose preference write already lays the island out and would otherwise
    // spoil the count at the end.
    const int synced = sources->synced;
    sources->detail = true;
    // A height of 38 is far from the page's layout, so the height check below can hold only if the
    // refresh itself moves the frame.
    c->motion().jumpShape(*c, { 0, 0, 640, 38 });
    layout->refreshLayout(*c);
    EXPECT_TRUE(sessions->laidOut);
    EXPECT_DOUBLE_EQ(motion().shapeHeight(), c->layout().result().height);
    // The page takes the band away (body top 10) and the fixed width does not apply.
    RectF clock = c->layout().result().frames.at(WidgetKind::clock);
    EXPECT_EQ(clock, RectF(22, 10 + 192, 184, 184));
    ASSERT_TRUE(c->layout().shownFrames().count(WidgetKind::clock));
    // Shown frames are measured from the island's middle: half of 804 is 402, so x is 22 − 402 =
    // −380. This lets widgets keep their place while the width changes around them.
    EXPECT_EQ(c->layout().shownFrames().at(WidgetKind::clock).current(), RectF(22 - 402, 202, 184, 184));

    testsupport::modelEdit(*c)->cells.set(WidgetKind::clock, { 16, 0 });
    layout->refreshLayout(*c);
    // The clock has a new cell, but the page was already noted as laid out and no step has run, so
    // the shown frame is still the old one.
    EXPECT_EQ(c->layout().shownFrames().at(WidgetKind::clock).current(), RectF(22 - 402, 202, 184, 184));

    sources->detail = false;
    layout->refreshLayout(*c);
    EXPECT_FALSE(sessions->laidOut);
    RectF moved = c->layout().result().frames.at(WidgetKind::clock);
    EXPECT_EQ(c->layout().shownFrames().at(WidgetKind::clock).current(),
        RectF(moved.minX() - c->layout().result().width / 2, moved.minY(), moved.width, moved.height));
    EXPECT_NE(moved, clock);
    EXPECT_EQ(sources->synced, synced + 3) << "the panel follows the page on every refresh, with or without it";
}

// When content gets shorter, a scroll position beyond the new end has to come back to it;
// positions already inside must not move.
TEST_F(IslandLayoutTest, RefreshKeepsScrollPositionsInsideTheNewContent)
{
    openModel();
    sources->detail = true;
    sessions->page = SizeF { 400, 300 };
    // The fake puts this place into the result after the engine has run, so these limits, not the
    // engine's, are what the refresh has to apply.
    sources->detailTerminals = TerminalsPlace { .height = 200,
        .bars = {},
        .maxScroll = 40,
        .approval = ApprovalPlace { .rect = {}, .maxDiffScroll = 10 },
        .detail = std::nullopt };
    sessions->lookNow.rowsScroll = 100;
    sessions->lookNow.approvalScroll = 5;
    sessions->scroll = 70;
    layout->refreshLayout(*c);
    // The rows were at 100 and can scroll 40, so they come back to 40. The approval's 5 is within
    // its 10 and stays.
    EXPECT_DOUBLE_EQ(sessions->lookNow.rowsScroll, 40);
    EXPECT_DOUBLE_EQ(sessions->lookNow.approvalScroll, 5);
    EXPECT_DOUBLE_EQ(sessions->scroll, 70) << "no page laid out";

    DetailPlace page;
    page.maxScroll = 30;
    sources->detailTerminals->detail = page;
    layout->refreshLayout(*c);
    EXPECT_DOUBLE_EQ(sessions->scroll, 30) << "the page's scroll within the page";
}

// Pinning fixes every widget to a cell, closes empty rows, keeps the columns and the body's order,
// and drops the old row starts, which the cells make needless.
TEST_F(IslandLayoutTest, PinningSqueezesOutEmptyRows)
{
    LayoutModel model;
    model.body = { WidgetKind::clock, WidgetKind::battery, WidgetKind::terminals };
    model.sizes.set(WidgetKind::terminals, WidgetSize::wide);
    model.cells
        = { { WidgetKind::clock, { 0, 0 } }, { WidgetKind::battery, { 2, 6 } }, { WidgetKind::terminals, { 0, 8 } } };
    model.legacyRowStarts = { WidgetKind::battery };
    LayoutModel pinned = layout->pinned(*c, model);
    EXPECT_EQ(pinned.cells[WidgetKind::clock], (GridPos { 0, 0 }));
    // Positions are column first, then row: the battery keeps column 2 and goes from row 6 to row
    // 2.
    EXPECT_EQ(pinned.cells[WidgetKind::battery], (GridPos { 2, 2 }));
    // Rows 2 to 5 are empty: the strip moves up by four.
    EXPECT_EQ(pinned.cells[WidgetKind::terminals], (GridPos { 0, 4 }));
    EXPECT_TRUE(pinned.legacyRowStarts.empty());
    EXPECT_EQ(pinned.body, model.body);

    // The grid's width is the island's: 1492 points hold 30 columns, so a cell at column 26 stays.
    model.cells.set(WidgetKind::clock, { 26, 0 });
    // Thirty columns need 30 × 48 − 8 + 44 = 1476 points; a 31st would need 1524, more than the
    // 1492 there are.
    EXPECT_EQ(layout->pinned(*c, model).cells[WidgetKind::clock], (GridPos { 26, 0 }));
}

// A fully open island without a drag has no band; a started drag with an insert-row target gives
// one.
TEST_F(IslandLayoutTest, NewRowBandOnlyWhileADragOpensARow)
{
    openModel();
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    c->open().snapTo(1);
    EXPECT_FALSE(layout->insertRowBandView(*c));
    // The band's height follows the dragged widget's size in the model, so the clock is made small
    // first. The layout is not refreshed after it, and the island stays 518 high.
    testsupport::modelEdit(*c)->sizes.set(WidgetKind::clock, WidgetSize::small);
    sources->currentDrag = DragState {
        .kind = WidgetKind::clock, .started = true, .target = DropTarget::insertRow({ 0, 2 }), .width = 184
    };
    std::optional<RectF> band = layout->insertRowBandView(*c);
    ASSERT_TRUE(band);
    // Island (436, 400, 640, 518); row 2 starts 96 + 124 below its top; a 2-row widget makes an 88-point
    // band.
    EXPECT_EQ(*band, RectF(452, 918 - 220 - 88 - 6, 608, 100));
}

// Snapping must leave nothing still moving: the frame, its speed and the widgets' shown frames all
// change in one call, and a repaint is asked for.
TEST_F(IslandLayoutTest, SnappingToTheHoleJumpsFrameAndWidgets)
{
    openModel();
    // A small frame at the far left, springing.
    c->motion().jumpShape(*c, { 5, 0, 50, 38 });
    // Gives the frame a speed, so that the zero speed after the snap shows it was cleared.
    c->motion().stepShape(*c, { 436, 0, 640, 518 }, false, 0.42, 1.0 / 60);
    ASSERT_GT(motion().shapeSpeed(), 0);
    c->geometry().snapCardToHole(*c);
    EXPECT_TRUE(motion().shapeReady());
    EXPECT_DOUBLE_EQ(motion().shapeX(), 436);
    EXPECT_DOUBLE_EQ(motion().shapeWidth(), 640);
    EXPECT_DOUBLE_EQ(motion().shapeHeight(), 518);
    EXPECT_DOUBLE_EQ(motion().shapeSpeed(), 0);
    EXPECT_EQ(c->layout().shownFrames().at(WidgetKind::usage).current(), RectF(8 - 320, 0, 204, 38));
    EXPECT_TRUE(askedRepaint(*c));
}

// Every refresh shows what a fresh computation would; the engine runs again only when something it reads
// changed, not on a frame that changed nothing it reads.
TEST_F(IslandLayoutTest, TheEngineRunsAgainOnlyWhenAnInputOfItChanged)
{
    openModel();
    testsupport::contextEdit(*c)->terminals.count = 1;
    testsupport::contextEdit(*c)->terminals.pieces = { Piece { .id = 7,
        .title = QStringLiteral("tarnlight"),
        .state = SessionState::running,
        .pill = SessionState::running,
        .elapsed = 60.2 } };
    // Computes the layout anew from the current model and editing state, the same choice of model
    // a refresh makes. These computations do not add to engineRuns, which the repeated count below
    // relies on.
    auto fresh = [&] {
        std::optional<LayoutModel> shown = layout->displayModel(*c);
        return layout->computeLayout(*c, shown ? *shown : c->layout().model(), c->editor().editing());
    };
    const int runs = layout->engineRuns();
    layout->refreshLayout(*c);
    ASSERT_EQ(layout->engineRuns(), runs + 1);

    // The cases run in order on one island and build on each other: the second row exists before
    // it is protected, and edit mode is on before the drag. Moving a case can change whether it
    // causes a run.
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool relayout;
    } cases[] = {
        { "nothing", [] {}, false },
        { "the island's own motion",
            [&] {
                c->open().snapTo(0.4);
                c->motion().jumpShape(*c, { motion().shapeX(), 0, 500, motion().shapeHeight() });
                c->motion().aimLight(*c, 0.5);
                c->motion().easeLight(*c, 1.0 / 60);
            },
            false },
        { "the clocks in the context",
            [&] {
                testsupport::contextEdit(*c)->now = QDateTime::fromSecsSinceEpoch(1000), testsupport::contextEdit(*c)->terminals.uptime = 12,
                testsupport::contextEdit(*c)->terminals.detailNow = 1e9;
            },
            false },
        { "a row's running time within its second", [&] { testsupport::contextEdit(*c)->terminals.pieces[0].elapsed = 60.9; }, false },
        { "a row's running time in a new second", [&] { testsupport::contextEdit(*c)->terminals.pieces[0].elapsed = 61.0; }, true },
        { "a row's running time gone", [&] { testsupport::contextEdit(*c)->terminals.pieces[0].elapsed.reset(); }, true },
        { "a row's title", [&] { testsupport::contextEdit(*c)->terminals.pieces[0].title = QStringLiteral("other"); }, true },
        { "a new row", [&] { testsupport::contextEdit(*c)->terminals.pieces.push_back(Piece { .id = 8 }), testsupport::contextEdit(*c)->terminals.count = 2; },
            true },
        { "the rows kept on two lines", [&] { testsupport::contextEdit(*c)->terminals.protectedIDs = { 8 }; }, true },
        { "the list's scroll", [&] { testsupport::contextEdit(*c)->terminals.scroll = 20; }, true },
        { "the arrangement", [&] { testsupport::modelEdit(*c)->sizes.set(WidgetKind::clock, WidgetSize::small); }, true },
        { "edit mode", [&] { enterEditMode(c->editor()); }, true },
        { "edit mode's fade in the context", [&] { testsupport::contextEdit(*c)->editing = true; }, true },
        { "the menu bar", [&] { testsupport::contextEdit(*c)->menuBar = 30; }, true },
        { "the safe top", [&] { testsupport::contextEdit(*c)->safeTop = 44; }, true },
        { "a quota reading", [&] { testsupport::contextEdit(*c)->quota = QuotaSnapshot {}; }, true },
        { "the sideways offset", [&] { c->input().placeAt(*c, 60); }, true },
        { "the width mode", [&] { defaults.setString("island.widthMode", "fitContent"); }, true },
        { "the behaviour's width", [&] { changeBehavior(*c, [&](IslandBehavior& b) { b.maxWidth = 900; }); }, true },
        { "the debug width", [&] { c->preferences().capWidth(*c, 800); }, true },
        { "the band",
            [&] {
                sources->items = { { BandItem::Kind::clock }, { BandItem::Kind::music } };
            },
            true },
        { "a drag in the editor",
            [&] {
                sources->currentDrag = DragState {
                    .kind = WidgetKind::clock, .started = true, .target = DropTarget::cell({ 0, 0 }), .width = 184
                };
            },
            true },
        { "the drag ended", [&] { sources->currentDrag.reset(); }, true },
        { "an approval card", [&] { sessions->card = ApprovalView {}; }, true },
        { "the card gone", [&] { sessions->card.reset(); }, true },
    };
    for (const Case& k : cases) {
        // Read before the change, because writing the width mode lays the island out by itself.
        // Whether the write or the refresh runs the engine, the two together must add exactly one
        // run.
        const int before = layout->engineRuns();
        k.apply();
        layout->refreshLayout(*c);
        EXPECT_EQ(layout->engineRuns(), before + (k.relayout ? 1 : 0)) << k.change;
        EXPECT_TRUE(c->layout().result() == fresh()) << k.change;
        // The next frame with nothing new computes nothing.
        layout->refreshLayout(*c);
        EXPECT_EQ(layout->engineRuns(), before + (k.relayout ? 1 : 0)) << k.change << ", again";
    }
}

// For these states the layout is not reused at all: two refreshes with no change between them add
// two runs.
TEST_F(IslandLayoutTest, AnApprovalOrTheDetailPageInTheRowsLaysOutEveryFrame)
{
    // Their placement reads far more of the rows, the wall clock among it.
    openModel();
    struct Case {
        const char* what;
        std::function<void(TerminalsInput&)> apply;
    } cases[] = {
        { "approval", [](TerminalsInput& in) { in.approval = ApprovalView { .id = QStringLiteral("a") }; } },
        { "detail page", [](TerminalsInput& in) { in.detailPiece = Piece { .id = 3 }, in.detailID = 3; } },
        { "detail page closing", [](TerminalsInput& in) { in.detailPiece = Piece { .id = 3 }, in.detailT = 0.5; } },
    };
    for (const Case& k : cases) {
        testsupport::contextEdit(*c)->terminals = {};
        k.apply(testsupport::contextEdit(*c)->terminals);
        // Takes up the change just made, so the two refreshes that are counted have nothing new to
        // react to.
        layout->refreshLayout(*c);
        const int before = layout->engineRuns();
        layout->refreshLayout(*c);
        layout->refreshLayout(*c);
        EXPECT_EQ(layout->engineRuns(), before + 2) << k.what;
    }
}

// A refresh must put back both the stored result and the content width from what it last computed,
// without another engine run, even if other code has overwritten them.
TEST_F(IslandLayoutTest, ALayoutWrittenElsewhereIsReplacedWithoutComputing)
{
    openModel();
    layout->refreshLayout(*c);
    const int runs = layout->engineRuns();
    const LayoutResult shown = c->layout().result();
    const double width = c->input().contentWidth();
    // The editor computes candidate layouts, which leave their content width behind.
    layout->computeLayout(*c, LayoutModel {}, false);
    *testsupport::resultEdit(*c) = LayoutResult {};
    layout->refreshLayout(*c);
    EXPECT_EQ(layout->engineRuns(), runs);
    EXPECT_TRUE(c->layout().result() == shown);
    EXPECT_DOUBLE_EQ(c->input().contentWidth(), width);
}

// A cap of −50 would leave the engine a negative width to work with. The open frame must still
// have a finite edge and be no smaller than 40 by 38.
TEST_F(IslandLayoutTest, AWidthOverrideBelowZeroKeepsTheOpenFrameSane)
{
    openModel();
    defaults.setString("island.widthMode", "fitContent");
    c->preferences().capWidth(*c, -50);
    layout->refreshLayout(*c);
    layout->stepLayout(*c, 1.0 / 60);
    EXPECT_TRUE(std::isfinite(motion().shapeX()));
    EXPECT_GE(motion().shapeWidth(), 40);
    EXPECT_GE(motion().shapeHeight(), 38);
}

}
