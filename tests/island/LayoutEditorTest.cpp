/*
 * Drives LayoutEditor against a FakePort that stands in for the island: the port holds the model,
 * the clock, the panel measures and the lines the editor logs. Time moves when a test sets
 * port.clock, and stepEdit then lets the editor act on the new time. Saves show up as a rising
 * LayoutStore::revision(), which is why the store is reset around the fixture's tests. The drop
 * targets, the placement of a dropped kind, the cell summary and the row boundaries are checked as
 * plain values, without a running edit mode.
 */
#include "FakeEditorPort.h"
#include "island/LayoutEditor.h"

#include "support/TempDir.h"
#include "widgets/LayoutEngine.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <gtest/gtest.h>

namespace {

// Member order matters: xdg takes its path from dir, and editor is built on port and
// port.requests, so dir and port must be declared first. Destruction runs in reverse, so the
// editor goes before the port it refers to.
class LayoutEditorTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    FakePort port;
    LayoutEditor editor { port, port.requests };

    void SetUp() override
    {
        // The store's state is static and outlives a fixture, and the tests compare revision()
        // with absolute numbers starting from 0.
        LayoutStore::reset();
        // The port and the editor refer to each other; this half of the link has to wait until
        // both are constructed.
        port.editor = &editor;
    }
    void TearDown() override { LayoutStore::reset(); }
};

// Every verb that changes what the edit mode shows asks the island's frame for the editor stage, and
// keeps asking while the fade it started runs, up to the frame that lands it.
TEST_F(LayoutEditorTest, VerbsAskForTheEditorStageWhileTheirFadesRun)
{
    port.modelEdit()->body = { K::music, K::clock };
    // Removing a widget leaves a ghost if the port shows a canvas for it, so without this entry
    // the removal case would have no fade to check.
    port.shown[K::clock] = PlacedCanvas { .canvas = { .originX = 200, .topY = 600 }, .size = { 88, 88 } };
    // take() hands over what has been asked and clears it, so calling asked() is not a neutral
    // look: a second call at the same clock is true only if the editor still wants frames.
    auto asked = [&] { return port.requests.take(port.clock).has(Need::editor); };
    EXPECT_FALSE(asked()) << "nothing before a verb";
    struct Case {
        const char* name;
        std::function<void()> verb;
        // The fade the verb starts; 0 for none.
        double fade;
    } cases[] = {
        { "entering", [&] { editor.enterEdit(true, QStringLiteral("menu")); }, 0.2 },
        { "removing a widget, whose ghost fades", [&] { editor.removeWidget(K::clock); }, 0.15 },
        { "resetting the layout", [&] { editor.resetLayout(); }, 0 },
        { "leaving", [&] { editor.endEdit(QStringLiteral("menu")); }, 0.14 },
    };
    // The cases run in order on one editor and lean on each other: removing and resetting happen
    // inside the mode the first case enters, and the last case leaves it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.verb();
        EXPECT_TRUE(asked());
        if (k.fade > 0) {
            // For the 0.2 s entry fade the checks fall at 0.1 s, in mid-fade, and at 0.3 s, past
            // its end. The late one must still be true, because a frame is needed to show the
            // final state.
            port.clock += k.fade / 2;
            EXPECT_TRUE(asked()) << "while the fade runs";
            port.clock += k.fade;
            EXPECT_TRUE(asked()) << "the frame that lands it";
        }
        EXPECT_FALSE(asked()) << "nothing once it rests";
        // Move well past the fades, let the editor settle, and throw away whatever that step asked
        // for, so the next case starts with no request pending.
        port.clock += 1;
        editor.stepEdit(1.0 / 60);
        port.requests.take(port.clock);
    }
}

