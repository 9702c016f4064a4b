#include "island/LayoutEditor.h"

#include "support/TempDir.h"
#include "widgets/LayoutEngine.h"
#include "widgets/LayoutStore.h"

#include <gtest/gtest.h>

namespace {

using K = WidgetKind;
using S = WidgetSize;

// An island without a window: heights, clock and logs the test sets and reads; the real engine, model
// and store behind the layout calls.
class FakePort final : public LayoutEditorPort {
public:
    IslandState s;
    double clock = 100;
    double screen = 982;
    double window = 918;
    double island = 300;
    double levelFloor = 0;
    LayoutEnv env;
    std::map<K, PlacedCanvas> shown;
    std::optional<LayoutDrag> pending;
    std::vector<QString> input;
    std::vector<QString> debugLines;
    int held = 0;
    int focused = 0;
    int released = 0;
    int refreshed = 0;

    FakePort()
    {
        env.holeWidth = 200;
        env.holeLeft = [](double w) { return (w - 200) / 2; };
        env.maxWidth = 1000;
        env.collapsed = { 300, 38 };
        env.maxHeight = 864;
        env.bandTop = 124;
        s.ctx.safeTop = 38;
        s.ctx.menuBar = 38;
        s.progress = 1;
    }

    IslandState& state() override { return s; }
    double now() override { return clock; }
    double screenHeight() override { return screen; }
    double windowHeight() override { return window; }
    void setWindowHeight(double h) override { window = h; }
    double currentIslandHeight() override { return island; }
    double levelWindowFloor() override { return levelFloor; }
    LayoutEnv layoutEnv(bool editing) override
    {
        LayoutEnv e = env;
        e.editing = editing;
        return e;
    }
    LayoutResult computeLayout(const LayoutModel& model, bool editing) override
    {
        return LayoutEngine::compute(model, layoutEnv(editing), s.ctx);
    }
    LayoutModel pinned(const LayoutModel& model) override
    {
        return LayoutEngine::pinned(
            model, LayoutEngine::columns(env.maxWidth), [&](K kind) { return model.span(kind, s.ctx); });
    }
    std::optional<PlacedCanvas> widgetCanvas(K kind, double) override
    {
        auto it = shown.find(kind);
        return it == shown.end() ? std::nullopt : std::optional<PlacedCanvas>(it->second);
    }
    void refreshLayout() override
    {
        ++refreshed;
        s.layout = computeLayout(s.model, s.editing);
    }
    void logInput(const QString& line) override { input.push_back(line); }
    void debug(const QString& line) override { debugLines.push_back(line); }
    void holdOpen() override { ++held; }
    void takeFocus() override { ++focused; }
    void giveUpFocus() override { ++released; }
    std::optional<LayoutDrag> pendingIslandDrag(K kind, PointF) override
    {
        if (pending)
            pending->kind = kind;
        return pending;
    }
};

class LayoutEditorTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    FakePort port;
    LayoutEditor editor { port };

    void SetUp() override { LayoutStore::reset(); }
    void TearDown() override { LayoutStore::reset(); }

    IslandState& s() { return port.s; }
};

TEST_F(LayoutEditorTest, EnteringAndLeaving)
{
    s().model.left = { K::usage };
    s().model.body = { K::music };
    editor.endEdit(QStringLiteral("menu"));
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(LayoutStore::revision(), 0);

    editor.enterEdit(false, QStringLiteral("long-press"));
    EXPECT_TRUE(s().editing);
    EXPECT_EQ(port.input, std::vector { QStringLiteral("edit-mode ON via long-press") });
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("edit-mode on"));
    EXPECT_EQ(port.window, 982);
    EXPECT_EQ(port.focused, 1);
    EXPECT_EQ(s().editT.to, 1);
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.input.size(), 1u);

    editor.endEdit(QStringLiteral("key 53"));
    EXPECT_FALSE(s().editing);
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(edit-mode OFF via key 53 layout=["usage", "music"])"));
    EXPECT_EQ(port.debugLines.back(), QStringLiteral(R"(edit-mode off layout=["usage", "music"])"));
    EXPECT_EQ(LayoutStore::revision(), 1);
    EXPECT_EQ(port.held, 2);
    EXPECT_EQ(port.released, 1);

    // Only an outside click lets the island close; every exit saves.
    editor.enterEdit(true, QStringLiteral("menu"));
    editor.endEdit(QStringLiteral("outside-click"));
    EXPECT_EQ(port.held, 3);
    EXPECT_EQ(LayoutStore::revision(), 2);
    // The self-test and a simulated pointer take no focus.
    EXPECT_EQ(port.focused, 1);
    s().fakePointer = PointF { 1, 1 };
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.focused, 1);
}

