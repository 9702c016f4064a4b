#include "FakeEditorPort.h"

#include "support/TempDir.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Scripted presses, moves and releases on a fixed island: the real model, engine and store, widget
// canvases from the layout (scale 1), a fake clock. The island hangs from y 918 with its centre at x 500.
class LayoutDraggingTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    FakePort port;
    LayoutEditor editor { port, port.requests };
    void SetUp() override
    {
        LayoutStore::reset();
        port.editor = &editor;
        port.drag = &editor.drag;
        port.canvasFromLayout = true;
        // clock (0, 0) and battery (4, 0), both 2 × 2; music 4 × 2 below them.
        port.modelEdit()->body = { K::clock, K::battery, K::music };
        port.modelEdit()->sizes.set(K::clock, S::small);
        port.modelEdit()->sizes.set(K::battery, S::small);
        port.modelEdit()->sizes.set(K::music, S::medium);
        port.modelEdit()->cells.set(K::clock, { 0, 0 });
        port.modelEdit()->cells.set(K::battery, { 4, 0 });
        port.modelEdit()->cells.set(K::music, { 0, 2 });
        editor.enterEdit(true, QStringLiteral("menu"));
        relayout();
        editor.stepEdit(1.0 / 60);
        port.input.clear();
        port.debugLines.clear();
    }
    void TearDown() override { LayoutStore::reset(); }

    void relayout()
    {
        port.refreshLayout();
        double w = port.layout().width, h = port.layout().height;
        port.islandRect = { 500 - w / 2, 918 - h, w, h };
    }
    // The view point at widget-local (x, y) of a laid-out kind.
    PointF at(K kind, double x, double y)
    {
        std::optional<PlacedCanvas> placed = port.widgetCanvas(kind, 1);
        EXPECT_TRUE(placed);
        return placed ? PointF { placed->canvas.originX + x, placed->canvas.topY - y } : PointF {};
    }
    // The pointer over a fractional grid position of an unscaled, ungrabbed widget.
    PointF grid(double col, double row)
    {
        RectF island = port.currentIsland();
        return { island.midX() - port.layout().width / 2 + 22 + 48 * col, island.maxY() - port.layout().bodyTop - 48 * row };
    }
    RectF done()
    {
        RectF card = editor.palette().card();
        return WidgetPalette::toView(card, WidgetPalette::doneButton(card.width));
    }
    bool logged(const QString& line) { return std::count(port.input.begin(), port.input.end(), line) > 0; }
    int count(const QString& line) { return int(std::count(port.input.begin(), port.input.end(), line)); }
    // A started drag of a kind from the palette, grabbed at its top-left, at rest at scale 1.
    void startedDrag(K kind, PointF pointer, std::optional<double> width = std::nullopt)
    {
        LayoutModel base = port.model();
        base.remove(kind);
        editor.drag = DragState { .kind = kind,
            .fromPalette = true,
            .down = pointer,
            .pointer = pointer,
            .size = editor.previewSize(kind),
            .started = true,
            .zone = port.currentIsland(),
            .base = base,
            .width = width ? *width : port.layout().width };
    }
};