TEST_F(LayoutEditorTest, EnteringAndLeaving)
{
    port.modelEdit()->left = { K::usage };
    port.modelEdit()->body = { K::music };
    // Ending a mode that is not on does nothing: no log line and no save.
    editor.endEdit(QStringLiteral("menu"));
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(LayoutStore::revision(), 0);

    editor.enterEdit(false, QStringLiteral("long-press"));
    EXPECT_TRUE(editor.editing());
    EXPECT_EQ(port.input, std::vector { QStringLiteral("edit-mode ON via long-press") });
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("edit-mode on"));
    EXPECT_EQ(port.window, 982);
    EXPECT_EQ(port.focused, 1);
    EXPECT_EQ(editor.editT().to, 1);
    // Entering again while the mode is on is ignored, so the log keeps its single line with the
    // first source.
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.input.size(), 1u);

    editor.endEdit(QStringLiteral("key 53"));
    EXPECT_FALSE(editor.editing());
    // The list names the ear's widget before the body's.
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(edit-mode OFF via key 53 layout=["usage", "music"])"));
    EXPECT_EQ(port.debugLines.back(), QStringLiteral(R"(edit-mode off layout=["usage", "music"])"));
    EXPECT_EQ(LayoutStore::revision(), 1);
    // The count is 2 after this exit, while the next round, an entry and an outside click, adds
    // just 1.
    EXPECT_EQ(port.held, 2);
    EXPECT_EQ(port.released, 1);

    // Only an outside click lets the island close; every exit saves.
    editor.enterEdit(true, QStringLiteral("menu"));
    editor.endEdit(QStringLiteral("outside-click"));
    EXPECT_EQ(port.held, 3);
    EXPECT_EQ(LayoutStore::revision(), 2);
    // The self-test and a simulated pointer take no focus.
    EXPECT_EQ(port.focused, 1);
    port.pointerStandingIn = true;
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.focused, 1);
}

TEST_F(LayoutEditorTest, LongPress)
{
    // A press with no kind is one that did not land on a widget; it can turn the mode on but gives
    // nothing to drag.
    port.longPressHeld = LongPress { .point = { 10, 10 }, .start = 100, .kind = std::nullopt };
    port.clock = 100.49;
    // The press began at 100, so it is 0.49 s old here and 0.5 s old at the next step. The limit
    // is inclusive: exactly half a second fires.
    editor.stepEdit(1.0 / 60);
    EXPECT_FALSE(editor.editing());
    port.clock = 100.5;
    editor.stepEdit(1.0 / 60);
    EXPECT_TRUE(editor.editing());
    EXPECT_FALSE(editor.drag);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("long-press kind=-"));
    EXPECT_FALSE(port.longPressHeld);
    std::size_t lines = port.debugLines.size();
    // Firing cleared the held press, so another step at the same clock must not fire it a second
    // time.
    editor.stepEdit(1.0 / 60);
    EXPECT_EQ(port.debugLines.size(), lines);

    // Still opening: nothing.
    editor.endEdit(QStringLiteral("test"));
    port.openState.snapTo(0.9);
    // Calling fireLongPress directly skips the half-second wait, so what is tested here is the
    // condition on the open state, 0.9 against 1.
    editor.fireLongPress(LongPress { .point = {}, .start = 100, .kind = K::clock });
    EXPECT_FALSE(editor.editing());

    // A widget that has left the layout is not picked up: the mode comes on without a drag.
    port.openState.snapTo(1);
    editor.fireLongPress(LongPress { .point = { 5, 5 }, .start = 100, .kind = K::clock });
    EXPECT_TRUE(editor.editing());
    EXPECT_FALSE(editor.drag);
    EXPECT_FALSE(editor.pressKind());
    editor.endEdit(QStringLiteral("test"));

    // On a widget: a pending drag, and the widget dips.
    port.openState.snapTo(1);
    // This entry is what the previous case lacked: a kind can be picked up when the port has a
    // canvas for it.
    port.shown[K::clock] = PlacedCanvas { .canvas = WidgetCanvas { .originX = 0, .topY = 100 }, .size = { 88, 88 } };
    editor.fireLongPress(LongPress { .point = { 5, 5 }, .start = 100, .kind = K::clock });
    EXPECT_TRUE(editor.editing());
    ASSERT_TRUE(editor.drag);
    EXPECT_EQ(editor.drag->kind, K::clock);
    EXPECT_FALSE(editor.drag->started);
    EXPECT_EQ(editor.pressKind(), K::clock);
    // This reads the value the animation is heading for, not its current one, so no time has to
    // pass before the check.
    EXPECT_EQ(editor.pressT().to, 0.97);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("long-press kind=clock"));
    EXPECT_EQ(editor.drag->down, (PointF { 5, 5 }));
    // A drag that is pending but not started already counts as dragging.
    EXPECT_TRUE(editor.dragging());

    // Leaving drops the pending drag and the press.
    editor.endEdit(QStringLiteral("test"));
    EXPECT_FALSE(editor.drag);
    EXPECT_FALSE(editor.dragging());
    EXPECT_FALSE(editor.pressKind());
}

