// The layout edit mode of the running program: entered by a long press or a direct drag, its palette,
// Done button and remove badges pressed, tiles dragged into the island and saved, the layout carried to
// a further island, and the frames a pressed tile needs. The pointer goes through the island panel's
// window as the window system delivers it, so the program's own outside-click monitor sees each press
// and Qt knows when the button is held.

#include "app/ProgramIsland.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/PlacedCanvas.h"
#include "island/IslandView.h"
#include "island/LayoutEditor.h"
#include "island/WidgetPalette.h"
#include "program/ProgramFixture.h"
#include "program/WindowPointer.h"
#include "widgets/LayoutStore.h"

#include <QCursor>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

LayoutEditor& editorOf(IslandController& c)
{
    LayoutEditor* editor = &c.editor();
    if (!editor)
        throw std::runtime_error("the island has no layout editor");
    return *editor;
}

PointF centre(const RectF& r)
{
    return { r.midX(), r.midY() };
}

// A placed body widget of the open island other than the session list, with its drawn frame.
std::optional<std::pair<WidgetKind, RectF>> bodyWidget(IslandController& c)
{
    for (const auto& [kind, placement] : c.layout().result().placements) {
        if (placement != Placement::body || kind == WidgetKind::terminals)
            continue;
        std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
        if (!placed)
            continue;
        RectF r = placed->canvas.rect({ 0, 0, placed->size.width, placed->size.height });
        if (r.width > 8 && r.height > 8)
            return std::pair { kind, r };
    }
    return std::nullopt;
}

// The palette tile of a kind in view coordinates, where it is drawn now.
std::optional<RectF> tileFrame(IslandController& c, WidgetKind kind)
{
    WidgetPalette& palette = editorOf(c).palette();
    auto it = palette.tiles().find(kind);
    if (it == palette.tiles().end())
        return std::nullopt;
    return WidgetPalette::toView(palette.card(), it->second.current());
}

RectF doneButton(IslandController& c)
{
    RectF card = editorOf(c).palette().card();
    return WidgetPalette::toView(card, WidgetPalette::doneButton(card.width));
}

// Every tile is shown at full strength in its resting place.
bool paletteSettled(IslandController& c)
{
    WidgetPalette& palette = editorOf(c).palette();
    const double now = c.now();
    std::vector<WidgetKind> kinds = palette.paletteKinds();
    if (palette.tiles().size() != kinds.size())
        return false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto tile = palette.tiles().find(kinds[i]);
        auto fade = palette.fades().find(kinds[i]);
        if (tile == palette.tiles().end() || fade == palette.fades().end())
            return false;
        if (!(fade->second.value(now) >= 1) || !(tile->second.current() == palette.paletteTileTarget(int(i))))
            return false;
    }
    return true;
}

bool editSettled(IslandController& c)
{
    return c.editor().editing() && c.editor().editT().finished(c.now()) && !c.editor().dragging() && paletteSettled(c);
}

int countOf(const std::string& needle)
{
    std::vector<std::string> lines = ProgramFixture::logLines();
    return int(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; }));
}

// The layout file as the program would read it back.
std::optional<LayoutModel> savedLayout()
{
    std::ifstream in(LayoutStore::url());
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return LayoutModel::fromJson(json);
}

// The same model after a trip through the file's form, to compare with what the file holds.
LayoutModel asSaved(const LayoutModel& model)
{
    return *LayoutModel::fromJson(model.toJson());
}

bool placed(const LayoutModel& m, WidgetKind kind)
{
    for (const std::vector<WidgetKind>* list : { &m.left, &m.right, &m.body }) {
        if (std::find(list->begin(), list->end(), kind) != list->end())
            return true;
    }
    return false;
}

class ProgramEditMode : public ::testing::Test {
protected:
    ProgramFixture program;
    IslandController& c = program.island();
    WindowPointer pointer { c };

    void SetUp() override { ASSERT_TRUE(program.openIsland()); }

