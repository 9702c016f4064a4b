/*
 * Runs the edit mode of the island's widget arrangement and turns resize, removal, reset and
 * outside layouts into stored models. Such a change copies or builds a LayoutModel, has the port
 * pin it to the grid, and goes through store(), which adopts, saves, lays out and publishes it. A
 * drag stays apart from the stored model and is applied to a copy by apply(). The edit state, the
 * drag and the ghosts are shared with the palette and the drawing. stepEdit() has to run each
 * frame, since it fires long presses, retires finished ghosts and brings the window height down
 * after the mode has faded out.
 */
#include "island/LayoutEditor.h"

#include "island/IslandInput.h"
#include "island/IslandLayout.h"

#include "widgets/LayoutStore.h"
#include "widgets/WidgetRegistry.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

QString raw(WidgetKind kind)
{
    return WidgetKinds::rawValue(kind);
}

QString raw(WidgetSize size)
{
    return WidgetSizes::rawValue(size);
}

} // namespace

LayoutEditor::LayoutEditor(LayoutEditorPort& port, FrameRequests& requests)
    : m_port(port)
    , m_requests(requests)
{
}

void LayoutEditor::changed()
{
    m_requests.request(Need::editor);
}

void LayoutEditor::changed(const Tween& moving)
{
    changed();
    m_requests.keepWhile(Need::editor, moving);
}

void LayoutEditor::animate(Tween& tween, double to, double duration, double now)
{
    // The tween gets its new end and duration first, so the frame request is kept for this run.
    tween.retarget(to, now, TweenMotion { .duration = duration });
    changed(tween);
}