// Points kept from before the panel changed height must move with it. Shifting by 64 adds to y
// alone: 20 becomes 84, 30 becomes 94, the zone's top goes from 100 to 164 and the ghost's from
// 200 to 264. The x values and the zone's size stay.
TEST_F(LayoutEditorTest, PanelGrowthMovesTheStoredPoints)
{
    editor.drag = DragState { .down = { 10, 20 }, .pointer = { 11, 30 }, .zone = { 0, 100, 50, 50 } };
    port.modelEdit()->body = { K::clock };
    port.shown[K::clock] = PlacedCanvas { .canvas = WidgetCanvas { .originX = 10, .topY = 200 }, .size = { 88, 88 } };
    // Gives the editor a ghost to shift. The clock does not move afterwards, so its fade cannot
    // end before the check.
    editor.removeWidget(K::clock);
    editor.shiftPoints(64);
    EXPECT_EQ(editor.drag->down, (PointF { 10, 84 }));
    EXPECT_EQ(editor.drag->pointer, (PointF { 11, 94 }));
    EXPECT_EQ(editor.drag->zone, RectF(0, 164, 50, 50));
    EXPECT_EQ(editor.ghosts()[0].topLeft, (PointF { 10, 264 }));
}

TEST(DropTargetTest, DescriptionsAndEquality)
{
    struct Case {
        const char* name;
        DropTarget target;
        const char* text;
    } cases[] = {
        { "cell", DropTarget::cell({ 4, 2 }), "cell(4,2)" },
        { "new row", DropTarget::insertRow({ 0, 4 }), "insertRow(0,4)" },
        { "right ear", DropTarget::ear(Placement::rightEar, 0), "ear(rightEar,0)" },
        { "left ear", DropTarget::ear(Placement::leftEar, 1), "ear(leftEar,1)" },
        { "terminals", DropTarget::terminals(2), "terminals(2)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.target.description(), QString::fromLatin1(c.text)) << c.name;

    EXPECT_EQ(DropTarget::cell({ 4, 2 }), DropTarget::cell({ 4, 2 }));
    // The same position under another case is a different target.
    EXPECT_NE(DropTarget::cell({ 4, 2 }), DropTarget::insertRow({ 4, 2 }));
    EXPECT_NE(DropTarget::ear(Placement::leftEar, 0), DropTarget::ear(Placement::rightEar, 0));
    // Fields the case does not use play no part.
    DropTarget a = DropTarget::terminals(3);
    DropTarget b = DropTarget::terminals(3);
    b.pos = { 9, 9 };
    EXPECT_EQ(a, b);
}

// apply returns a new model and leaves its argument alone, so the blocks below can share one base.
// Without a target the result equals the model passed in.
TEST(DropApplyTest, EachTargetPlacesTheKind)
{
    LayoutModel base;
    base.left = { K::clock };
    base.body = { K::usage, K::battery };
    base.sizes.set(K::usage, S::large);
    base.cells.set(K::usage, { 0, 0 });
    base.cells.set(K::battery, { 4, 4 });

    EXPECT_EQ(LayoutEditor::apply(base, K::music, std::nullopt, std::nullopt), base);

    // Battery leaves the body for the ear, and clock, which held the ear, goes to the end of the
    // body: usage, battery becomes usage, clock. Index 3 lies past the ear's one widget and is
    // accepted all the same.
    LayoutModel ear = LayoutEditor::apply(base, K::battery, DropTarget::ear(Placement::leftEar, 3), std::nullopt);
    EXPECT_EQ(ear.left, std::vector { K::battery });
    EXPECT_EQ(ear.body, (std::vector { K::usage, K::clock })) << "the ear's widget goes to the body";

    // The dropped kind goes to the front of the body although its row, 2, lies below usage at row
    // 0. Body order is therefore not the order of the cells from top to bottom.
    LayoutModel cell = LayoutEditor::apply(base, K::music, DropTarget::cell({ 8, 2 }), std::nullopt);
    EXPECT_EQ(cell.body, (std::vector { K::music, K::usage, K::battery }));
    EXPECT_EQ(*cell.cells.get(K::music), (GridPos { 8, 2 }));

    // A row above the grid is brought back to 0, and terminals joins the end of the body, unlike a
    // kind dropped on a cell.
    LayoutModel strip = LayoutEditor::apply(base, K::terminals, DropTarget::terminals(-2), std::nullopt);
    EXPECT_EQ(strip.body.back(), K::terminals);
    EXPECT_EQ(*strip.cells.get(K::terminals), (GridPos { 0, 0 }));

    struct Row {
        const char* name;
        K kind;
        // How many rows to open at the insertion point; without a value the size of the kind
        // decides.
        std::optional<int> opening;
        GridPos battery;
    } rows[] = {
        { "an opening given", K::music, 2, { 4, 6 } },
        { "a large kind opens 4", K::usage, std::nullopt, { 4, 8 } },
        { "a wide kind opens 0", K::terminals, std::nullopt, { 4, 4 } },
    };
    for (const Row& r : rows) {
        LayoutModel m = base;
        // The kind is taken out first, so it is placed once. Usage is made large again afterwards,
        // so its size does not depend on what remove does with it.
        m.remove(r.kind);
        m.sizes.set(K::usage, S::large);
        LayoutModel opened = LayoutEditor::apply(m, r.kind, DropTarget::insertRow({ 0, 4 }), r.opening);
        // Battery starts at row 4, the insertion row, and moves down by the opening: 4 + 2 = 6, 4
        // + 4 = 8 for the large kind, and 4 + 0 = 4 for the wide one.
        EXPECT_EQ(*opened.cells.get(K::battery), r.battery) << r.name;
        EXPECT_EQ(opened.body.front(), r.kind) << r.name;
        EXPECT_EQ(*opened.cells.get(r.kind), (GridPos { 0, 4 })) << r.name;
        // In the usage case the widget above is itself the one being moved, and the check before
        // this has covered its new cell.
        if (r.kind != K::usage)
            EXPECT_EQ(*opened.cells.get(K::usage), (GridPos { 0, 0 })) << r.name << ": rows above stay";
    }
}

// The window grows as soon as the mode starts but shrinks late: the leaving fade of 0.14 s must be
// over and the island must fit the lower height. Shrinking earlier would cut off something still
// on screen.
TEST_F(LayoutEditorTest, PanelHeight)
{
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.window, 982);
    editor.endEdit(QStringLiteral("done"));
    port.island = 500;
    // 0.1 s into a 0.14 s fade. The next advance makes it 0.2 s, so from then on the island's
    // height alone holds the window back: 900 is above 864, 863 is not.
    port.clock += 0.1;
    editor.stepEdit(0.1);
    EXPECT_EQ(port.window, 982) << "the fade has not finished";

    port.clock += 0.1;
    port.island = 900;
    editor.stepEdit(0.1);
    EXPECT_EQ(port.window, 982) << "a taller island is never cut";
    port.island = 863;
    editor.stepEdit(0.1);
    EXPECT_EQ(port.window, 864);

    // The usual height of 864 is the base: the card makes it 864 + 30 = 894, and a floor of 950
    // replaces it because it is larger.
    struct Case {
        const char* name;
        double screen;
        bool approval;
        double floor;
        double height;
    } cases[] = {
        { "the approval card adds 30", 982, true, 0, 894 },
        { "a small screen gives the card 470", 500, true, 0, 470 },
        { "no card on a small screen", 500, false, 0, 436 },
        { "the level display's floor", 982, false, 950, 950 },
    };
    for (const Case& c : cases) {
        port.screen = c.screen;
        port.levelFloor = c.floor;
        port.cardShown = c.approval;
        // Starting below every expected height shows that a step also raises a window that is too
        // low, and an island of 50 cannot be what holds it.
        port.window = 100;
        port.island = 50;
        editor.stepEdit(0.1);
        EXPECT_EQ(port.window, c.height) << c.name;
    }
}

TEST_F(LayoutEditorTest, GhostsLeaveWhenTheirFadeEnds)
{
    *port.modelEdit() = LayoutModel::standard();
    port.shown[K::clock] = PlacedCanvas {
        .canvas = WidgetCanvas { .originX = 10, .topY = 20 }, .size = { 184, 184 }, .placement = Placement::body
    };
    port.shown[K::music] = port.shown[K::clock];
    editor.removeWidget(K::clock);
    port.clock += 0.1;
    editor.removeWidget(K::music);
    // Usage has no canvas in the port, so its removal leaves no ghost and the count stays at two.
    editor.removeWidget(K::usage);
    ASSERT_EQ(editor.ghosts().size(), 2u);
    EXPECT_EQ(editor.ghosts()[0].topLeft, (PointF { 10, 20 }));
    EXPECT_FALSE(editor.ghosts()[0].card);
    // Clock's ghost is now 0.16 s old, past the 0.15 s fade, and music's is 0.06 s old. The next
    // advance brings music's to 0.16 s, and it goes as well.
    port.clock += 0.06;
    editor.stepEdit(0.06);
    ASSERT_EQ(editor.ghosts().size(), 1u);
    EXPECT_EQ(editor.ghosts()[0].kind, K::music);
    EXPECT_EQ(editor.ghostCount(), 1);
    port.clock += 0.1;
    editor.stepEdit(0.1);
    EXPECT_TRUE(editor.ghosts().empty());
}

TEST_F(LayoutEditorTest, ResizingUnderTheHeightCap)
{
    port.modelEdit()->body = { K::clock, K::battery };
    *port.modelEdit() = port.pinned(port.model());
    port.refreshLayout();

    // Refused without a log line, unlike a refusal for height below. Being absent from the layout
    // is not the reason, since mirror is absent too and its resize is accepted.
    EXPECT_FALSE(editor.setSize(K::terminals, S::small));
    EXPECT_TRUE(port.input.empty());

    EXPECT_TRUE(editor.setSize(K::battery, S::medium));
    // The resized widget moves to the front of the body; before the call clock came first.
    EXPECT_EQ(port.model().body, (std::vector { K::battery, K::clock }));
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("size battery medium"));
    EXPECT_EQ(
        port.input.back(), QStringLiteral("  size battery -> medium cells=") + LayoutEditor::cellSummary(port.model()));
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Body top 124, so a 4-row widget needs 124 + 4 × 48 − 8 + 18 = 326.
    port.env.maxHeight = 300;
    // A refused size must leave no trace but its log line: the model equals this copy and the
    // revision stays at 1.
    LayoutModel before = port.model();
    EXPECT_FALSE(editor.setSize(K::battery, S::large));
    EXPECT_EQ(port.input.back(), QStringLiteral("  size battery -> large refused: over the height cap"));
    EXPECT_EQ(port.model(), before);
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Ear widgets and unplaced widgets are never refused.
    port.modelEdit()->left = { K::usage };
    EXPECT_TRUE(editor.setSize(K::usage, S::large));
    EXPECT_TRUE(editor.setSize(K::mirror, S::large));
    EXPECT_EQ(*port.model().sizes.get(K::mirror), S::large);

    // The terminals panel may not be squeezed into a strip lower than 64 points.
    port.env.maxHeight = 864;
    port.contextEdit()->terminals.count = 1;
    *port.modelEdit() = LayoutModel::standard();
    EXPECT_FALSE(editor.sized(K::terminals, S::wide));
}