    // A long press on a placed widget, then its release: the edit mode with nothing picked up.
    void enterByLongPress(IslandController& island, WindowPointer& on)
    {
        std::optional<std::pair<WidgetKind, RectF>> widget = bodyWidget(island);
        ASSERT_TRUE(widget) << "no body widget laid out";
        PointF at = centre(widget->second);
        const double h0 = island.canvas()->height();
        on.press(at);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.editor().editing(); }, 30000));
        // Released where it was pressed: the panel grew downward, so that spot is higher in the view.
        on.release({ at.x, at.y + island.canvas()->height() - h0 });
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return editSettled(island); }, 30000));
    }
    void enterByLongPress() { enterByLongPress(c, pointer); }

    // Starts dragging the first palette tile and brings it over the island onto a cell of the grid that
    // no widget takes, the button kept down. The kind and that cell; the pointer stays at m_dragPoint.
    std::pair<WidgetKind, GridPos> dragTileToAFreeCell()
    {
        LayoutEditor& editor = editorOf(c);
        std::vector<WidgetKind> kinds = editor.palette().paletteKinds();
        if (kinds.empty())
            throw std::runtime_error("the palette is empty");
        const WidgetKind kind = kinds.front();
        const PointF from = centre(*tileFrame(c, kind));
        pointer.press(from);
        RectF island = c.geometry().currentIsland(c);
        PointF last { island.midX(), island.midY() };
        pointer.moveInSteps(from, last, 8);
        if (!editor.drag || !editor.drag->started)
            throw std::runtime_error("the tile did not lift");

        // Where the pointer must be for the dragged widget to stand over a cell (the editor's own
        // reckoning of the widget's grid position, turned round).
        const LayoutResult& layout = c.layout().result();
        const GridSpan span = c.layout().model().span(kind, c.layout().context());
        auto pointerFor = [&](GridPos cell) {
            const DragState& d = *editor.drag;
            const double l = d.lift.value(c.now());
            double y = 48.0 * cell.row;
            if (layout.terminalsRow && cell.row >= *layout.terminalsRow)
                y += layout.terminalsHeight + 8;
            const double left = island.midX() - layout.width / 2 + 22 + 48.0 * cell.col;
            const double cx = left + d.size.width / 2;
            const double cy = island.maxY() - layout.bodyTop - y - d.size.height / 2;
            return PointF { cx - l * d.size.width / 2 + l * d.grab.x, cy + l * d.size.height / 2 - l * d.grab.y };
        };
        auto taken = [&](GridPos cell) {
            for (const auto& [other, pos] : layout.positions) {
                if (other == kind)
                    continue;
                GridSpan o = c.layout().model().span(other, c.layout().context());
                if (cell.col < pos.col + o.cols && pos.col < cell.col + span.cols && cell.row < pos.row + o.rows
                    && pos.row < cell.row + span.rows)
                    return true;
            }
            return false;
        };
        for (int row = 0; row + span.rows <= layout.editRows; row += 2) {
            for (int col = 0; col + span.cols <= layout.editCols; col += 2) {
                GridPos cell { col, row };
                if (taken(cell))
                    continue;
                PointF p = pointerFor(cell);
                pointer.moveInSteps(last, p, 3);
                last = p;
                const std::optional<DragState>& drag = editor.drag;
                if (drag && drag->target && drag->target->kind == DropTarget::Case::cell && drag->target->pos == cell) {
                    m_dragPoint = p;
                    return { kind, cell };
                }
            }
        }
        throw std::runtime_error("the drag found no free cell");
    }
    PointF m_dragPoint;
};