TEST_F(LayoutDraggingTest, PressesMovesAndReleases)
{
    PointF press = at(K::clock, 10, 10);
    editor.editMouseDown(press);
    ASSERT_TRUE(editor.drag);
    EXPECT_FALSE(editor.drag->started);
    EXPECT_EQ(editor.pressKind(), K::clock);
    EXPECT_EQ(editor.pressT().to, 0.97);
    EXPECT_TRUE(logged(QStringLiteral("  edit press -> clock")));
    editor.editMouseDown(press);
    EXPECT_TRUE(logged(QStringLiteral("  edit press ignored: drag already pending")));

    // Exactly 3 points is not a drag; the release only brings the press scale back.
    editor.editMouseDragged({ press.x + 3, press.y });
    EXPECT_FALSE(editor.drag->started);
    LayoutModel before = port.model();
    editor.editMouseUp({ press.x + 3, press.y });
    EXPECT_FALSE(editor.drag);
    EXPECT_EQ(editor.pressT().to, 1);
    EXPECT_EQ(port.model(), before);
    EXPECT_EQ(LayoutStore::revision(), 0) << "a click saves nothing";

    // Any longer move starts it.
    editor.editMouseDown(press);
    editor.editMouseDragged({ press.x + 3.01, press.y });
    ASSERT_TRUE(editor.drag);
    EXPECT_TRUE(editor.drag->started);
    EXPECT_TRUE(logged(QStringLiteral("  drag-start clock palette=0")));
    EXPECT_EQ(port.debugLines.front(), QStringLiteral("drag-start clock palette=false"));
    EXPECT_FALSE(editor.pressKind());

    // A release with no press does nothing.
    editor.drag.reset();
    editor.editMouseUp(press);
    EXPECT_EQ(port.model(), before);
}

TEST_F(LayoutDraggingTest, TheButtonsTakeAPressWithin4AndActWithin6)
{
    RectF d = done();
    struct Case {
        const char* name;
        double pressOut;
        double releaseOut;
        bool pressed;
        bool ended;
    } cases[] = {
        { "within both", 3.9, 5.9, true, true },
        { "released too far", 3.9, 6.5, true, false },
        { "pressed too far", 4.5, 0, false, false },
    };
    for (const Case& c : cases) {
        if (!editor.editing())
            editor.enterEdit(true, QStringLiteral("menu"));
        port.input.clear();
        editor.editMouseDown({ d.maxX() + c.pressOut - 0.001, d.midY() });
        EXPECT_EQ(editor.donePressed(), c.pressed) << c.name;
        EXPECT_EQ(port.input.back(),
            c.pressed ? QStringLiteral("  edit press -> done-button") : QStringLiteral("  edit press -> nothing"))
            << c.name;
        editor.editMouseUp({ d.maxX() + c.releaseOut - 0.001, d.midY() });
        EXPECT_FALSE(editor.donePressed()) << c.name;
        EXPECT_EQ(!editor.editing(), c.ended) << c.name;
    }
}

TEST_F(LayoutDraggingTest, ABadgePressRemovesOnThePress)
{
    RectF r = port.widgetCanvas(K::battery, 1)->canvas.rect({ 0, 0, 88, 88 });
    PointF badge { r.minX() + 2, std::min(r.maxY() - 2, port.currentIsland().maxY() - 9) };
    EXPECT_EQ(editor.hitBadge({ badge.x + 7, badge.y + 7 }), K::battery);
    editor.editMouseDown({ badge.x + 7, badge.y + 7 });
    EXPECT_EQ(std::count(port.model().body.begin(), port.model().body.end(), K::battery), 0);
    EXPECT_EQ(port.input.back(), QStringLiteral("  edit press -> nothing"));
    EXPECT_FALSE(editor.drag);
}

TEST_F(LayoutDraggingTest, BadgeRectsAreTheSquaresTheBadgesAnswerIn)
{
    // One square per placed widget, in the order hitBadge tries them; its centre hits that widget and
    // a point just outside its circle hits nothing.
    std::vector<RectF> rects = editor.badgeRects();
    const std::vector<K> order = port.model().body;
    ASSERT_EQ(rects.size(), order.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].width, 20);
        EXPECT_EQ(rects[i].height, 20);
        EXPECT_EQ(editor.hitBadge({ rects[i].midX(), rects[i].midY() }), order[i]);
        EXPECT_EQ(editor.hitBadge({ rects[i].minX() - 0.5, rects[i].minY() - 0.5 }), std::nullopt);
    }

    // None once a drag has started, and none outside the edit mode.
    editor.editMouseDown(at(K::clock, 40, 40));
    editor.editMouseDragged(at(K::clock, 60, 40));
    ASSERT_TRUE(editor.drag && editor.drag->started);
    EXPECT_TRUE(editor.badgeRects().empty());
    editor.endEdit(QStringLiteral("test"));
    EXPECT_TRUE(editor.badgeRects().empty());
}