TEST_F(LayoutEditorTest, RemovingPuttingBackResettingApplying)
{
    port.modelEdit()->left = { K::clock };
    port.modelEdit()->body = { K::usage };
    port.modelEdit()->sizes.set(K::usage, S::large);
    editor.removeWidget(K::usage);
    EXPECT_TRUE(editor.ghosts().empty());
    // The size outlives the removal, so the model still has usage as large while it is out of the
    // layout.
    EXPECT_EQ(*port.model().sizes.get(K::usage), S::large);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral(R"(remove usage layout=["clock"])"));
    EXPECT_EQ(LayoutStore::revision(), 1);

    port.modelEdit()->body = { K::music };
    port.debugLines.clear();
    // Widgets are removed one by one, the ear before the body, each with its own line showing what
    // is left, and a closing line follows. With the layout already empty the second call logs
    // nothing.
    editor.putAllBack();
    EXPECT_EQ(port.debugLines,
        (std::vector { QStringLiteral(R"(remove clock layout=["music"])"), QStringLiteral("remove music layout=[]"),
            QStringLiteral("put-all-back layout=[]") }));
    port.debugLines.clear();
    editor.putAllBack();
    EXPECT_TRUE(port.debugLines.empty());

    editor.enterEdit(true, QStringLiteral("menu"));
    // Resetting keeps the mode on; the applyLayout call below is what ends it.
    editor.resetLayout();
    EXPECT_EQ(port.model(), LayoutModel::standard());
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("layout-reset"));
    EXPECT_TRUE(editor.editing());

    int revision = LayoutStore::revision();
    editor.applyLayout(LayoutModel::standard(), QStringLiteral("reset"));
    EXPECT_FALSE(editor.editing());
    EXPECT_EQ(port.input.back(),
        QStringLiteral(
            R"(edit-mode OFF via reset layout=["terminals", "usage", "pomodoro", "clock", "battery", "launcher", "music"])"));
    EXPECT_EQ(LayoutStore::revision(), revision + 1) << "only the exit saved";

    // This model has no cells. Applied outside edit mode it gets the other log line, and clock is
    // given the cell 0,0 on the way in.
    LayoutModel other;
    other.body = { K::clock };
    editor.applyLayout(other, QStringLiteral("reset"));
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(layout from reset: ["clock"])"));
    EXPECT_EQ(port.model().cells, (KindMap<GridPos> { { K::clock, { 0, 0 } } }));
}