TEST_F(ProgramEditMode, ALongPressThenReleaseLeavesNoDrag)
{
    std::optional<std::pair<WidgetKind, RectF>> widget = bodyWidget(c);
    ASSERT_TRUE(widget);
    PointF at = centre(widget->second);
    const double h0 = c.canvas()->height();
    pointer.press(at);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.editor().editing(); }, 30000));
    EXPECT_TRUE(ProgramFixture::logHas("edit-mode ON via long-press"));
    // The widget is picked up, waiting for the pointer to move.
    ASSERT_TRUE(editorOf(c).drag.has_value());
    EXPECT_EQ(editorOf(c).drag->kind, widget->first);
    EXPECT_FALSE(editorOf(c).drag->started);

    // Released where it was pressed: the panel grew downward, so that spot is higher in the view.
    pointer.release({ at.x, at.y + c.canvas()->height() - h0 });
    ProgramFixture::turn(1500);
    EXPECT_FALSE(ProgramFixture::logHas("  drag-start")) << "released in place, nothing moved";
    EXPECT_FALSE(editorOf(c).drag.has_value());
    EXPECT_FALSE(c.editor().dragging());
    EXPECT_TRUE(c.editor().editing());
    EXPECT_EQ(countOf("stale drag"), 0);
    EXPECT_EQ(countOf("stale press"), 0);
}

TEST_F(ProgramEditMode, DoneEndsTheModeWithReasonDone)
{
    enterByLongPress();
    RectF done = doneButton(c);
    IslandInput* input = &c.input();
    EXPECT_TRUE(input->accepts(c, centre(done))) << "the palette lies inside the panel's input shape";
    std::vector<RectF> region = input->acceptedRegion(c);
    EXPECT_TRUE(std::any_of(region.begin(), region.end(), [&](const RectF& r) { return r.contains(centre(done)); }));

    pointer.press(centre(done));
    EXPECT_TRUE(c.editor().editing()) << "Done acts on its release";
    EXPECT_TRUE(c.editor().donePressed());
    pointer.release(centre(done));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.editor().editing(); }, 30000));
    EXPECT_TRUE(ProgramFixture::logHas("edit-mode OFF via done layout="));
    EXPECT_FALSE(ProgramFixture::logHas("edit-mode OFF via outside-click"));
    // The island stays open after Done.
    EXPECT_TRUE(c.inspect().open().wantsOpen());
}

TEST_F(ProgramEditMode, APaletteTileDraggedToAFreeCellLandsInTheSavedLayoutFile)
{
    enterByLongPress();
    const LayoutModel before = c.layout().model();
    auto [kind, cell] = dragTileToAFreeCell();
    EXPECT_FALSE(placed(before, kind));
    pointer.release(m_dragPoint);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.editor().dragging(); }, 30000));

    std::optional<LayoutModel> saved = savedLayout();
    ASSERT_TRUE(saved);
    ASSERT_NE(std::find(saved->body.begin(), saved->body.end(), kind), saved->body.end());
    ASSERT_NE(saved->cells.get(kind), nullptr);
    EXPECT_EQ(*saved->cells.get(kind), cell);
    // Nothing placed before is lost.
    for (const std::vector<WidgetKind>* list : { &before.left, &before.right, &before.body }) {
        for (WidgetKind k : *list)
            EXPECT_TRUE(placed(*saved, k)) << WidgetKinds::rawValue(k).toStdString();
    }
    EXPECT_EQ(*saved, asSaved(c.layout().model()));
    EXPECT_TRUE(ProgramFixture::logHas("  drop " + WidgetKinds::rawValue(kind).toStdString() + " -> cell("));
}

TEST_F(ProgramEditMode, ADirectDragEntersTheModeWithReasonDirectDrag)
{
    EXPECT_FALSE(c.editor().editing());
    std::optional<std::pair<WidgetKind, RectF>> widget = bodyWidget(c);
    ASSERT_TRUE(widget);
    PointF from = centre(widget->second);
    const double h0 = c.canvas()->height();
    pointer.press(from);
    // Moved well within the long press's half second.
    pointer.move({ from.x + 12, from.y - 6 });
    ASSERT_TRUE(c.editor().editing());
    EXPECT_TRUE(ProgramFixture::logHas("edit-mode ON via direct-drag"));
    ASSERT_TRUE(editorOf(c).drag.has_value());
    EXPECT_TRUE(editorOf(c).drag->started);
    EXPECT_EQ(editorOf(c).drag->kind, widget->first);
    EXPECT_TRUE(
        ProgramFixture::logHas("  drag-start " + WidgetKinds::rawValue(widget->first).toStdString() + " palette=0"));

    // The panel grew downward for the edit mode, so the same place is higher in the view now.
    const double dy = c.canvas()->height() - h0;
    pointer.release({ from.x + 12, from.y - 6 + dy });
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.editor().dragging(); }, 30000));
    EXPECT_FALSE(editorOf(c).drag.has_value());
    ProgramFixture::turn(800);
    EXPECT_EQ(countOf("stale drag"), 0);
    std::optional<LayoutModel> saved = savedLayout();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(placed(*saved, widget->first)) << "dropped back into the island";
}

