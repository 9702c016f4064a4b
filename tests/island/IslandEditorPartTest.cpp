/*
 * Drives the edit mode through an island controller assembled with real geometry, layout, input
 * and editor parts. Each test starts from a layout file holding one clock and one music widget,
 * then checks the outcome in the editor's state, the log lines and the revision count of
 * LayoutStore. That store keeps static state shared by the tests, so it is reset before and after
 * each one. The cases cover direct calls, key events, presses and drags, and finally an action
 * that outlives its controller.
 */
#include "island/IslandEditorPart.h"

#include "IslandFixture.h"
#include "island/InputFakes.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandView.h"
#include "island/PagelessSources.h"
#include "island/WidgetPalette.h"
#include "widgets/LayoutStore.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <set>
#include <gtest/gtest.h>

namespace {

// A real island with the real geometry, layout and editor; the layout file in a temporary data home.
class IslandEditorPartTest : public ::testing::Test, public IslandFixture {
protected:
    // Members initialise in declaration order, so the variable already points into the temporary
    // directory when the layout part below is built, and it is restored only after the controller
    // is gone.
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    // Kept here as well as in the controller, so a test can ask this same instance for its
    // revision.
    std::shared_ptr<IslandEditorPart> widgets = std::make_shared<IslandEditorPart>(std::make_shared<LayoutStoreLayout>(defaults));
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        // Must come first: a test below expects a revision of exactly 1, which would otherwise
        // depend on the tests run before it.
        LayoutStore::reset();
        dir.write("share/Brightmoor/layout.json", R"({"left":["clock"],"body":["music"]})");
        // The tests count on the layout loading just as written above, with two widgets and
        // nothing added.
        defaults.setBool("layoutAddedWeChat", true);
        defaults.setBool("layoutAddedMusic", true);
        defaults.setBool("layoutAddedStickies", true);
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        parts.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        parts.widgets = widgets;
        // The island view hands keys to the island's input, which ends the mode.
        parts.input = std::make_shared<IslandInput>(
            std::make_shared<RecordingSettingsLink>(), std::make_shared<StandardInputSources>());
        c = island(parts);
    }
    // Runs before the fixture's members are destroyed, so unless a test has dropped it, the
    // controller still exists at this point.
    void TearDown() override { LayoutStore::reset(); }
};

TEST_F(IslandEditorPartTest, TheIslandLoadsItsLayoutAndEditsIt)
{
    EXPECT_EQ(c->layout().model().left, std::vector { WidgetKind::clock });
    EXPECT_EQ(c->layout().model().body, std::vector { WidgetKind::music });

    LayoutEditor& editor = c->editor();
    editor.enterEdit(true, QStringLiteral("menu"));
    EXPECT_TRUE(c->editor().editing());
    EXPECT_TRUE(c->open().wantsOpen());
    // The panel spans the screen while editing.
    EXPECT_DOUBLE_EQ(IslandGeometry::panelSize(*c).height, 1117);
    // No refreshLayout is called here, so the row count has to be right as soon as enterEdit
    // returns.
    EXPECT_TRUE(c->layout().result().editRows >= 2);

    editor.endEdit(QStringLiteral("key 53"));
    std::vector<std::string> lines = logLines();
    // Both searches run over one stored copy of the log, which is what makes comparing the two
    // iterators for order valid.
    auto on = std::find(lines.begin(), lines.end(), "edit-mode ON via menu");
    auto off = std::find(lines.begin(), lines.end(), R"(edit-mode OFF via key 53 layout=["clock", "music"])");
    EXPECT_NE(on, lines.end());
    EXPECT_NE(off, lines.end());
    EXPECT_LT(on, off);
    // Loading plus one edit session that moved nothing leaves the count at one.
    EXPECT_EQ(LayoutStore::revision(), 1);
}