TEST_F(LayoutEditorTest, SummaryAndRowBoundaries)
{
    LayoutModel m;
    EXPECT_EQ(LayoutEditor::cellSummary(m), QString());
    m.body = { K::usage, K::music };
    m.sizes.set(K::usage, S::large);
    m.cells.set(K::usage, { 8, 0 });
    // An entry reads kind@column,row:size. Music has neither a cell nor a size set, so it shows a
    // dash and the default, medium.
    EXPECT_EQ(LayoutEditor::cellSummary(m), QStringLiteral("usage@8,0:large music@-:medium"));

    WidgetContext ctx;
    struct Case {
        const char* name;
        std::vector<std::tuple<K, S, GridPos>> widgets;
        // The rows where a new row could be opened without cutting through a widget. Neither row 0
        // nor the end of the layout is listed.
        std::vector<int> rows;
    } cases[] = {
        { "one row used", { { K::clock, S::small, { 0, 0 } } }, {} },
        { "a widget starting at row 2", { { K::clock, S::small, { 0, 0 } }, { K::battery, S::small, { 0, 2 } } },
            { 2 } },
        { "a large widget's rows are never boundaries",
            { { K::usage, S::large, { 0, 0 } }, { K::clock, S::small, { 4, 2 } }, { K::battery, S::small, { 0, 4 } } },
            { 4 } },
        { "empty rows are no boundary", { { K::clock, S::small, { 0, 0 } }, { K::battery, S::small, { 0, 6 } } },
            { 6 } },
    };
    // The large usage covers rows 0 to 3, so clock starting at row 2 gives no boundary there,
    // while battery at row 4 does. With battery at row 6 the gap above it adds nothing: the
    // boundary is where a widget starts.
    for (const Case& c : cases) {
        LayoutModel model;
        LayoutResult layout;
        for (auto [kind, size, pos] : c.widgets) {
            model.body.push_back(kind);
            model.sizes.set(kind, size);
            model.cells.set(kind, pos);
            layout.positions[kind] = pos;
            // The positions are set by hand rather than by the layout engine, so the used rows
            // must be worked out too: the lowest edge of any widget, its row plus its span.
            layout.usedRows = std::max(layout.usedRows, pos.row + model.span(kind, ctx).rows);
        }
        EXPECT_EQ(LayoutEditor::cleanRowBoundaries(layout, model, ctx), c.rows) << c.name;
    }
}

}