TEST_F(LayoutDraggingTest, GrabsKeepThePressedSpot)
{
    // A palette tile: the same fraction of the widget's dragged size.
    K first = editor.palette().paletteKinds()[0];
    RectF tile = WidgetPalette::toView(editor.palette().card(), editor.palette().tiles().at(first).current());
    PointF p { tile.minX() + tile.width / 4, tile.maxY() - tile.height / 2 };
    editor.editMouseDown(p);
    ASSERT_TRUE(editor.drag);
    EXPECT_EQ(editor.drag->kind, first);
    SizeF size = editor.previewSize(first);
    EXPECT_TRUE(editor.drag->fromPalette);
    EXPECT_NEAR(editor.drag->grab.x, size.width / 4, 1e-9);
    EXPECT_NEAR(editor.drag->grab.y, size.height / 2, 1e-9);
    EXPECT_TRUE(logged(QStringLiteral("  edit press -> ") + WidgetKinds::rawValue(first) + QStringLiteral(" (palette)")));
    std::vector<K> offered = editor.palette().paletteKinds();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), first), 0) << "the pressed tile leaves the palette";
    editor.drag.reset();

    // Body and ear widgets through their canvases.
    port.canvasFromLayout = false;
    port.shown[K::clock]
        = PlacedCanvas { .canvas = WidgetCanvas { .originX = 100, .topY = 500, .scaleX = 2, .scaleY = 2 }, .size = { 88, 88 } };
    port.shown[K::music] = PlacedCanvas {
        .canvas = WidgetCanvas { .originX = 600, .topY = 918 }, .size = { 80, 38 }, .placement = Placement::rightEar
    };
    struct Case {
        const char* name;
        K kind;
        PointF press;
        PointF grab;
    } cases[] = {
        { "body, through the canvas scale", K::clock, { 120, 480 }, { 10, 10 } },
        { "body, clamped to the size", K::clock, { 400, 100 }, { 88, 88 } },
        { "ear: same relative x, mid-height", K::music, { 620, 900 }, { 184 * 0.25, 44 } },
        { "ear: clamped", K::music, { 500, 900 }, { 0, 44 } },
    };
    for (const Case& c : cases) {
        std::optional<DragState> d = editor.pendingIslandDrag(c.kind, c.press);
        ASSERT_TRUE(d) << c.name;
        EXPECT_NEAR(d->grab.x, c.grab.x, 1e-9) << c.name;
        EXPECT_NEAR(d->grab.y, c.grab.y, 1e-9) << c.name;
    }
    EXPECT_FALSE(editor.pendingIslandDrag(K::weather, { 120, 480 })) << "not laid out";
}

TEST_F(LayoutDraggingTest, TheFirstTargetAndTheLift)
{
    // A body widget starts on its stored cell and lifts from its press scale.
    PointF press = at(K::battery, 10, 10);
    editor.editMouseDown(press);
    port.clock += 0.2;
    editor.editMouseDragged({ press.x + 5, press.y });
    ASSERT_TRUE(editor.drag && editor.drag->started);
    EXPECT_EQ(editor.drag->target, DropTarget::cell({ 4, 0 }));
    EXPECT_EQ(editor.drag->lift.from, 0.97);
    EXPECT_EQ(editor.drag->lift.to, 1.04);
    EXPECT_EQ(editor.slotFade().value(port.clock), 1);
    editor.cancelDrag();

    // An ear widget starts on its ear; under reduce motion it does not grow.
    port.modelEdit()->right = { K::usage };
    relayout();
    port.reduce = true;
    PointF ear = at(K::usage, 20, 15);
    editor.editMouseDown(ear);
    editor.editMouseDragged({ ear.x + 4, ear.y });
    ASSERT_TRUE(editor.drag && editor.drag->started);
    EXPECT_EQ(editor.drag->target, DropTarget::ear(Placement::rightEar, 0));
    EXPECT_EQ(editor.drag->lift, Tween::resting(1));
    editor.cancelDrag();
    port.reduce = false;

    // A palette drag has no target yet, lifts from 0.94 and fades its placeholder in.
    editor.stepEdit(1.0 / 60);
    K first = editor.palette().paletteKinds()[0];
    RectF tile = WidgetPalette::toView(editor.palette().card(), editor.palette().tiles().at(first).current());
    editor.editMouseDown(tile.center());
    editor.editMouseDragged({ tile.center().x, tile.center().y - 4 });
    ASSERT_TRUE(editor.drag && editor.drag->started);
    EXPECT_FALSE(editor.drag->target);
    EXPECT_EQ(editor.drag->lift.from, 0.94);
    EXPECT_EQ(editor.slotFade().value(port.clock), 0);
    EXPECT_TRUE(logged(QStringLiteral("  drag-start ") + WidgetKinds::rawValue(editor.drag->kind) + QStringLiteral(" palette=1")));
}