// Paints of the island view that cover a rectangle, each with whether the palette was at rest then.
class PaintWatch final : public QObject {
public:
    PaintWatch(IslandController& c, const RectF& area)
        : m_c(c)
    {
        IslandView& view = *c.canvas();
        m_area = QRect(int(area.minX()), int(view.height() - area.maxY()), int(area.width), int(area.height));
        view.installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (IslandView* view = m_c.canvas())
            view->removeEventFilter(this);
    }

    // Whether each paint since the last clear found every tile faded in and in place.
    std::vector<bool> paints;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().intersects(m_area))
            paints.push_back(paletteSettled(m_c));
        return false;
    }

private:
    IslandController& m_c;
    QRect m_area;
};

TEST_F(ProgramEditMode, APressedTileKeepsTheFrameRedrawnUntilItsFadeAndSpringsSettle)
{
    enterByLongPress();
    std::vector<WidgetKind> kinds = editorOf(c).palette().paletteKinds();
    ASSERT_GE(kinds.size(), 2u);
    WidgetKind kind = kinds.front();
    RectF tile = *tileFrame(c, kind);
    // The whole first row of tiles: the others slide into the pressed tile's place and back.
    RectF card = editorOf(c).palette().card();
    PaintWatch watch(c, { card.minX(), tile.minY(), card.width, tile.height });
    ProgramFixture::turn(200);
    watch.paints.clear();

    pointer.press(centre(tile));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return editorOf(c).palette().tiles().count(kind) == 0; }))
        << "a pressed tile leaves the palette";
    pointer.release(centre(tile));
    const std::size_t atRelease = watch.paints.size();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return paletteSettled(c); }, 30000));
    ProgramFixture::turn(300);

    ASSERT_GT(watch.paints.size(), atRelease) << "the tile came back without a frame drawn";
    EXPECT_TRUE(watch.paints.back()) << "the last frame drawn shows the tile still fading or sliding";
    // Several frames carry the fade, not one.
    EXPECT_GE(watch.paints.size() - atRelease, 3u);
    EXPECT_TRUE(editorOf(c).palette().tiles().count(kind));
}