TEST_F(IslandEditorPartTest, EscapeReturnAndEnterEndTheModeOnlyWhileEditing)
{
    LayoutEditor& editor = c->editor();
    // Return and Enter are separate Qt keys, and each must be logged under its own number.
    struct Case {
        Qt::Key key;
        const char* line;
    } cases[] = {
        { Qt::Key_Escape, R"(edit-mode OFF via key 53 layout=["clock", "music"])" },
        { Qt::Key_Return, R"(edit-mode OFF via key 36 layout=["clock", "music"])" },
        { Qt::Key_Enter, R"(edit-mode OFF via key 76 layout=["clock", "music"])" },
    };
    for (const Case& k : cases) {
        // The previous pass ended the mode, so each key needs it entered afresh.
        editor.enterEdit(false, QStringLiteral("menu"));
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        // sendEvent delivers synchronously and does not take ownership, so a stack event is fine
        // and the result can be checked at once.
        QCoreApplication::sendEvent(c->canvas(), &press);
        EXPECT_FALSE(c->editor().editing()) << k.line;
        EXPECT_EQ(logLines().back(), k.line);
    }
    // Outside the mode the keys are not taken, and other keys never are.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(c->canvas(), &escape);
    editor.enterEdit(false, QStringLiteral("menu"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(c->canvas(), &space);
    EXPECT_TRUE(c->editor().editing());
}

TEST_F(IslandEditorPartTest, TheIslandsPressesPaletteAndBadgesReachItsEditor)
{
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    LayoutEditor& editor = c->editor();
    // One frame at 60 Hz. The editor steps last so that it works from the frames just laid out.
    auto frame = [&] {
        uptime += 1.0 / 60;
        c->layout().refreshLayout(*c);
        // The widgets stand in their laid-out frames (the motion part's springs are not here).
        c->layout().snapShownFrames(*c);
        c->layout().stepLayout(*c, 1.0 / 60);
        editor.stepEdit(1.0 / 60);
    };
    // Laying out once first means the badge list is empty because the mode is off, not because no
    // widget has a frame.
    frame();
    EXPECT_TRUE(editor.badgeRects().empty()) << "no badges outside the edit mode";
    editor.enterEdit(false, QStringLiteral("menu"));
    // 30 frames of 1/60 s give the palette half a second to move before its tiles' current
    // positions are read.
    for (int i = 0; i < 30; ++i)
        frame();

    // The palette card: its height, and a tile under its frame.
    EXPECT_GE(editor.palette().paletteHeight(520), 114);
    WidgetKind first = editor.palette().paletteKinds().front();
    // Tile frames are relative to the card, while hit tests take view coordinates.
    RectF tile = WidgetPalette::toView(editor.palette().card(), editor.palette().tiles().at(first).current());
    PointF onTile { tile.midX(), tile.midY() };
    ASSERT_TRUE(editor.palette().hitPaletteTile(onTile));
    EXPECT_EQ(editor.palette().hitPaletteTile(onTile)->first, first);

    // The remove badges: one square per placed widget, each answering for its widget.
    std::vector<RectF> badges = editor.badgeRects();
    ASSERT_EQ(badges.size(), 2u);
    // A set ignores badge order, and two badges answering for the same widget would leave one
    // element instead of two.
    std::set<WidgetKind> hit;
    for (const RectF& r : badges) {
        std::optional<WidgetKind> kind = editor.hitBadge({ r.midX(), r.midY() });
        ASSERT_TRUE(kind);
        hit.insert(*kind);
    }
    EXPECT_EQ(hit, (std::set { WidgetKind::clock, WidgetKind::music }));

    // The island takes presses on the palette and the badges, and its input shape covers them.
    IslandInput& input = c->input();
    std::vector<RectF> region = input.acceptedRegion(*c);
    auto inRegion = [&](PointF p) {
        return std::any_of(region.begin(), region.end(), [&](const RectF& r) { return r.contains(p); });
    };
    for (PointF p : { onTile, PointF { badges[0].midX(), badges[0].midY() } }) {
        EXPECT_TRUE(input.accepts(*c, p));
        EXPECT_TRUE(inRegion(p));
    }

    // A press on a tile is a pending drag the log line names; moving starts it, the release drops it.
    editor.editMouseDown(onTile);
    // This is a copy taken before the move, so the drag has to be queried again afterwards to see
    // it started.
    std::optional<WidgetDragInfo> drag = editor.dragInfo();
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->kind, first);
    EXPECT_FALSE(drag->started);
    RectF island = c->geometry().currentIsland(*c);
    editor.editMouseDragged({ island.midX(), island.maxY() - 60 });
    ASSERT_TRUE(editor.dragInfo());
    EXPECT_TRUE(editor.dragInfo()->started);
    // Read after the move but before the release, so the increase checked below can only come from
    // the drop.
    const int revision = widgets->layoutRevision();
    EXPECT_EQ(revision, LayoutStore::revision());
    editor.editMouseUp({ island.midX(), island.maxY() - 60 });
    EXPECT_FALSE(editor.dragInfo());
    EXPECT_FALSE(c->editor().dragging());
    EXPECT_GT(widgets->layoutRevision(), revision) << "the drop saved";
}

TEST_F(IslandEditorPartTest, ADirectDragEntersTheMode)
{
    c->open().snapTo(1);
    c->open().requestOpen(c->open().openIntent(), c->now());
    c->layout().refreshLayout(*c);
    c->layout().snapShownFrames(*c);
    c->layout().stepLayout(*c, 1.0 / 60);
    std::optional<PlacedCanvas> placed = c->geometry().widgetCanvas(*c, WidgetKind::music, 1);
    ASSERT_TRUE(placed);
    // Maps the widget's own bounds, from 0,0 to its size, through its canvas to find its centre in
    // the view.
    RectF r = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
    PointF from { r.midX(), r.midY() };
    // The two points lie 20 apart. Unlike a palette press, which waits for a move, this call must
    // leave the drag already started.
    c->editor().beginDirectDrag(WidgetKind::music, from, { from.x + 20, from.y });
    EXPECT_TRUE(c->editor().editing());
    EXPECT_TRUE(c->editor().dragging());
    std::optional<WidgetDragInfo> drag = c->editor().dragInfo();
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->kind, WidgetKind::music);
    EXPECT_TRUE(drag->started);
    std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "edit-mode ON via direct-drag"), lines.end());
}

TEST_F(IslandEditorPartTest, ActionsDoNothingOnceTheIslandIsGone)
{
    int ran = 0;
    // The callback is handed the editor rather than capturing it, so it holds no reference into
    // the controller.
    std::function<void()> enter = IslandEditorPart::editorAction(*c, [&](LayoutEditor& editor) {
        ++ran;
        editor.enterEdit(true, QStringLiteral("menu"));
    });
    // Running once while the island lives proves the action works, so the unchanged count later is
    // down to the controller being gone.
    enter();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(c->editor().editing());

    c.reset();
    enter();
    EXPECT_EQ(ran, 1);
}

}