QString LayoutEditor::listOf(const LayoutModel& model)
{
    QStringList names;
    // The ears come before the body with no mark between them, so the log line tells which widgets
    // are placed but not where.
    for (const std::vector<WidgetKind>* list : { &model.left, &model.right, &model.body }) {
        for (WidgetKind kind : *list)
            names << QLatin1Char('"') + raw(kind) + QLatin1Char('"');
    }
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void LayoutEditor::pinOntoGrid()
{
    LayoutModel p = m_port.pinned(m_port.widgets().model());
    // A model that pinning leaves equal is still written while it carries legacy row starts.
    if (p == m_port.widgets().model() && m_port.widgets().model().legacyRowStarts.empty())
        return;
    auto quoted = [](const std::vector<WidgetKind>& kinds) {
        QStringList names;
        for (WidgetKind kind : kinds)
            names << QLatin1Char('"') + raw(kind) + QLatin1Char('"');
        return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    };
    m_port.logInput(QStringLiteral("layout onto grid: ") + cellSummary(p) + QStringLiteral(" left=") + quoted(p.left)
        + QStringLiteral(" right=") + quoted(p.right));
    m_port.widgets().adoptModel(m_requests, p);
    LayoutStore::save(m_port.widgets().model());
    changed();
}

QString LayoutEditor::cellSummary(const LayoutModel& model)
{
    QStringList pieces;
    for (WidgetKind kind : model.body) {
        const GridPos* cell = model.cells.get(kind);
        // Column comes before row, so 8,0 is column 8 in the top row; a body widget without a cell
        // shows a dash.
        QString at
            = cell ? QString::number(cell->col) + QLatin1Char(',') + QString::number(cell->row) : QStringLiteral("-");
        pieces << raw(kind) + QLatin1Char('@') + at + QLatin1Char(':') + raw(model.size(kind));
    }
    return pieces.join(QLatin1Char(' '));
}

// Row 0 and the bottom edge are not candidates. With 4 used rows, one widget on rows 0-1 and
// another on rows 2-3, boundaries 1 and 3 each cut through a widget, while 2 is where the second
// starts, so the result is just 2.
std::vector<int> LayoutEditor::cleanRowBoundaries(
    const LayoutResult& layout, const LayoutModel& model, const WidgetContext& ctx)
{
    std::vector<int> rows;
    if (layout.usedRows < 2)
        return rows;
    for (int b = 1; b < layout.usedRows; ++b) {
        bool starts = false;
        bool crossed = false;
        for (const auto& [kind, pos] : layout.positions) {
            long long h = model.span(kind, ctx).rows;
            // Both comparisons are strict, so a widget that ends or starts exactly at the boundary
            // does not cross it.
            crossed = crossed || (pos.row < b && b < pos.row + h);
            starts = starts || pos.row == b;
        }
        if (starts && !crossed)
            rows.push_back(b);
    }
    return rows;
}

bool LayoutEditor::islandOpen() const
{
    // A preview state decides alone, whatever the real opening progress is. Without one, the
    // island counts as open above 0.9 progress, shortly before the motion ends.
    if (const std::optional<int> preview = m_port.previewDrawState())
        return *preview == 2;
    return m_port.snapshotRendering()
        || (m_port.open().progress() >= 0 && (m_port.open().progress() >= 1 || m_port.open().progress() > 0.9));
}

void LayoutEditor::enterEdit(bool fromTest, const QString& reason)
{
    if (m_state.editing)
        return;
    m_port.logInput(QStringLiteral("edit-mode ON via ") + reason);
    m_port.dropTextFocus();
    m_state.editing = true;
    // Entering again during the last fade-out would find images from the earlier session, because
    // stepEdit() clears them only once that fade is over.
    m_drawing.clearImages();
    m_port.holdOpen();
    m_port.dropPresses();
    // The panel reaches down the whole screen while editing, so the palette below the island has room.
    m_port.setWindowHeight(m_port.screenHeight());
    animate(m_state.editT, 1, 0.2, m_port.now());
    if (!fromTest && !m_port.pointerStandsIn())
        m_port.takeFocus();
    m_port.refreshLayout();
    m_port.debug(QStringLiteral("edit-mode on"));
    m_port.publishGeometry();
}

void LayoutEditor::endEdit(const QString& reason)
{
    if (!m_state.editing)
        return;
    m_port.logInput(QStringLiteral("edit-mode OFF via ") + reason + QStringLiteral(" layout=") + listOf(m_port.widgets().model()));
    // Only a started drag needs the full cancel with its row-hint fade and layout refresh; a
    // pending one is just forgotten below. Neither writes a model, so the save further down stores
    // the arrangement without the unfinished drop.
    if (drag && drag->started)
        cancelDrag();
    drag.reset();
    m_state.dragging = false;
    m_state.pressKind.reset();
    m_state.donePressed = false;
    m_state.resetPressed = false;
    m_state.editing = false;
    // Compared by its exact text: a caller ending the mode for a click outside must pass this
    // string, or the island is held open.
    if (reason != QStringLiteral("outside-click"))
        m_port.holdOpen();
    animate(m_state.editT, 0, 0.14, m_port.now());
    LayoutStore::save(m_port.widgets().model());
    m_port.giveUpFocus();
    m_port.refreshLayout();
    m_port.debug(QStringLiteral("edit-mode off layout=") + listOf(m_port.widgets().model()));
    m_port.publishGeometry();
}

LayoutModel LayoutEditor::apply(
    const LayoutModel& model, WidgetKind kind, const std::optional<DropTarget>& target, std::optional<int> opening)
{
    // Without a target the base comes back as it is, so the dragged kind is missing from the
    // result.
    if (!target)
        return model;
    LayoutModel m = model;
    switch (target->kind) {
    case DropTarget::Case::ear:
        m.claimEar(kind, target->side);
        break;
    case DropTarget::Case::cell:
        m.body.insert(m.body.begin(), kind);
        m.cells.set(kind, target->pos);
        break;
    case DropTarget::Case::terminals:
        // The terminals join at the back of the body, unlike the other drops, and start in column
        // 0; a negative row becomes 0.
        m.body.push_back(kind);
        m.cells.set(kind, GridPos { 0, std::max(target->row, 0) });
        break;
    case DropTarget::Case::insertRow: {
        int n = 0;
        if (opening) {
            n = *opening;
        } else {
            switch (m.size(kind)) {
            case WidgetSize::small:
            case WidgetSize::medium:
                n = 2;
                break;
            case WidgetSize::large:
                n = 4;
                break;
            case WidgetSize::wide:
                // A wide widget opens no rows by itself, so the others keep their cells unless the
                // caller passes an opening.
                n = 0;
                break;
            }
        }
        // Runs before the dropped kind joins the body, so that kind is not pushed down itself. A
        // medium widget dropped at row 2 opens 2 rows: a widget at row 2 moves to row 4, one at
        // row 0 stays, even if it reaches past row 2.
        for (WidgetKind other : m.body) {
            const GridPos* cell = m.cells.get(other);
            if (cell && cell->row >= target->pos.row)
                m.cells.set(other, GridPos { cell->col, cell->row + n });
        }
        m.body.insert(m.body.begin(), kind);
        m.cells.set(kind, target->pos);
        break;
    }
    }
    return m;
}

void LayoutEditor::shiftPoints(double dy)
{
    if (drag) {
        drag->down.y += dy;
        drag->pointer.y += dy;
        drag->zone.y += dy;
    }
    for (Ghost& g : m_ghosts)
        g.topLeft.y += dy;
    // Area and pointer move by the same amount, so a change of panel height alone does not make a
    // button seem to move against the pointer.
    for (ButtonWatch* w : { &m_doneWatch, &m_resetWatch }) {
        if (w->area)
            w->area->y += dy;
        w->pointer.y += dy;
    }
    if (m_watchedPointer)
        m_watchedPointer->y += dy;
    changed();
}

// Writes no model: once the drag is gone, the refresh lays out the stored arrangement again. The
// drag must therefore be reset before refreshLayout().
void LayoutEditor::cancelDrag()
{
    drag.reset();
    m_state.dragging = false;
    animate(m_state.rowHintT, 0, 0.14, m_port.now());
    lastRefusedRow.reset();
    newRowPending.reset();
    m_port.refreshLayout();
}

void LayoutEditor::fireLongPress(const LongPress& press)
{
    if (m_state.editing || !islandOpen())
        return;
    // A long press on no widget only enters the edit mode. The pending drag is set before
    // enterEdit(), so the layout refresh there already sees it.
    if (press.kind) {
        if (std::optional<DragState> pending = pendingIslandDrag(*press.kind, press.point)) {
            drag = std::move(pending);
            drag->down = press.point;
            m_state.dragging = true;
        }
    }
    m_port.dropNormalPress();
    enterEdit(false, QStringLiteral("long-press"));
    if (drag) {
        // The widget dips as it is picked up; moving the pointer starts the drag.
        m_state.pressKind = drag->kind;
        // Starting from rest at 1 gives the full dip even if an earlier press was still springing
        // back.
        m_state.pressT = Tween::resting(1);
        animate(m_state.pressT, 0.97, 0.1, m_port.now());
    }
    changed();
    m_port.debug(QStringLiteral("long-press kind=") + (press.kind ? raw(*press.kind) : QStringLiteral("-")));
}

void LayoutEditor::stepEdit(double dt)
{
    const double now = m_port.now();

    if (!m_state.editing && !drag && m_state.editT.finished(now))
        m_drawing.clearImages();

    const double screen = m_port.screenHeight();
    // The lower of two limits: a share of the screen, or the screen less 64. On a screen of 1000
    // with a ratio of 0.9 that is 900, not 936.
    const double cap = std::min(std::floor(screen * m_port.behavior().maxHeightRatio), std::floor(screen - 64));
    double h = cap;
    // The approval card gets at least 470 where the screen allows, otherwise 30 above the cap: a
    // cap of 400 gives 470 and one of 900 gives 930. The two branches meet at 440.
    if (m_port.approvalCardShown())
        h = cap <= 440 ? std::min(470.0, screen) : std::min(cap + 30, screen);
    // The height is left alone until the fade-out has ended at 0, because the edit mode needs the
    // full-screen panel until then.
    if (!m_state.editing && !drag && m_state.editT.finished(now) && m_state.editT.to == 0) {
        h = std::max(h, m_port.levelWindowFloor());
        double window = m_port.windowHeight();
        // A tall open island is never cut: the panel comes down only once the island fits.
        if (std::fabs(window - h) > 0.5 && (window < h || m_port.currentIslandHeight() <= h - 1))
            m_port.setWindowHeight(h);
    }

    const std::size_t ghosts = m_ghosts.size();
    m_ghosts.erase(
        std::remove_if(m_ghosts.begin(), m_ghosts.end(), [now](const Ghost& g) { return g.fade.finished(now); }),
        m_ghosts.end());
    // One more frame is needed to draw the picture without the ghosts that just ended.
    if (m_ghosts.size() != ghosts)
        changed();

    // A dip resting at 0.97 is a press still held, so the kind is forgotten only when the tween
    // has finished back at 1.
    if (m_state.pressKind && (!drag || !drag->started) && m_state.pressT.finished(now) && m_state.pressT.to == 1) {
        m_state.pressKind.reset();
        changed();
    }

    if (std::optional<LongPress> press = m_port.longPress(); press && now - press->start >= 0.5) {
        // Dropped before firing, or the same candidate would still be due on the next frame. The
        // local copy keeps the press for the call.
        m_port.dropLongPress();
        fireLongPress(*press);
    }

    if (m_palette.stepPalette(dt))
        changed();
    watchButtons();

    // A pointer at rest sends no move events, so the dwell of 0.2 seconds on a row has to be
    // noticed here.
    if (newRowPending && drag && drag->started && now - newRowPending->since >= 0.2)
        updateTarget();
}

std::optional<LayoutModel> LayoutEditor::sized(WidgetKind kind, WidgetSize size)
{
    return sized(kind, size, nullptr);
}

// Tries the size on a copy and stores nothing. The copy is pinned first, then judged by the span
// it really got, the island's height and the room left to the terminals.
std::optional<LayoutModel> LayoutEditor::sized(WidgetKind kind, WidgetSize size, QString* refusal)
{
    auto refuse = [refusal](const char* why) -> std::optional<LayoutModel> {
        if (refusal)
            *refusal = QString::fromLatin1(why);
        return std::nullopt;
    };
    const LayoutModel& stored = m_port.widgets().model();
    const WidgetContext& ctx = m_port.widgets().context();
    LayoutModel c = stored;
    c.sizes.set(kind, size);
    const bool inBody = std::find(stored.body.begin(), stored.body.end(), kind) != stored.body.end();
    if (inBody) {
        // First in the body, so the resized widget claims its cells before the others when pinned; the
        // widgets its new area meets are placed afresh around it. Left where they are, their cells would
        // cut the resized widget's span short and it would shrink, squeezing them in turn.
        c.body.erase(std::remove(c.body.begin(), c.body.end(), kind), c.body.end());
        c.body.insert(c.body.begin(), kind);
        c.clearRoomFor(kind, ctx);
    }
    c = m_port.pinned(c);
    // A kind outside the body skips the span and height checks below.
    if (!inBody)
        return c;
    // A size the grid still cannot give in full is no resize the user asked for.
    if (c.span(kind, ctx) != c.askedSpan(kind, ctx))
        return refuse("no room at its cell");
    // Both layouts are computed as outside the edit mode, so the limits apply to the island as it
    // is normally shown.
    LayoutResult before = m_port.computeLayout(stored, false);
    LayoutResult after = m_port.computeLayout(c, false);
    if (after.contentHeight > m_port.layoutEnv(false).maxHeight + 0.5)
        return refuse("over the height cap");
    auto was = before.frames.find(WidgetKind::terminals);
    auto will = after.frames.find(WidgetKind::terminals);
    // The terminals may shrink to 64, or keep what they had if that was less: from 200 they may go
    // down to 64, from 50 not at all. The check is skipped when either layout lacks them.
    if (was != before.frames.end() && will != after.frames.end()
        && will->second.height < std::min(was->second.height, 64.0))
        return refuse("over the height cap");
    return c;
}

bool LayoutEditor::setSize(WidgetKind kind, WidgetSize size)
{
    const std::vector<WidgetSize>& offered = WidgetRegistry::fields(kind).sizes;
    // A size the kind does not offer is turned down without a log line, unlike one refused for
    // lack of room.
    if (std::find(offered.begin(), offered.end(), size) == offered.end())
        return false;
    const QString head = QStringLiteral("  size ") + raw(kind) + QStringLiteral(" -> ") + raw(size);
    QString refusal;
    std::optional<LayoutModel> m = sized(kind, size, &refusal);
    if (!m) {
        m_port.logInput(head + QStringLiteral(" refused: ") + refusal);
        return false;
    }
    store(*m);
    m_port.debug(QStringLiteral("size ") + raw(kind) + QLatin1Char(' ') + raw(size));
    m_port.logInput(head + QStringLiteral(" cells=") + cellSummary(*m));
    return true;
}

// Does not pin, so callers pass a model that is already pinned. Adoption comes before the refresh,
// which then lays out the new arrangement.
void LayoutEditor::store(const LayoutModel& model)
{
    m_port.widgets().adoptModel(m_requests, model);
    LayoutStore::save(model);
    changed();
    m_port.refreshLayout();
    m_port.publishGeometry();
}

void LayoutEditor::removeWidget(WidgetKind kind)
{
    // The ghost is taken while the widget still has its place; after store() that position would
    // be lost. A widget with no canvas goes without a fade.
    if (std::optional<PlacedCanvas> shown = m_port.widgetCanvas(kind, 1)) {
        Ghost ghost { .kind = kind,
            .placement = shown->placement,
            .topLeft = { shown->canvas.originX, shown->canvas.topY },
            .size = shown->size,
            .scale = shown->canvas.scaleX,
            .card = false,
            .content = true,
            .fade = Tween { .from = 1, .to = 0, .start = m_port.now(), .duration = 0.15 } };
        m_ghosts.push_back(ghost);
        changed(ghost.fade);
    }
    LayoutModel m = m_port.widgets().model();
    m.remove(kind);
    store(m_port.pinned(m));
    m_port.debug(QStringLiteral("remove ") + raw(kind) + QStringLiteral(" layout=") + listOf(m_port.widgets().model()));
}

void LayoutEditor::putAllBack()
{
    const LayoutModel& m = m_port.widgets().model();
    // The kinds are copied first because each removeWidget() replaces the stored model this list
    // is read from. Each removal also saves and leaves its own ghost.
    std::vector<WidgetKind> placed = m.left;
    placed.insert(placed.end(), m.right.begin(), m.right.end());
    placed.insert(placed.end(), m.body.begin(), m.body.end());
    if (placed.empty())
        return;
    for (WidgetKind kind : placed)
        removeWidget(kind);
    m_port.debug(QStringLiteral("put-all-back layout=") + listOf(m_port.widgets().model()));
}

void LayoutEditor::resetLayout()
{
    store(m_port.pinned(LayoutModel::standard()));
    m_port.debug(QStringLiteral("layout-reset"));
}

void LayoutEditor::applyLayout(const LayoutModel& model, const QString& source)
{
    // Leaving the edit mode first discards any drag made against the old arrangement. endEdit()
    // saves that old model, and store() then overwrites it if the new one differs.
    if (m_state.editing)
        endEdit(source);
    LayoutModel p = m_port.pinned(model);
    // Compared after pinning, so a layout that lands on the same grid arrangement causes no save
    // or refresh.
    if (p == m_port.widgets().model())
        return;
    store(p);
    m_port.logInput(QStringLiteral("layout from ") + source + QStringLiteral(": ") + listOf(p));
}

std::optional<FrameState::DragFrame> LayoutEditor::dragFrame()
{
    std::optional<RectF> preview = m_drawing.previewArea();
    std::optional<std::int64_t> key = dragPictureKey();
    if (!preview || !key)
        return std::nullopt;
    return FrameState::DragFrame { *preview, *key };
}

std::optional<WidgetDragInfo> LayoutEditor::dragInfo() const
{
    if (!drag)
        return std::nullopt;
    // A drag still pending is reported too, with its started flag false; without a target the
    // description is empty.
    return WidgetDragInfo { drag->kind, drag->started, drag->target ? drag->target->description() : QString() };
}