TEST_F(LayoutDraggingTest, OutsideTheZoneThereIsNoTarget)
{
    startedDrag(K::weather, grid(6, 0));
    editor.updateTarget();
    ASSERT_TRUE(editor.drag->target);
    RectF island = port.currentIsland();
    struct Case {
        const char* name;
        PointF pointer;
    } cases[] = {
        { "left of the zone", { island.minX() - 113, island.midY() } },
        { "below it", { island.midX(), island.minY() - 25 } },
        { "not a number", { std::nan(""), island.midY() } },
        { "infinitely far", { std::numeric_limits<double>::infinity(), 0 } },
    };
    for (const Case& c : cases) {
        editor.drag->target = DropTarget::cell({ 0, 0 });
        port.debugLines.clear();
        editor.editMouseDragged(c.pointer);
        EXPECT_FALSE(editor.drag->target) << c.name;
        EXPECT_EQ(port.debugLines.front(), QStringLiteral("target none")) << c.name;
        EXPECT_TRUE(logged(QStringLiteral("  drag target none"))) << c.name;
    }
}

TEST_F(LayoutDraggingTest, TheStripBesideTheNotch)
{
    RectF island = port.currentIsland();
    double ox = island.midX() - port.layout().width / 2;
    double y = island.maxY() - 10;
    struct Case {
        const char* name;
        K kind;
        double x0;
        std::optional<DropTarget::Case> kindOfTarget;
        Placement side;
    } cases[] = {
        { "left of the hole", K::weather, port.layout().holeLeft - 30, DropTarget::Case::ear, Placement::leftEar },
        { "right of the hole", K::weather, port.layout().holeRight + 30, DropTarget::Case::ear, Placement::rightEar },
        { "a widget that fits no ear gets a cell", K::mirror, port.layout().holeLeft - 30, DropTarget::Case::cell,
            Placement::body },
    };
    for (const Case& c : cases) {
        startedDrag(c.kind, { ox + c.x0, y });
        editor.updateTarget();
        ASSERT_TRUE(editor.drag->target) << c.name;
        EXPECT_EQ(editor.drag->target->kind, *c.kindOfTarget) << c.name;
        if (c.kindOfTarget == DropTarget::Case::ear)
            EXPECT_EQ(editor.drag->target->side, c.side) << c.name;
    }
}

TEST_F(LayoutDraggingTest, TheTerminalsStripTakesTheNearestRow)
{
    RectF island = port.currentIsland();
    double bodyTop = port.layout().bodyTop;
    struct Case {
        const char* name;
        double depth;
        int row;
    } cases[] = {
        { "on row 0", bodyTop, 0 },
        { "a tie goes up", bodyTop + 24, 0 },
        { "just past the middle", bodyTop + 25, 1 },
        { "row 2", bodyTop + 96, 2 },
    };
    for (const Case& c : cases) {
        startedDrag(K::terminals, { island.midX(), island.maxY() - c.depth });
        editor.drag->grab = {};
        editor.updateTarget();
        EXPECT_EQ(editor.drag->target, DropTarget::terminals(c.row)) << c.name;
    }
}

