// The layout editor's pointer handling: presses on the palette, its buttons, the remove badges and the
// placed widgets; the drag with its live preview; the choice of the drop target; and the drop.

#include "island/IslandLayout.h"
#include "island/LayoutEditor.h"

#include "island/PaintKeyHasher.h"
#include "widgets/IslandWidget.h"
#include "widgets/LayoutStore.h"
#include "widgets/WidgetRegistry.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString raw(WidgetKind kind)
{
    return WidgetKinds::rawValue(kind);
}

// ["a", "b"] for one list of kinds.
QString listOfKinds(const std::vector<WidgetKind>& kinds)
{
    QStringList names;
    for (WidgetKind kind : kinds)
        names << QLatin1Char('"') + raw(kind) + QLatin1Char('"');
    // An empty list gives [], since joining no names yields an empty string.
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString describe(const std::optional<DropTarget>& target)
{
    return target ? target->description() : QStringLiteral("none");
}

bool finite(PointF p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// n truncated toward zero to an even number; anything below 2 counts as 0.
int evenDown(int n)
{
    // 7 gives 3 * 2 = 6 and 1 gives 0; -3 gives -2, which counts as 0. The result therefore serves
    // directly as an inclusive upper bound for a cell index.
    int e = n / 2 * 2;
    return e < 2 ? 0 : e;
}

}

// Until the drag has started, a press leaves the stored layout as it is. After that the dragged
// widget is taken out and put back at the target, so with no target the result lacks it. drop()
// adopts this same result, which makes the preview and the dropped layout agree.
LayoutModel LayoutEditor::shown(const LayoutModel& stored, const std::optional<DragState>& drag, const WidgetContext& ctx)
{
    if (!drag || !drag->started)
        return stored;
    // The base kept at the start of the drag already lacks the dragged widget; only the stored
    // model still needs it removed.
    LayoutModel base = drag->base ? *drag->base : stored;
    if (!drag->base)
        base.remove(drag->kind);
    if (!drag->target)
        return base;
    return apply(base, drag->kind, drag->target, base.span(drag->kind, ctx).rows);
}

LayoutModel LayoutEditor::displayModel() const
{
    return shown(m_port.widgets().model(), drag, m_port.widgets().context());
}

// Has to follow every change of whether a drag exists, because m_state.dragging is a separate copy
// of that fact. It is already true for a press that has not yet become a moving drag.
void LayoutEditor::syncDragging()
{
    m_state.dragging = drag.has_value();
    changed();
}

// Depth of a row's top edge below the island's top. The terminals strip sits above the row it is
// assigned to, so that row and those after it move down by its height and an 8 point gap. With
// bodyTop 40, the strip at row 2 and 100 high, row 1 is at 88 and row 2 at 40 + 96 + 108 = 244.
double LayoutEditor::rowTop(const LayoutResult& layout, int row)
{
    double top = layout.bodyTop + 48.0 * row;
    if (layout.terminalsRow && row >= *layout.terminalsRow)
        top += layout.terminalsHeight + 8;
    return top;
}

// --- Hit testing ------------------------------------------------------------------------------------------

std::optional<WidgetKind> LayoutEditor::hitWidget(PointF point)
{
    if (!finite(point))
        return std::nullopt;
    // Hits are tested against the layout with the drag applied, which is what the widgets are laid
    // out from on screen, and not against the stored one.
    LayoutModel model = displayModel();
    std::vector<WidgetKind> joined = model.left;
    joined.insert(joined.end(), model.right.begin(), model.right.end());
    joined.insert(joined.end(), model.body.begin(), model.body.end());
    // Walks backwards, so where cards overlap the later widget in left, right, body order wins,
    // and body widgets are tried before ear widgets.
    for (auto it = joined.rbegin(); it != joined.rend(); ++it) {
        std::optional<PlacedCanvas> placed = m_port.widgetCanvas(*it, 1);
        if (!placed)
            continue;
        SizeF size = placed->size;
        // While a frame is animating its current size is used, so the press area follows the card
        // as it is seen instead of the size it is heading for.
        if (auto a = m_port.widgets().shownFrames().find(*it); a != m_port.widgets().shownFrames().end())
            size = { a->second.w.value, a->second.h.value };
        RectF local = EditDrawing::editCard(
            placed->placement, size, m_port.widgets().context().menuBar, EditDrawing::stripCard(*it, m_port.widgets().result()));
        if (placed->canvas.rect(local).contains(point))
            return *it;
    }
    return std::nullopt;
}

// Centres of the remove badges in view coordinates. There are none outside the edit mode or once a
// drag has started, but a press that has not moved far enough to drag leaves them in place.
std::vector<std::pair<WidgetKind, PointF>> LayoutEditor::badges()
{
    std::vector<std::pair<WidgetKind, PointF>> centres;
    if (!m_state.editing || (drag && drag->started))
        return centres;
    const RectF island = m_port.currentIsland();
    LayoutModel model = displayModel();
    std::vector<WidgetKind> joined = model.left;
    joined.insert(joined.end(), model.right.begin(), model.right.end());
    joined.insert(joined.end(), model.body.begin(), model.body.end());
    for (WidgetKind kind : joined) {
        std::optional<PlacedCanvas> placed = m_port.widgetCanvas(kind, 1);
        if (!placed)
            continue;
        SizeF size = placed->size;
        if (auto a = m_port.widgets().shownFrames().find(kind); a != m_port.widgets().shownFrames().end())
            size = { a->second.w.value, a->second.h.value };
        RectF r = placed->canvas.rect(
            EditDrawing::editCard(placed->placement, size, m_port.widgets().context().menuBar, EditDrawing::stripCard(kind, m_port.widgets().result())));
        // View y grows upwards, so maxY is the top edge. The badge sits 2 points inside the card's
        // top left corner, but at least 9 below the island's top: with both tops at 500 the centre
        // is at min(498, 491) = 491.
        centres.emplace_back(kind, PointF { r.minX() + 2, std::min(r.maxY() - 2, island.maxY() - 9) });
    }
    return centres;
}

std::optional<WidgetKind> LayoutEditor::hitBadge(PointF point)
{
    if (!finite(point))
        return std::nullopt;
    for (const auto& [kind, centre] : badges()) {
        // A circle of radius 10 counts as the badge; badgeRects() returns the 20 by 20 square
        // around the same circle, so the two must change together.
        if (std::hypot(point.x - centre.x, point.y - centre.y) <= 10)
            return kind;
    }
    return std::nullopt;
}

std::vector<RectF> LayoutEditor::badgeRects()
{
    std::vector<RectF> rects;
    for (const auto& [kind, centre] : badges()) {
        if (finite(centre))
            rects.push_back({ centre.x - 10, centre.y - 10, 20, 20 });
    }
    return rects;
}

RectF LayoutEditor::doneRect() const
{
    RectF card = m_palette.card();
    return WidgetPalette::toView(card, WidgetPalette::doneButton(card.width));
}

RectF LayoutEditor::resetRect() const
{
    RectF card = m_palette.card();
    return WidgetPalette::toView(card, WidgetPalette::resetButton(card.width));
}

// Notices when Done or Reset moves beneath a pointer that stands still, so that editMouseDown()
// can refuse a press meant for whatever was there before. It compares the present areas and
// pointer with those of the previous call, so it depends on being called repeatedly while editing.
void LayoutEditor::watchButtons()
{
    if (!m_state.editing) {
        // Forgetting the areas on leaving the edit mode keeps the next session from comparing its
        // buttons with old places.
        m_doneWatch = {};
        m_resetWatch = {};
        m_watchedPointer.reset();
        return;
    }
    const double now = m_port.now();
    const PointF pointer = m_port.pointer();
    const bool resting
        = m_watchedPointer && std::hypot(pointer.x - m_watchedPointer->x, pointer.y - m_watchedPointer->y) <= 0.5;
    auto watch = [&](ButtonWatch& w, RectF area) {
        // The press area: a press counts 4 points around the button.
        area = area.insetBy(-4, -4);
        // An arrival needs an earlier area that did not contain the pointer. On the first call
        // after a reset there is none, so a button that simply appears under the pointer is not
        // counted as having moved there.
        if (w.area && resting && area.contains(pointer) && !w.area->contains(pointer)) {
            w.arrivedAt = now;
            w.pointer = pointer;
        }
        w.area = area;
    };
    watch(m_doneWatch, doneRect());
    watch(m_resetWatch, resetRect());
    // Stored after both watches have run, because resting was worked out against the earlier
    // position.
    m_watchedPointer = pointer;
}

// True for one second after the button arrived, as long as the press lands within 3 points of
// where the pointer stood then. An arrival at 10.0 blocks a press at 10.6 but not one at 11.0.
bool LayoutEditor::slidUnderPointer(const ButtonWatch& watch, PointF point) const
{
    // A pointer that moved since is aimed at what it is on now.
    return watch.arrivedAt && m_port.now() - *watch.arrivedAt < 1
        && std::hypot(point.x - watch.pointer.x, point.y - watch.pointer.y) <= 3;
}

// --- Press, move, release ---------------------------------------------------------------------------------

std::optional<DragState> LayoutEditor::pendingIslandDrag(WidgetKind kind, PointF point)
{
    // Builds a drag that has not started: it records where the widget was taken hold of and where
    // it came from. Nothing moves until editMouseDragged() sees more than 3 points of travel.
    std::optional<PlacedCanvas> placed = m_port.widgetCanvas(kind, 1);
    if (!placed || !finite(point))
        return std::nullopt;
    const WidgetCanvas& canvas = placed->canvas;
    SizeF size = previewSize(kind);
    PointF grab;
    if (placed->placement == Placement::body) {
        // The grab is measured from the widget's top left corner, with y downwards, in unscaled
        // units. The floor of 0.01 keeps a canvas squeezed to nothing from causing a division by
        // zero.
        grab = { (point.x - canvas.originX) / std::max(canvas.scaleX, 0.01),
            (canvas.topY - point.y) / std::max(canvas.scaleY, 0.01) };
    } else {
        // An ear widget is held at the same relative x, at mid-height of its larger body form.
        double f = point.x - canvas.originX;
        // For an ear widget drawn 40 wide and pressed 10 from its left, the fraction is 0.25; with
        // a 184 by 88 body form the grab becomes (46, 44). Below one point of width the division
        // is skipped and the clamp alone bounds the value.
        double across = canvas.scaleX * placed->size.width;
        if (across >= 1)
            f /= across;
        grab = { std::clamp(f, 0.0, 1.0) * size.width, 0.5 * size.height };
    }
    grab = { std::clamp(grab.x, 0.0, std::max(size.width, 0.0)), std::clamp(grab.y, 0.0, std::max(size.height, 0.0)) };
    std::optional<int> index;
    LayoutModel model = displayModel();
    if (auto it = std::find(model.body.begin(), model.body.end(), kind); it != model.body.end())
        index = int(it - model.body.begin());
    // The zone keeps the island's rectangle as it was at the press, so updateTarget() still
    // accepts that area if the island changes size during the drag.
    return DragState { .kind = kind,
        .fromPalette = false,
        .origin = placed->placement,
        .originIndex = index,
        .down = point,
        .pointer = point,
        .grab = grab,
        .size = size,
        .started = false,
        .target = std::nullopt,
        .lift = Tween::resting(1),
        .zone = m_port.currentIsland() };
}

// Size of the widget's body form, which the drag preview uses whatever the widget's present
// placement. Grid cells are 48 points apart with an 8 point gap, so a span of 4 columns by 2 rows
// gives 184 by 88.
SizeF LayoutEditor::previewSize(WidgetKind kind)
{
    if (m_port.widgets().model().size(kind) != WidgetSize::wide) {
        GridSpan span = m_port.widgets().model().span(kind, m_port.widgets().context());
        return { std::max(0.0, 48.0 * span.cols - 8), std::max(0.0, 48.0 * span.rows - 8) };
    }
    double screen = m_port.screenHeight();
    // The height offered to a wide widget is the smaller of two screen limits, less the space
    // above and around the body. A 900 point screen with ratio 0.8 and safeTop 32 gives min(836,
    // 720) - 32 - 28 = 660.
    double limit = std::min(std::floor(screen - 64), std::floor(screen * m_port.behavior().maxHeightRatio)) - m_port.widgets().context().safeTop
        - 10 - 18;
    return { 476, WidgetRegistry::widget(kind).bodyHeight(476, limit, m_port.widgets().context()) };
}

// Targets are tried in a fixed order: Done, Reset, remove badge, palette tile, placed widget. The
// first that matches takes the press, so a badge lying over a widget removes it instead of picking
// it up.
void LayoutEditor::editMouseDown(PointF point)
{
    if (drag) {
        m_port.logInput(QStringLiteral("  edit press ignored: drag already pending"));
        return;
    }
    // Brings the button watches up to date first, so a button that moved since the last call is
    // noticed before this press is judged.
    watchButtons();
    const bool onDone = doneRect().insetBy(-4, -4).contains(point);
    const bool onReset = !onDone && resetRect().insetBy(-4, -4).contains(point);
    if ((onDone && slidUnderPointer(m_doneWatch, point)) || (onReset && slidUnderPointer(m_resetWatch, point))) {
        m_port.logInput(QStringLiteral("  edit press ignored: ") + (onDone ? "done" : "reset")
            + QStringLiteral("-button moved under the pointer"));
        return;
    }
    if (onDone) {
        m_state.donePressed = true;
    } else if (onReset) {
        m_state.resetPressed = true;
    } else if (std::optional<WidgetKind> badge = hitBadge(point)) {
        removeWidget(*badge);
    } else if (auto tile = m_palette.hitPaletteTile(point)) {
        const auto& [kind, frame] = *tile;
        SizeF size = previewSize(kind);
        // The hold on the small tile is scaled up to the full preview, so the same relative spot
        // stays under the pointer. A press 15 points into a 60 point wide tile, for a preview 184
        // wide, grabs at 46.
        drag = DragState { .kind = kind,
            .fromPalette = true,
            .down = point,
            .pointer = point,
            .grab = { size.width * (point.x - frame.minX()) / frame.width,
                size.height * (frame.maxY() - point.y) / frame.height },
            .size = size,
            .lift = Tween::resting(1),
            .zone = m_port.currentIsland() };
    } else if (std::optional<WidgetKind> kind = hitWidget(point)) {
        if (std::optional<DragState> pending = pendingIslandDrag(*kind, point)) {
            drag = std::move(pending);
            // The pressed kind is remembered so that the shrink to 0.97 can be undone on release,
            // or taken over by the lift if the drag starts.
            m_state.pressKind = *kind;
            animate(m_state.pressT, 0.97, 0.1, m_port.now());
        }
    }
    syncDragging();
    QString what = m_state.donePressed ? QStringLiteral("done-button")
        : !drag                        ? QStringLiteral("nothing")
                : raw(drag->kind) + (drag->fromPalette ? QStringLiteral(" (palette)") : QString());
    m_port.logInput(QStringLiteral("  edit press -> ") + what);
}

// Turns a pending press into a drag after more than 3 points of travel, then feeds each further
// move to updateTarget(). The part below the distance check runs once for a drag, since started is
// set there.
void LayoutEditor::editMouseDragged(PointF point)
{
    if (!m_state.editing || !drag)
        return;
    DragState& d = *drag;
    if (d.started) {
        d.pointer = point;
        changed();
        updateTarget();
        return;
    }
    // Not finite: no distance, so no drag starts.
    if (!(std::hypot(point.x - d.down.x, point.y - d.down.y) > 3)) {
        // The pointer is kept current, but down stays at the press, so slow movement adds up
        // towards the threshold.
        d.pointer = point;
        return;
    }

    const double now = m_port.now();
    // The layout without the widget is fixed once here, so every target tried during the drag is
    // applied to the same base and earlier previews cannot pile up.
    d.base = m_port.widgets().model();
    d.base->remove(d.kind);
    d.width = m_port.widgets().result().width;
    // The lift begins at the scale already on screen, so the picture does not jump: a widget
    // caught at 0.98 while shrinking grows from 0.98. With reduced motion it ends at 1 instead of
    // 1.04.
    double from = d.fromPalette ? 0.94 : (m_state.pressKind == d.kind ? m_state.pressT.value(now) : 1);
    double to = m_port.reduceMotion() ? 1 : 1.04;
    d.lift = from == to ? Tween::resting(to) : Tween { .from = from, .to = to, .start = now, .duration = 0.15 };

    // A widget from the island starts with its own place as target, so the layout first shows it
    // where it was. A palette widget has no place yet and starts without a target.
    if (!d.fromPalette) {
        if (d.origin == Placement::leftEar || d.origin == Placement::rightEar) {
            const std::vector<WidgetKind>& ear = *d.origin == Placement::leftEar ? m_port.widgets().model().left : m_port.widgets().model().right;
            auto it = std::find(ear.begin(), ear.end(), d.kind);
            d.target = DropTarget::ear(*d.origin, it == ear.end() ? 0 : int(it - ear.begin()));
        } else if (d.kind == WidgetKind::terminals) {
            d.target = DropTarget::terminals(m_port.widgets().result().terminalsRow.value_or(0));
        } else if (const GridPos* cell = m_port.widgets().model().cells.get(d.kind)) {
            d.target = DropTarget::cell(*cell);
        } else if (auto p = m_port.widgets().result().positions.find(d.kind); p != m_port.widgets().result().positions.end()) {
            d.target = DropTarget::cell(p->second);
        }
    }
    // The lift has taken over the scale, so the press effect is put back to rest; otherwise the
    // release after the drag would leave it shrunk.
    m_state.pressKind.reset();
    m_state.pressT = Tween::resting(1);
    m_state.slotFade = d.fromPalette ? Tween { .from = 0, .to = 1, .start = now, .duration = 0.12 } : Tween::resting(1);
    changed(m_state.slotFade);
    changed(d.lift);
    // Must be set before updateTarget(), which returns at once for a drag that has not started.
    d.started = true;
    d.pointer = point;
    m_port.debug(QStringLiteral("drag-start ") + raw(d.kind) + QStringLiteral(" palette=")
        + (d.fromPalette ? QStringLiteral("true") : QStringLiteral("false")));
    m_port.logInput(QStringLiteral("  drag-start ") + raw(d.kind) + QStringLiteral(" palette=")
        + (d.fromPalette ? QStringLiteral("1") : QStringLiteral("0")));
    updateTarget();
}

// Finishes whatever the press began: a button, a moving drag or a press that never became a drag.
// The button flags are looked at first and cleared even when the release falls outside the button,
// which cancels it.
void LayoutEditor::editMouseUp(PointF point)
{
    if (m_state.resetPressed) {
        m_state.resetPressed = false;
        changed();
        // The release is allowed 6 points around the button, 2 more than the press, so a slight
        // slip still counts.
        if (resetRect().insetBy(-6, -6).contains(point))
            putAllBack();
    } else if (m_state.donePressed) {
        m_state.donePressed = false;
        changed();
        if (doneRect().insetBy(-6, -6).contains(point))
            endEdit(QStringLiteral("done"));
    } else if (drag && drag->started) {
        drop();
    } else if (drag) {
        // Copied out because the reset destroys the drag it is read from. The layout is untouched
        // here; only the press scale returns to 1.
        WidgetKind kind = drag->kind;
        drag.reset();
        syncDragging();
        if (m_state.pressKind == kind)
            animate(m_state.pressT, 1, 0.15, m_port.now());
    }
}

// Starts a drag on a widget and enters the edit mode in one step, replaying the move from the
// first point to the second. Does nothing if the widget has no canvas or the starting point is not
// finite.
void LayoutEditor::beginDirectDrag(WidgetKind kind, PointF from, PointF to)
{
    std::optional<DragState> pending = pendingIslandDrag(kind, from);
    if (!pending)
        return;
    drag = std::move(pending);
    syncDragging();
    // The panel keeps its top edge when it grows for the edit mode, so view y values move with its height.
    double h0 = m_port.windowHeight();
    // The drag is set up beforehand with coordinates of the old panel height, and the move must
    // come after, since editMouseDragged() ignores moves outside the edit mode.
    enterEdit(false, QStringLiteral("direct-drag"));
    double h1 = m_port.windowHeight();
    // Points keep their distance from the top edge, so y grows by the change in height: with 600
    // becoming 800, a y of 500 becomes 700.
    editMouseDragged({ to.x, to.y + h1 - h0 });
}

// --- Drop -------------------------------------------------------------------------------------------------

Ghost LayoutEditor::ghostOf(const DragState& d, PointF topLeft, double lift, bool content) const
{
    // The dragged picture left behind at the release, fading out over 0.15 s. It is drawn with its
    // content when the widget goes away, and as a bare card when the widget itself springs into
    // place.
    return Ghost { .kind = d.kind,
        .placement = Placement::body,
        .topLeft = topLeft,
        .size = d.size,
        .scale = lift,
        .card = true,
        .content = content,
        .fade = Tween { .from = 1, .to = 0, .start = m_port.now(), .duration = 0.15 } };
}

void LayoutEditor::drop()
{
    if (!drag || !drag->started)
        return;
    const double now = m_port.now();
    // A copy, because the drag is cleared below while its values are still needed for the ghost
    // and the landing.
    const DragState d = *drag;
    const double l = d.lift.value(now);
    // The picture is scaled about the grabbed point, so the grab offset is scaled too: pointer x
    // 300, lift 1.04 and grab 50 give a left edge of 248. The top edge is held at least 2 points
    // below the view's top.
    const double left = d.pointer.x - l * d.grab.x;
    const double top = std::min(m_port.viewTop() - 2, d.pointer.y + l * d.grab.y);
    // Read before the drag is cleared; afterwards displayModel() would return the stored layout
    // and the drop would be lost.
    const LayoutModel result = displayModel();
    drag.reset();
    syncDragging();
    animate(m_state.rowHintT, 0, 0.14, now);
    lastRefusedRow.reset();
    newRowPending.reset();

    const QString palette = d.fromPalette ? QStringLiteral("1") : QStringLiteral("0");
    // Letting go without a target removes an island widget, whose result already lacks it. A
    // palette widget was never in the layout, so nothing is adopted or saved.
    if (!d.target) {
        if (!d.fromPalette) {
            m_port.widgets().adoptModel(m_requests, m_port.pinned(result));
            LayoutStore::save(m_port.widgets().model());
        }
        m_ghosts.push_back(ghostOf(d, { left, top }, l, true));
        changed(m_ghosts.back().fade);
        m_port.refreshLayout();
        m_port.debug(QStringLiteral("drop-out ") + raw(d.kind) + QStringLiteral(" palette=")
            + (d.fromPalette ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" layout=")
            + listOf(m_port.widgets().model()));
        m_port.logInput(QStringLiteral("  drop-out ") + raw(d.kind) + QStringLiteral(" palette=") + palette
            + QStringLiteral(" layout=") + listOf(m_port.widgets().model()));
    } else {
        m_port.widgets().adoptModel(m_requests, m_port.pinned(result));
        LayoutStore::save(m_port.widgets().model());
        // The new layout must be in place before the code below reads the widget's frame and
        // placement from it.
        m_port.refreshLayout();

        // The widget springs from where it was let go into its laid-out frame.
        RectF island = m_port.currentIsland();
        double cx = left + l * d.size.width / 2;
        // Depth of the picture's centre below the island's top: with the island's top at 900, the
        // picture's at 700, lift 1 and height 88, the centre is 244 down.
        double cy = island.maxY() - (top - l * d.size.height / 2);
        // A widget landing in an ear starts at its small laid-out size, centred where the picture
        // was; one landing in the body keeps the preview size.
        SizeF size = d.size;
        auto frame = m_port.widgets().result().frames.find(d.kind);
        auto placement = m_port.widgets().result().placements.find(d.kind);
        if (frame != m_port.widgets().result().frames.end() && placement != m_port.widgets().result().placements.end()
            && placement->second != Placement::body)
            size = frame->second.size();
        const Tween landing
            = l != 1 ? Tween { .from = l, .to = 1, .start = now, .duration = 0.2 } : Tween::resting(1);
        // Frames take x from the island's vertical midline and y down from its top, hence the
        // subtraction of midX. Placing the frame at the release point gives the spring its start;
        // the scale settles separately through landing.
        m_port.widgets().placeFrame(m_requests, d.kind,
            DampedRect { { cx - island.midX() - size.width / 2 }, { cy - size.height / 2 }, { size.width },
                { size.height } });
        m_port.widgets().land(m_requests, d.kind, landing);
        m_ghosts.push_back(ghostOf(d, { left, top }, l, false));
        changed(m_ghosts.back().fade);
        changed(landing);
        m_port.debug(QStringLiteral("drop ") + raw(d.kind) + QStringLiteral(" -> ") + d.target->description()
            + QStringLiteral(" layout=") + listOf(m_port.widgets().model()));
        m_port.logInput(QStringLiteral("  drop ") + raw(d.kind) + QStringLiteral(" -> ") + d.target->description()
            + QStringLiteral(" left=") + listOfKinds(m_port.widgets().model().left) + QStringLiteral(" right=") + listOfKinds(m_port.widgets().model().right)
            + QStringLiteral(" cells=") + cellSummary(m_port.widgets().model()));
    }
    m_port.publishGeometry();
}

// --- Drop target ------------------------------------------------------------------------------------------

void LayoutEditor::setTarget(DragState& d, const std::optional<DropTarget>& target)
{
    // Updates run on each move, so an unchanged target stops here and neither fills the log nor
    // asks for another frame.
    if (d.target == target)
        return;
    // The row hint fades only on leaving the new-row targets altogether; going from one new row to
    // another keeps it showing.
    if (d.target && d.target->kind == DropTarget::Case::insertRow
        && !(target && target->kind == DropTarget::Case::insertRow))
        animate(m_state.rowHintT, 0, 0.14, m_port.now());
    m_port.debug(QStringLiteral("target ") + describe(target));
    m_port.logInput(QStringLiteral("  drag target ") + describe(target));
    d.target = target;
    changed();
}

// Whether a trial layout is acceptable beside the one without the dragged widget: its content must
// stay within the height cap, and the terminals strip must not be squeezed too far to make room.
bool LayoutEditor::fitsUnderCap(const LayoutResult& base, const LayoutResult& trial)
{
    // Written as a negation so that a height that is not a number is refused as well; half a point
    // of rounding is tolerated.
    if (!(trial.contentHeight <= m_port.layoutEnv(true).maxHeight + 0.5))
        return false;
    auto was = base.frames.find(WidgetKind::terminals);
    auto will = trial.frames.find(WidgetKind::terminals);
    // The strip may shrink to 64 points but no further, and one already lower may not shrink at
    // all: 120 may become 64, while 50 must stay at least 50. Without a strip in both layouts
    // there is nothing to compare.
    return was == base.frames.end() || will == trial.frames.end()
        || std::min(was->second.height, 64.0) <= will->second.height;
}

// Picks the drop target for the present pointer. The numbered rules are tried in order and the
// first that applies returns, so moving one changes which target wins where several fit.
void LayoutEditor::updateTarget()
{
    if (!drag || !drag->started)
        return;
    DragState& d = *drag;
    const double now = m_port.now();
    // The waiting row is cleared on every update and set again only if the pointer is still at a
    // boundary. Straying from it, or returning through an earlier rule, therefore restarts the
    // dwell.
    std::optional<NewRowPending> previous = newRowPending;
    newRowPending.reset();
    const IslandWidget& widget = WidgetRegistry::widget(d.kind);
    const RectF island = m_port.currentIsland();

    // 1. Outside the zone around the island (and where it stood at the press): no target.
    RectF area = island.united(d.zone).insetBy(-112, -24);
    if (!finite(d.pointer) || !area.contains(d.pointer)) {
        if (d.target)
            m_port.debug(QStringLiteral("target none"));
        setTarget(d, std::nullopt);
        return;
    }

    // 2. The layout without the dragged widget.
    LayoutModel base = d.base ? *d.base : m_port.widgets().model();
    if (!d.base)
        base.remove(d.kind);
    const LayoutResult baseResult = m_port.computeLayout(base, true);
    // Pointer position measured from the top left corner of the laid-out island: y0 is the depth
    // below its top, x0 the distance from its left edge, with the laid-out width centred on the
    // current island.
    const double y0 = island.maxY() - d.pointer.y;
    const double x0 = d.pointer.x - (island.midX() - m_port.widgets().result().width / 2);

    // 3. The strip beside the notch, on either side of the hole of the layout shown now.
    if (widget.fitsEar() && y0 < m_port.widgets().context().menuBar + 2 && (x0 < m_port.widgets().result().holeLeft || x0 > m_port.widgets().result().holeRight)) {
        // The hole itself was excluded above, so not being left of it means being right of it.
        // Dropping on an ear inserts at index 0.
        setTarget(d, DropTarget::ear(x0 >= m_port.widgets().result().holeLeft ? Placement::rightEar : Placement::leftEar, 0));
        return;
    }

    // 4. The terminals strip takes the nearest row, the upper one on a tie.
    if (widget.isWide()) {
        double lift = d.lift.value(now);
        double top = std::min(m_port.viewTop() - 2, d.pointer.y + lift * d.grab.y);
        double depth = island.maxY() - top;
        int best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        // Runs one past the last used row, so the strip can go below everything; with no rows it
        // still tries row 0. Distances compare the picture's top edge, not the pointer, with the
        // row tops.
        for (int r = 0; r <= std::max(baseResult.usedRows, 0); ++r) {
            double distance = std::fabs(rowTop(baseResult, r) - depth);
            if (distance < bestDistance) {
                best = r;
                bestDistance = distance;
            }
        }
        setTarget(d, DropTarget::terminals(best));
        return;
    }

    // 5. An engaged new-row band holds while the pointer stays near it.
    if (d.target && d.target->kind == DropTarget::Case::insertRow) {
        // Returning without setTarget() keeps the new row. If no band is available, or the pointer
        // has left it, the rules below choose afresh.
        if (std::optional<RectF> band = m_port.insertRowBandView(); band && band->insetBy(-24, -4).contains(d.pointer))
            return;
    }

    // 6. A new row, once the pointer has dwelt 0.2 s on a clean row boundary.
    const int rows = base.span(d.kind, m_port.widgets().context()).rows;
    for (int b : cleanRowBoundaries(baseResult, base, m_port.widgets().context())) {
        // The middle of the 8 point gap lies 4 above the row's top, and 10 points either side of
        // it count: a row top at 136 accepts depths from 122 to 142.
        if (!(std::fabs(y0 - (rowTop(baseResult, b) - 4)) <= 10))
            continue;
        LayoutModel opened = apply(base, d.kind, DropTarget::insertRow({ 0, b }), rows);
        if (fitsUnderCap(baseResult, m_port.computeLayout(opened, true))) {
            // The start time carries over only for the same boundary. First seen at 10.00, a row
            // is still waiting at 10.15 and is taken at 10.25; until then the cell rule below goes
            // on choosing the target.
            double since = previous && previous->row == b ? previous->since : now;
            if (now - since >= 0.2) {
                setTarget(d, DropTarget::insertRow({ 0, b }));
                animate(m_state.rowHintT, 1, 0.18, now);
                return;
            }
            newRowPending = NewRowPending { b, since };
        } else if (lastRefusedRow != b) {
            // Remembered so that a pointer resting at a refused boundary logs the refusal once,
            // not on every update.
            lastRefusedRow = b;
            m_port.logInput(QStringLiteral("  drag insertRow ") + QString::number(b)
                + QStringLiteral(" refused: over the height cap"));
        }
        // Only the first boundary near the pointer is considered, whether it was taken, is waiting
        // or was refused.
        break;
    }

    // 7. A cell of the grid.
    snapToCell(d, base, baseResult, island);
}

// Grid position, in fractional columns and rows, of the preview's top left corner. The lifted
// picture's centre is kept and the unscaled size laid around it, so the enlargement does not shift
// the cell.
LayoutEditor::GridPoint LayoutEditor::previewGridPoint(
    const DragState& d, const LayoutResult& baseResult, const RectF& island)
{
    double l = d.lift.value(m_port.now());
    double top = std::min(m_port.viewTop() - 2, d.pointer.y + l * d.grab.y);
    double cy = top - l * d.size.height / 2;
    double y = island.maxY() - cy - d.size.height / 2 - baseResult.bodyTop;
    if (baseResult.terminalsRow) {
        double T = *baseResult.terminalsRow;
        double strip = baseResult.terminalsHeight;
        // Takes the terminals strip out of the depth so that rows count evenly. With the strip at
        // row 2 and 100 high, a y of 200 is past its middle at 146 and becomes 92; a y of 120 lies
        // in its upper half and is set to 72, which is row 1.5.
        if (y > strip / 2 + 48 * T)
            y -= strip + 8;
        else if (y > 48 * T)
            y = 48 * T - 24;
    }
    double x = (d.pointer.x - l * d.grab.x) + l * d.size.width / 2 - d.size.width / 2;
    // Column 0 begins 22 points in from the island's left edge, and columns are 48 apart: an x 118
    // points from that edge gives (118 - 22) / 48 = 2.
    return { (x - (island.midX() - m_port.widgets().result().width / 2) - 22) / 48, y / 48 };
}

// Chooses the grid cell for the drop: the nearest even cell, a free one close by if that is taken,
// and the present one while the pointer has barely moved off it.
void LayoutEditor::snapToCell(DragState& d, const LayoutModel& base, const LayoutResult& baseResult, const RectF& island)
{
    const GridSpan span = m_port.widgets().model().span(d.kind, m_port.widgets().context());
    const GridPoint g = previewGridPoint(d, baseResult, island);
    if (!std::isfinite(g.col) || !std::isfinite(g.row))
        return;
    // The last cell at which the widget still fits: 10 columns and a span of 4 allow column 6. A
    // widget larger than the grid gets 0.
    const int maxCol = evenDown(baseResult.editCols - span.cols);
    const int maxRow = evenDown(baseResult.editRows - span.rows);
    auto nearestEven = [](double v, int most) {
        // Clamped before the conversion, as turning a huge double into an int is undefined. A
        // value of 2.9 rounds to 2 and 3.1 to 4.
        double n = 2 * std::round(std::clamp(v / 2, -1e6, 1e6));
        return std::clamp(int(n), 0, std::max(most, 0));
    };
    int col = nearestEven(g.col, maxCol);
    int row = nearestEven(g.row, maxRow);

    auto collides = [&](int c, int r) {
        for (const auto& [kind, pos] : baseResult.positions) {
            if (kind == d.kind)
                continue;
            GridSpan k = base.span(kind, m_port.widgets().context());
            // Both ranges exclude their far edge, so neighbours may touch: a widget of 4 columns
            // at column 0 does not collide with one at column 4.
            if (c < pos.col + k.cols && pos.col < c + span.cols && r < pos.row + k.rows && pos.row < r + span.rows)
                return true;
        }
        return false;
    };
    if (collides(col, row)) {
        // Searches the even cells for the free one nearest the picture's fractional position, up
        // to 3.2 cells away. If none qualifies, the occupied cell stays chosen and is passed to
        // apply() as it is.
        std::optional<GridPos> best;
        double bestDistance = 3.2;
        for (int r = 0; r <= maxRow; r += 2) {
            // Skips cells across the terminals strip from the wanted row: they are near in row
            // numbers but far apart on screen.
            if (baseResult.terminalsRow && (r < *baseResult.terminalsRow) != (row < *baseResult.terminalsRow))
                continue;
            for (int c = 0; c <= maxCol; c += 2) {
                if (collides(c, r))
                    continue;
                double distance = std::hypot(c - g.col, r - g.row);
                if (distance <= 3.2 && (!best || distance < bestDistance)) {
                    best = GridPos { c, r };
                    bestDistance = distance;
                }
            }
        }
        if (best) {
            col = best->col;
            row = best->row;
        }
    }

    // Hysteresis: the current cell holds while the pointer stays near it.
    if (d.target && d.target->kind == DropTarget::Case::cell) {
        GridPos t = d.target->pos;
        // Even cells switch halfway, 1 away from the target, while the target holds to 1.3. From
        // column 2 the pointer has to bring the picture to 3.3 before it moves on, so it does not
        // flicker at 3.
        if ((std::fabs(g.col - t.col) < 1.3 && std::fabs(g.row - t.row) < 1.3) || (t.col == col && t.row == row))
            return;
    }

    LayoutModel trial = apply(base, d.kind, DropTarget::cell({ col, row }), base.span(d.kind, m_port.widgets().context()).rows);
    // A refused cell leaves the earlier target standing, so the preview stays at the last place
    // that fitted.
    if (fitsUnderCap(baseResult, m_port.computeLayout(trial, true))) {
        setTarget(d, DropTarget::cell({ col, row }));
    } else if (lastRefusedRow != row) {
        // The same field serves the new-row refusals, so a refusal of either sort for a row
        // silences a repeat for that row until another is refused or the drop clears it.
        lastRefusedRow = row;
        m_port.logInput(QStringLiteral("  drag cell ") + QString::number(col) + QLatin1Char(',') + QString::number(row)
            + QStringLiteral(" refused: over the height cap"));
    }
}

// A hash of what the drag's picture is drawn from, or nothing while no drag has started. The
// pointer is not part of it, so a move that changes none of these values gives the same key.
// Anything new that the picture depends on must be added here, or changes to it will not show in
// the key.
std::optional<std::int64_t> LayoutEditor::dragPictureKey()
{
    if (!drag || !drag->started)
        return std::nullopt;
    const double now = m_port.now();
    PaintKeyHasher h;
    auto add = [&h](const RectF& r) {
        h.add(r.x);
        h.add(r.y);
        h.add(r.width);
        h.add(r.height);
    };
    h.add(int(drag->kind));
    // For optional values the presence is hashed first, so an absent one differs from one that
    // holds zeros.
    h.add(drag->target.has_value());
    if (drag->target) {
        h.add(int(drag->target->kind));
        h.add(int(drag->target->side));
        h.add(drag->target->index);
        h.add(drag->target->pos.col);
        h.add(drag->target->pos.row);
        h.add(drag->target->row);
    }
    // Fades enter by their value at this moment, so the key keeps changing while one runs and
    // settles when it ends.
    h.add(m_state.slotFade.value(now));
    h.add(m_state.rowHintT.value(now));
    h.add(m_port.insertRowBandView().has_value());
    if (std::optional<RectF> band = m_port.insertRowBandView())
        add(*band);
    h.add(m_drawing.rowHintRect().has_value());
    if (m_drawing.rowHintRect())
        add(*m_drawing.rowHintRect());

    // The layout shown with the drop applied: the ear slots, the free grid squares and the empty zone.
    const LayoutResult& layout = m_port.widgets().result();
    h.add(layout.width);
    h.add(layout.height);
    add(layout.leftEarSlot);
    add(layout.rightEarSlot);
    h.add(layout.emptyZone.has_value());
    if (layout.emptyZone)
        add(*layout.emptyZone);
    for (const auto& [kind, frame] : layout.frames) {
        h.add(int(kind));
        add(frame);
    }
    for (const auto& [kind, placement] : layout.placements) {
        h.add(int(kind));
        h.add(int(placement));
    }
    for (const auto& [kind, cell] : layout.positions) {
        h.add(int(kind));
        h.add(cell.col);
        h.add(cell.row);
    }
    h.add(layout.terminalsRow.has_value());
    if (layout.terminalsRow)
        h.add(*layout.terminalsRow);
    h.add(layout.terminalsHeight);
    h.add(layout.bodyTop);
    h.add(layout.editCols);
    h.add(layout.editRows);
    for (const std::vector<WidgetKind>* ear : { &layout.leftShown, &layout.rightShown }) {
        // The length separates the two ears: without it, a and b both on the left would hash like
        // a on the left and b on the right.
        h.add(std::uint64_t(ear->size()));
        for (WidgetKind kind : *ear)
            h.add(int(kind));
    }

    for (const auto& [kind, tile] : m_palette.tiles()) {
        h.add(int(kind));
        // The tile's current frame is used, so tiles still moving to their places change the key
        // as they go.
        add(tile.current());
    }
    for (const auto& [kind, fade] : m_palette.fades()) {
        h.add(int(kind));
        h.add(fade.value(now));
    }
    // The count is added so that a ghost appearing or going changes the key; a ghost's place is
    // fixed once made, so its fade is enough.
    h.add(std::uint64_t(m_ghosts.size()));
    for (const Ghost& g : m_ghosts)
        h.add(g.fade.value(now));
    return h.value();
}