namespace {

TEST_F(LayoutEditorTest, OnlyAnArrangementOffTheGridIsPinnedLoggedAndSavedAtStart)
{
    // Already on the grid: nothing logged, nothing saved.
    port.modelEdit()->left = { K::usage };
    port.modelEdit()->body = { K::music };
    *port.modelEdit() = port.pinned(port.model());
    editor.pinOntoGrid();
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(LayoutStore::revision(), 0);

    // Off the grid: one line, the pinned model kept and saved once.
    port.modelEdit()->cells = {};
    LayoutModel expected = port.pinned(port.model());
    // If pinning changed nothing, the checks that follow would prove nothing, so the test stops
    // here.
    ASSERT_NE(expected, port.model());
    editor.pinOntoGrid();
    ASSERT_EQ(port.input.size(), 1u);
    EXPECT_EQ(port.input[0],
        QStringLiteral("layout onto grid: ") + LayoutEditor::cellSummary(expected)
            + QStringLiteral(R"( left=["usage"] right=[])"));
    EXPECT_EQ(port.model(), expected);
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Legacy row starts count as off the grid even when the cells are pinned.
    port.modelEdit()->legacyRowStarts = { K::music };
    // The previous call left the cells pinned, so the legacy row starts alone cause this second
    // line and second save.
    editor.pinOntoGrid();
    EXPECT_EQ(port.input.size(), 2u);
    EXPECT_EQ(LayoutStore::revision(), 2);
}

}