TEST_F(LayoutDraggingTest, ANewRowOpensAfterADwell)
{
    // Rows 0 and 2 start widgets: the boundary at row 2 is clean. Its gap's middle lies 4 above row 2.
    startedDrag(K::weather, grid(9, 2 - 4.0 / 48));
    editor.drag->grab = {};
    editor.updateTarget();
    ASSERT_TRUE(editor.newRowPending);
    EXPECT_EQ(editor.newRowPending->row, 2);
    EXPECT_NE(editor.drag->target ? editor.drag->target->kind : DropTarget::Case::cell, DropTarget::Case::insertRow);

    // Standing still: the edit step opens the row 0.2 s after the dwell began.
    port.clock += 0.15;
    editor.stepEdit(0.15);
    EXPECT_NE(editor.drag->target, DropTarget::insertRow({ 0, 2 }));
    port.clock += 0.1;
    editor.stepEdit(0.1);
    EXPECT_EQ(editor.drag->target, DropTarget::insertRow({ 0, 2 }));
    EXPECT_EQ(editor.rowHintT().to, 1);
    EXPECT_TRUE(logged(QStringLiteral("  drag target insertRow(0,2)")));

    // The engaged band holds within 24 points of its sides and 4 of its edges.
    port.band = RectF { 300, 400, 400, 100 };
    editor.drag->pointer = { 300 - 23, 500 + 3 };
    editor.updateTarget();
    EXPECT_EQ(editor.drag->target, DropTarget::insertRow({ 0, 2 }));
    editor.drag->pointer = grid(9, 0.5);
    editor.updateTarget();
    EXPECT_NE(editor.drag->target, DropTarget::insertRow({ 0, 2 }));
    EXPECT_EQ(editor.rowHintT().to, 0) << "the band fades when the target leaves it";
}

TEST_F(LayoutDraggingTest, ARefusedRowIsLoggedOnce)
{
    LayoutModel base = port.model();
    base.remove(K::weather);
    port.env.maxHeight = port.computeLayout(base, true).contentHeight + 10;
    startedDrag(K::weather, grid(9, 2 - 4.0 / 48));
    editor.drag->grab = {};
    editor.updateTarget();
    editor.drag->pointer.y -= 1;
    editor.updateTarget();
    EXPECT_EQ(count(QStringLiteral("  drag insertRow 2 refused: over the height cap")), 1);
    EXPECT_FALSE(editor.newRowPending);
}

TEST_F(LayoutDraggingTest, CellsSnapWithHysteresis)
{
    // A narrow drag width leaves only column 0: over the clock nothing free lies within 3.2 cells, so
    // the occupied cell stands.
    port.modelEdit()->remove(K::music);
    startedDrag(K::cat, {}, 200);
    editor.drag->grab = {};
    relayout();
    editor.drag->pointer = grid(0, 0);
    editor.updateTarget();
    EXPECT_EQ(editor.drag->target, DropTarget::cell({ 0, 0 }));

    // Wide again: the nearest free cell wins over the battery's.
    port.modelEdit()->body.push_back(K::music);
    port.modelEdit()->cells.set(K::music, { 0, 2 });
    editor.drag.reset();
    relayout();
    startedDrag(K::weather, {});
    editor.drag->grab = {};
    relayout();
    editor.drag->pointer = grid(4.4, 0.2);
    editor.updateTarget();
    EXPECT_EQ(editor.drag->target, DropTarget::cell({ 6, 0 }));

    // Held while within 1.3 cells in both directions, moved beyond.
    editor.drag->pointer = grid(7.2, 0.5);
    editor.updateTarget();
    EXPECT_EQ(editor.drag->target, DropTarget::cell({ 6, 0 }));
    editor.drag->pointer = grid(6, 2.1);
    editor.updateTarget();
    EXPECT_EQ(editor.drag->target, DropTarget::cell({ 6, 2 }));
}