TEST_F(LayoutEditorTest, LongPress)
{
    s().longPress = LongPress { .point = { 10, 10 }, .start = 100, .kind = std::nullopt };
    port.clock = 100.49;
    editor.stepEdit(1.0 / 60);
    EXPECT_FALSE(s().editing);
    port.clock = 100.5;
    editor.stepEdit(1.0 / 60);
    EXPECT_TRUE(s().editing);
    EXPECT_FALSE(editor.drag);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("long-press kind=-"));
    EXPECT_FALSE(s().longPress);
    std::size_t lines = port.debugLines.size();
    editor.stepEdit(1.0 / 60);
    EXPECT_EQ(port.debugLines.size(), lines);

    // Still opening: nothing.
    editor.endEdit(QStringLiteral("test"));
    s().progress = 0.9;
    editor.fireLongPress(LongPress { .point = {}, .start = 100, .kind = K::clock });
    EXPECT_FALSE(s().editing);

    // On a widget: a pending drag, and the widget dips.
    s().progress = 1;
    port.pending = LayoutDrag {};
    editor.fireLongPress(LongPress { .point = { 5, 5 }, .start = 100, .kind = K::clock });
    EXPECT_TRUE(s().editing);
    ASSERT_TRUE(editor.drag);
    EXPECT_EQ(editor.drag->kind, K::clock);
    EXPECT_FALSE(editor.drag->started);
    EXPECT_EQ(s().pressKind, K::clock);
    EXPECT_EQ(s().pressT.to, 0.97);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("long-press kind=clock"));
}

TEST_F(LayoutEditorTest, PanelHeight)
{
    editor.enterEdit(false, QStringLiteral("menu"));
    EXPECT_EQ(port.window, 982);
    editor.endEdit(QStringLiteral("done"));
    port.island = 500;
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
        s().approvalShown = c.approval ? std::optional<ApprovalView>(ApprovalView {}) : std::nullopt;
        port.window = 100;
        port.island = 50;
        editor.stepEdit(0.1);
        EXPECT_EQ(port.window, c.height) << c.name;
    }
}

TEST_F(LayoutEditorTest, GhostsLeaveWhenTheirFadeEnds)
{
    s().model = LayoutModel::standard();
    port.shown[K::clock] = PlacedCanvas {
        .canvas = WidgetCanvas { .originX = 10, .topY = 20 }, .size = { 184, 184 }, .placement = Placement::body
    };
    port.shown[K::music] = port.shown[K::clock];
    editor.removeWidget(K::clock);
    port.clock += 0.1;
    editor.removeWidget(K::music);
    editor.removeWidget(K::usage);
    ASSERT_EQ(editor.ghosts().size(), 2u);
    EXPECT_EQ(editor.ghosts()[0].topLeft, (PointF { 10, 20 }));
    EXPECT_FALSE(editor.ghosts()[0].card);
    port.clock += 0.06;
    editor.stepEdit(0.06);
    ASSERT_EQ(editor.ghosts().size(), 1u);
    EXPECT_EQ(editor.ghosts()[0].kind, K::music);
    EXPECT_EQ(s().ghostCount, 1);
    port.clock += 0.1;
    editor.stepEdit(0.1);
    EXPECT_TRUE(editor.ghosts().empty());
}

TEST_F(LayoutEditorTest, ResizingUnderTheHeightCap)
{
    s().model.body = { K::clock, K::battery };
    s().model = port.pinned(s().model);
    port.refreshLayout();

    EXPECT_FALSE(editor.setSize(K::terminals, S::small));
    EXPECT_TRUE(port.input.empty());

    EXPECT_TRUE(editor.setSize(K::battery, S::medium));
    EXPECT_EQ(s().model.body, (std::vector { K::battery, K::clock }));
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("size battery medium"));
    EXPECT_EQ(
        port.input.back(), QStringLiteral("  size battery -> medium cells=") + LayoutEditor::cellSummary(s().model));
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Body top 124, so a 4-row widget needs 124 + 4 × 48 − 8 + 18 = 326.
    port.env.maxHeight = 300;
    LayoutModel before = s().model;
    EXPECT_FALSE(editor.setSize(K::battery, S::large));
    EXPECT_EQ(port.input.back(), QStringLiteral("  size battery -> large refused: over the height cap"));
    EXPECT_EQ(s().model, before);
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Ear widgets and unplaced widgets are never refused.
    s().model.left = { K::usage };
    EXPECT_TRUE(editor.setSize(K::usage, S::large));
    EXPECT_TRUE(editor.setSize(K::mirror, S::large));
    EXPECT_EQ(*s().model.sizes.get(K::mirror), S::large);

    // The terminals panel may not be squeezed into a strip lower than 64 points.
    port.env.maxHeight = 864;
    s().ctx.terminals.count = 1;
    s().model = LayoutModel::standard();
    EXPECT_FALSE(editor.sized(K::terminals, S::wide));
}