TEST_F(ProgramEditMode, ALayoutEditOnOneIslandReachesAFurtherIsland)
{
    // As the program mounts an island on a second screen.
    std::shared_ptr<IslandController> further = program.furtherIsland();
    IslandController* second = further.get();
    ProgramFixture::turn(300);
    ASSERT_EQ(asSaved(second->layout().model()), asSaved(c.layout().model()));

    // On the primary: a widget's remove badge, then Done.
    enterByLongPress();
    std::vector<RectF> badges = c.editor().badgeRects();
    ASSERT_FALSE(badges.empty());
    std::optional<WidgetKind> removed = c.editor().hitBadge(centre(badges.back()));
    ASSERT_TRUE(removed);
    pointer.press(centre(badges.back()));
    pointer.release(centre(badges.back()));
    EXPECT_FALSE(placed(c.layout().model(), *removed));
    EXPECT_TRUE(c.editor().editing()) << "a badge press is no outside click";
    pointer.press(centre(doneButton(c)));
    pointer.release(centre(doneButton(c)));
    ASSERT_FALSE(c.editor().editing());

    // Each save moves the revision; the further island takes the last one, at most one reload per 0.5 s.
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return second->layout().layoutRevisionSeen() == LayoutStore::revision(); }, 30000));
    EXPECT_FALSE(placed(second->layout().model(), *removed));
    EXPECT_EQ(asSaved(second->layout().model()), asSaved(c.layout().model()));

    // And back: an edit on the further island reaches the primary.
    WindowPointer onSecond(*second);
    RectF closed = second->geometry().collapsedRect(*second);
    onSecond.press(centre(closed));
    onSecond.release(centre(closed));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return second->inspect().open().progress() > 0.99; }, 30000));
    enterByLongPress(*second, onSecond);
    std::vector<RectF> furtherBadges = second->editor().badgeRects();
    ASSERT_FALSE(furtherBadges.empty());
    std::optional<WidgetKind> also = second->editor().hitBadge(centre(furtherBadges.front()));
    ASSERT_TRUE(also);
    onSecond.press(centre(furtherBadges.front()));
    onSecond.release(centre(furtherBadges.front()));
    onSecond.press(centre(doneButton(*second)));
    onSecond.release(centre(doneButton(*second)));
    ASSERT_FALSE(second->editor().editing());
    ASSERT_TRUE(
        ProgramFixture::turnUntil([&] { return c.layout().layoutRevisionSeen() == LayoutStore::revision(); }, 30000));
    EXPECT_FALSE(placed(c.layout().model(), *also));
    EXPECT_EQ(asSaved(second->layout().model()), asSaved(c.layout().model()));
    EXPECT_EQ(*savedLayout(), asSaved(c.layout().model()));
}

TEST_F(ProgramEditMode, APressStormDuringADragLeavesNoStuckDragAndTheFileHoldsTheLayout)
{
    enterByLongPress();
    const LayoutModel before = c.layout().model();
    auto [kind, cell] = dragTileToAFreeCell();
    (void)cell;
    RectF island = c.geometry().currentIsland(c);
    RectF card = editorOf(c).palette().card();
    // A bouncing button: presses, moves and releases in quick succession, over the drop point, the
    // island, the palette and the empty panel beside them.
    const std::vector<PointF> points = { m_dragPoint, centre(island), { card.minX() + 8, card.maxY() - 20 },
        { m_dragPoint.x + 30, m_dragPoint.y - 10 }, { island.minX() + 2, island.minY() + 2 } };
    for (int i = 0; i < 45; ++i) {
        PointF p = points[std::size_t(i) % points.size()];
        switch (i % 3) {
        case 0:
            pointer.press(p);
            break;
        case 1:
            pointer.move(p);
            break;
        default:
            pointer.release(p);
            break;
        }
        if (i % 5 == 0)
            ProgramFixture::turn(16);
    }
    pointer.release(m_dragPoint);
    ProgramFixture::turn(1200);
    // The drop springs into place on the program's frames: late on a busy machine.
    ProgramFixture::turnUntil([&] { return !c.editor().dragging() && !editorOf(c).drag.has_value(); });
    EXPECT_GT(countOf("edit press ignored: drag already pending"), 0) << "a press came while the drag ran";
    EXPECT_FALSE(c.editor().dragging());
    EXPECT_FALSE(editorOf(c).drag.has_value());
    EXPECT_EQ(countOf("stale drag"), 0);

    // Whatever the storm did, leaving the mode saves exactly what the island shows.
    if (c.editor().editing())
        program.key(Qt::Key_Escape);
    ASSERT_FALSE(c.editor().editing());
    std::optional<LayoutModel> saved = savedLayout();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, asSaved(c.layout().model()));
    // Only the storm's own presses took anything away: the widgets placed before it are placed unless
    // a remove badge was hit.
    int removals = countOf("  edit press -> nothing");
    for (const std::vector<WidgetKind>* list : { &before.left, &before.right, &before.body }) {
        for (WidgetKind k : *list) {
            if (!placed(*saved, k))
                EXPECT_TRUE(removals > 0) << WidgetKinds::rawValue(k).toStdString();
        }
    }
}