TEST_F(LayoutDraggingTest, DroppingOutAndIn)
{
    int revision = LayoutStore::revision();
    // A palette drag let go outside: nothing changes, nothing is saved, its ghost fades with content.
    startedDrag(K::weather, { -500, -500 });
    editor.updateTarget();
    LayoutModel before = port.model();
    editor.editMouseUp({ -500, -500 });
    EXPECT_EQ(port.model(), before);
    EXPECT_EQ(LayoutStore::revision(), revision);
    ASSERT_EQ(editor.ghosts().size(), 1u);
    EXPECT_TRUE(editor.ghosts()[0].content);
    EXPECT_TRUE(editor.ghosts()[0].card);
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(  drop-out weather palette=1 layout=["clock", "battery", "music"])"));

    // A placed widget let go outside leaves the island; the layout is saved.
    PointF press = at(K::battery, 10, 10);
    editor.editMouseDown(press);
    editor.editMouseDragged({ -500, -500 });
    editor.editMouseUp({ -500, -500 });
    EXPECT_EQ(port.model().body, (std::vector { K::clock, K::music }));
    EXPECT_EQ(LayoutStore::revision(), revision + 1);
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(  drop-out battery palette=0 layout=["clock", "music"])"));

    // A drop on a cell: the widget lands from the release point and grows back from its lift.
    relayout();
    press = at(K::clock, 10, 10);
    editor.editMouseDown(press);
    editor.editMouseDragged({ press.x + 10, press.y });
    port.clock += 1;
    editor.drag->target = DropTarget::cell({ 4, 0 });
    PointF release = editor.drag->pointer;
    editor.editMouseUp(release);
    EXPECT_EQ(*port.model().cells.get(K::clock), (GridPos { 4, 0 }));
    EXPECT_EQ(LayoutStore::revision(), revision + 2);
    ASSERT_TRUE(port.area.landings().count(K::clock));
    EXPECT_EQ(port.area.landings().at(K::clock).from, 1.04);
    EXPECT_EQ(port.area.landings().at(K::clock).duration, 0.2);
    RectF island = port.currentIsland();
    RectF landed = port.area.shownFrames().at(K::clock).current();
    double left = release.x - 1.04 * 10;
    EXPECT_NEAR(landed.minX() + island.midX() + 44, left + 1.04 * 44, 1e-9) << "centred where it was let go";
    EXPECT_EQ(landed.size(), (SizeF { 88, 88 }));
    EXPECT_FALSE(editor.ghosts().back().content) << "the card only";
    EXPECT_EQ(port.input.back(),
        QStringLiteral("  drop clock -> cell(4,0) left=[] right=[] cells=") + LayoutEditor::cellSummary(port.model()));
    EXPECT_EQ(port.debugLines.back(), QStringLiteral(R"(drop clock -> cell(4,0) layout=["clock", "music"])"));
}

TEST_F(LayoutDraggingTest, ADirectDragEntersTheEditMode)
{
    editor.endEdit(QStringLiteral("test"));
    port.window = 918;
    PointF press = at(K::clock, 10, 10);
    editor.beginDirectDrag(K::clock, press, { press.x + 10, press.y });
    EXPECT_TRUE(editor.editing());
    EXPECT_TRUE(logged(QStringLiteral("edit-mode ON via direct-drag")));
    ASSERT_TRUE(editor.drag && editor.drag->started);
    // The panel grew from 918 to the 982 screen, so the first move's y moved with it.
    EXPECT_EQ(editor.drag->pointer, (PointF { press.x + 10, press.y + 64 }));

    // Ending the mode mid-drag discards the drag: no change, no ghost.
    LayoutModel before = port.model();
    editor.endEdit(QStringLiteral("key 53"));
    EXPECT_FALSE(editor.drag);
    EXPECT_EQ(port.model(), before);
    EXPECT_TRUE(editor.ghosts().empty());

    // A widget that is not laid out starts nothing.
    editor.beginDirectDrag(K::weather, press, press);
    EXPECT_FALSE(editor.editing());
}

}