TEST_F(LayoutEditorTest, RemovingPuttingBackResettingApplying)
{
    s().model.left = { K::clock };
    s().model.body = { K::usage };
    s().model.sizes.set(K::usage, S::large);
    editor.removeWidget(K::usage);
    EXPECT_TRUE(editor.ghosts().empty());
    EXPECT_EQ(*s().model.sizes.get(K::usage), S::large);
    EXPECT_EQ(port.debugLines.back(), QStringLiteral(R"(remove usage layout=["clock"])"));
    EXPECT_EQ(LayoutStore::revision(), 1);

    s().model.body = { K::music };
    port.debugLines.clear();
    editor.putAllBack();
    EXPECT_EQ(port.debugLines,
        (std::vector { QStringLiteral(R"(remove clock layout=["music"])"), QStringLiteral("remove music layout=[]"),
            QStringLiteral("put-all-back layout=[]") }));
    port.debugLines.clear();
    editor.putAllBack();
    EXPECT_TRUE(port.debugLines.empty());

    editor.enterEdit(true, QStringLiteral("menu"));
    editor.resetLayout();
    EXPECT_EQ(s().model, LayoutModel::standard());
    EXPECT_EQ(port.debugLines.back(), QStringLiteral("layout-reset"));
    EXPECT_TRUE(s().editing);

    int revision = LayoutStore::revision();
    editor.applyLayout(LayoutModel::standard(), QStringLiteral("reset"));
    EXPECT_FALSE(s().editing);
    EXPECT_EQ(port.input.back(),
        QStringLiteral(
            R"(edit-mode OFF via reset layout=["terminals", "usage", "pomodoro", "clock", "battery", "launcher", "music"])"));
    EXPECT_EQ(LayoutStore::revision(), revision + 1) << "only the exit saved";

    LayoutModel other;
    other.body = { K::clock };
    editor.applyLayout(other, QStringLiteral("reset"));
    EXPECT_EQ(port.input.back(), QStringLiteral(R"(layout from reset: ["clock"])"));
    EXPECT_EQ(s().model.cells, (KindMap<GridPos> { { K::clock, { 0, 0 } } }));
}

TEST_F(LayoutEditorTest, SummaryAndRowBoundaries)
{
    LayoutModel m;
    EXPECT_EQ(LayoutEditor::cellSummary(m), QString());
    m.body = { K::usage, K::music };
    m.sizes.set(K::usage, S::large);
    m.cells.set(K::usage, { 8, 0 });
    EXPECT_EQ(LayoutEditor::cellSummary(m), QStringLiteral("usage@8,0:large music@-:medium"));

    WidgetContext ctx;
    struct Case {
        const char* name;
        std::vector<std::tuple<K, S, GridPos>> widgets;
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
    for (const Case& c : cases) {
        LayoutModel model;
        LayoutResult layout;
        for (auto [kind, size, pos] : c.widgets) {
            model.body.push_back(kind);
            model.sizes.set(kind, size);
            model.cells.set(kind, pos);
            layout.positions[kind] = pos;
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
    s().model.left = { K::usage };
    s().model.body = { K::music };
    s().model = port.pinned(s().model);
    editor.pinOntoGrid();
    EXPECT_TRUE(port.input.empty());
    EXPECT_EQ(LayoutStore::revision(), 0);

    // Off the grid: one line, the pinned model kept and saved once.
    s().model.cells = {};
    LayoutModel expected = port.pinned(s().model);
    ASSERT_NE(expected, s().model);
    editor.pinOntoGrid();
    ASSERT_EQ(port.input.size(), 1u);
    EXPECT_EQ(port.input[0],
        QStringLiteral("layout onto grid: ") + LayoutEditor::cellSummary(expected)
            + QStringLiteral(R"( left=["usage"] right=[])"));
    EXPECT_EQ(s().model, expected);
    EXPECT_EQ(LayoutStore::revision(), 1);

    // Legacy row starts count as off the grid even when the cells are pinned.
    s().model.legacyRowStarts = { K::music };
    editor.pinOntoGrid();
    EXPECT_EQ(port.input.size(), 2u);
    EXPECT_EQ(LayoutStore::revision(), 2);
}

}