TEST_F(ProgramEditMode, EscapeInTheMiddleOfADragDropsNothingAndKeepsTheSavedLayout)
{
    enterByLongPress();
    const LayoutModel before = c.layout().model();
    auto [kind, cell] = dragTileToAFreeCell();
    (void)cell;
    ASSERT_TRUE(c.layout().result().placements.count(kind)) << "the island previews the drop";

    program.key(Qt::Key_Escape);
    EXPECT_FALSE(c.editor().editing());
    EXPECT_TRUE(ProgramFixture::logHas("edit-mode OFF via key 53"));
    EXPECT_FALSE(c.editor().dragging());
    // The release that follows the key, somewhere else.
    pointer.move({ m_dragPoint.x + 20, m_dragPoint.y });
    pointer.release({ m_dragPoint.x + 20, m_dragPoint.y });
    ProgramFixture::turn(1200);
    ProgramFixture::turnUntil([&] { return !c.editor().dragging() && !editorOf(c).drag.has_value(); });

    EXPECT_FALSE(c.editor().dragging());
    EXPECT_FALSE(editorOf(c).drag.has_value());
    EXPECT_EQ(countOf("stale drag"), 0);
    EXPECT_EQ(c.layout().model(), before);
    std::optional<LayoutModel> saved = savedLayout();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, asSaved(before));
    EXPECT_FALSE(placed(*saved, kind));

    // Escape just after the release, while the dropped widget still springs into its place: the drop
    // stays, saved.
    if (c.inspect().open().progress() < 0.99)
        ASSERT_TRUE(program.openIsland());
    enterByLongPress();
    auto [landing, at] = dragTileToAFreeCell();
    pointer.release(m_dragPoint);
    program.key(Qt::Key_Escape);
    EXPECT_FALSE(c.editor().editing());
    // Saved once the drop has landed, which a busy machine's frames reach late.
    ProgramFixture::turn(600);
    ProgramFixture::turnUntil([&] {
        std::optional<LayoutModel> landed = savedLayout();
        return !c.editor().dragging() && landed && landed->cells.get(landing);
    });
    saved = savedLayout();
    ASSERT_TRUE(saved);
    ASSERT_NE(saved->cells.get(landing), nullptr);
    EXPECT_EQ(*saved->cells.get(landing), at);
    EXPECT_EQ(*saved, asSaved(c.layout().model()));
    EXPECT_FALSE(c.editor().dragging());
}

TEST_F(ProgramEditMode, ALayoutFileChangedOnDiskWhileEditingLosesNothingOfTheIslandsLayout)
{
    // Another program rewrites the file mid-edit: with another arrangement, then with damage.
    const char* rewrites[] = { R"({"version":2,"left":[],"right":[],"body":["clock"]})", "{ not json" };
    for (const char* text : rewrites) {
        SCOPED_TRACE(text);
        // After Done the island closes once the pointer is off it; open it again.
        if (c.inspect().open().progress() < 0.99)
            ASSERT_TRUE(program.openIsland());
        if (!c.editor().editing())
            enterByLongPress();
        const LayoutModel before = c.layout().model();
        {
            std::ofstream out(LayoutStore::url(), std::ios::trunc);
            out << text;
        }
        auto [kind, cell] = dragTileToAFreeCell();
        pointer.release(m_dragPoint);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !c.editor().dragging(); }, 30000));
        pointer.press(centre(doneButton(c)));
        pointer.release(centre(doneButton(c)));
        ASSERT_FALSE(c.editor().editing());

        std::optional<LayoutModel> saved = savedLayout();
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, asSaved(c.layout().model()));
        ASSERT_NE(saved->cells.get(kind), nullptr);
        EXPECT_EQ(*saved->cells.get(kind), cell);
        for (const std::vector<WidgetKind>* list : { &before.left, &before.right, &before.body }) {
            for (WidgetKind k : *list)
                EXPECT_TRUE(placed(*saved, k)) << WidgetKinds::rawValue(k).toStdString();
        }
        // The island did not take the other program's arrangement either.
        ProgramFixture::turn(700);
        EXPECT_TRUE(placed(c.layout().model(), kind));
    }
}

}
