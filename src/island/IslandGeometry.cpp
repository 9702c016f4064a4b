/*
 * Works out where the island sits in its window, in panel coordinates whose y runs upward from the
 * window's bottom edge. A closed rectangle built around the screen's hole and an open one taken
 * from the motion's shape are blended by the opening progress. Painting areas, hit tests and
 * widget canvases all start from that blended rectangle. Facts owned by the band, cat, editor,
 * notices and drawing come in through a sources object, whose methods forward to those parts.
 * Several results are cached on their inputs. Hit testing also needs the corner radius computed
 * first, because that step publishes the live top radius.
 */
#include "island/DevToolsPort.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"

#include "foundation/DisplayText.h"
#include "foundation/IslandPrefs.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/CompactStyle.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandPreferences.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/LayoutEditor.h"
#include "island/NoticeDrawing.h"
#include "island/SessionAreaPort.h"
#include "platform/UserDefaults.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// v, or `fallback` when v is not a number or infinite.
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// At least `floor`; a value that is not finite gives the floor.
double atLeast(double v, double floor)
{
    return std::isfinite(v) ? std::max(v, floor) : floor;
}

RectF grown(const RectF& r, double d)
{
    return { r.minX() - d, r.minY() - d, r.width + 2 * d, r.height + 2 * d };
}

bool isCapsule(const IslandController& c)
{
    return IslandPrefs::shape(c.defaults()) == IslandPrefs::Shape::capsule;
}

}

IslandGeometry::IslandGeometry(std::shared_ptr<IslandGeometrySources> sources)
    : m_sources(std::move(sources))
{
}

// Holds the values that follow from the preferences, and replaces the whole record when the
// defaults' revision moves. The NaN in both bases compares unequal to any number, so the next
// height and rectangle checks miss and recompute.
IslandGeometry::ClosedShape& IslandGeometry::closedShape(IslandController& c)
{
    const std::uint64_t writes = c.defaults().revision();
    if (!m_closedShape || m_closedShape->writes != writes) {
        m_closedShape = ClosedShape { .writes = writes, .base = std::nan(""), .rectBase = { std::nan(""), 0, 0, 0 } };
        m_closedShape->capsule = isCapsule(c);
    }
    return *m_closedShape;
}

// The menu bar counts when it is taller than 1, and the result is at least the safe top. With a
// safe top of 32 and a menu bar of 37 the base is 37; with a menu bar of 0 it is 32.
double IslandGeometry::closedHeightOf(IslandController& c)
{
    const NotchScreen& n = c.notch();
    double base = n.menuBar > 1 ? std::max(n.safeTop, n.menuBar) : n.safeTop;
    ClosedShape& shape = closedShape(c);
    if (shape.base != base || shape.minimum != n.safeTop) {
        shape.base = base;
        shape.minimum = n.safeTop;
        shape.height = CompactPrefs::height(c.defaults(), base, n.safeTop);
    }
    return shape.height;
}

bool IslandGeometry::capsule(IslandController& c)
{
    return closedShape(c).capsule;
}

// Because y grows upward from the bottom, the height returned here is also the y of the window's
// top edge.
SizeF IslandGeometry::panelSize(const IslandController& c)
{
    QRect g = c.window()->geometry();
    return { double(g.width()), double(g.height()) };
}

// The hole's screen x becomes a window x, moved by the user's horizontal offset. The hole hangs
// from the top edge, so its maxY equals the panel height.
RectF IslandGeometry::hole(const IslandController& c)
{
    const NotchScreen& n = c.notch();
    double panelHeight = panelSize(c).height;
    double x = n.holeScreen.x - c.window()->geometry().x() + finiteOr(c.input().horizontalOffset(), 0);
    return { x, panelHeight - n.safeTop, n.holeScreen.width, n.safeTop };
}

// Uncached twin of closedHeightOf for callers holding a const controller. Both must use the same
// base formula, or the band's middle line would drift away from the closed rectangle.
double IslandGeometry::closedHeight(const IslandController& c)
{
    const NotchScreen& n = c.notch();
    double base = n.menuBar > 1 ? std::max(n.safeTop, n.menuBar) : n.safeTop;
    return CompactPrefs::height(c.defaults(), base, n.safeTop);
}

// Centres a card under the hole with a margin of 10 at both sides. For a panel of 600, a card of
// 400 and a hole centred at 150, the centred x of -50 becomes 10. If the card is wider than the
// panel less 20 the two limits cross, and the right one wins.
double IslandGeometry::clampedCardX(const IslandController& c, double width)
{
    RectF h = hole(c);
    double panelWidth = panelSize(c).width;
    return std::min(std::max(h.midX() - width / 2, 10.0), panelWidth - 10 - width);
}

// Opening amount held within 0 and 1, for things that must not follow a spring's overshoot. A
// previewed state comes first, then widget snapshots, which count as fully open, then the real
// progress.
double IslandGeometry::visualT(const IslandController& c)
{
    if (const std::optional<int> preview = c.motion().previewDrawState())
        return *preview == 2 ? 1 : 0;
    if (c.widgetSnapshot().rendering())
        return 1;
    // Written so that a progress that is not a number gives 0.
    const double progress = c.inspect().open().progress();
    return progress > 0 ? std::min(progress, 1.0) : 0;
}

const IslandGeometry::ReadoutWidths& IslandGeometry::readoutWidths(
    ProviderID provider, std::optional<double> percent, bool stale)
{
    // The closed island asks for these widths many times a frame; the texts and their faces follow only
    // the provider, the reading, the stale mark and the language, so they are measured again only when one
    // of those changed. A percent that is not a number never matches and is measured each time.
    ReadoutKey key { provider, percent, stale, L10n::resolvedIfSettled(), L10n::revision() };
    if (m_readouts && m_readouts->first == key)
        return m_readouts->second;
    ReadoutWidths widths;
    widths.name = measureText(ProviderIDs::displayName(provider), systemFont(13, FontWeight::medium)).width;
    QString text = percent ? quotaPercentText(*percent) : QStringLiteral("—");
    // The sums of 8 + 10 here and 4 below are spacing around the measured text, so they must move
    // together with the drawing of the reading.
    widths.right = measureText(text, systemFont(13)).width + 8 + 10;
    if (stale)
        widths.right += measureText(L(QStringLiteral("未更新")), systemFont(10)).width + 4;
    // There is a single stored entry, so a reference returned earlier shows the new widths once a
    // call with another key replaces it.
    m_readouts.emplace(key, widths);
    return m_readouts->second;
}

// Adds a left and a right wing to the hole, lets the compact preferences adjust the result, then
// applies notice, band and capsule changes. The wings come from the cat when it is on, otherwise
// from the provider's name and its reading.
RectF IslandGeometry::collapsedRect(IslandController& c)
{
    RectF h = hole(c);
    SizeF panel = panelSize(c);

    double left = 0;
    double right = 0;
    if (c.cat().catOn()) {
        left = 72;
        double label = 0;
        // The order decides who owns the right wing: a running activity beats the music ear, which
        // beats the cat's label.
        if (std::optional<double> activity = m_sources->activityRightWidth(c))
            label = *activity;
        else if (m_sources->musicEarOn(c))
            label = 46.5;
        else
            label = m_sources->catLabelWidth(c);
        // A label of 46.5 gives a wing of 66.5, while one of 30 gives 50 and is raised to 56.
        right = std::max(label + 8 + 12, 56.0);
    } else {
        // The width follows the reading the percent draws: the primary's readings, which every island reads.
        const IslandReadings::Quota& quota = c.readings().quota();
        const ProviderID provider = quota.provider;
        const bool stale = quota.stale;
        const std::optional<QuotaSnapshot>& shown = quota.snapshot;
        std::optional<double> percentShown;
        if (shown)
            percentShown = shown->percentExact >= 0 ? shown->percentExact : shown->percent;
        // A negative exact percent means it is not to be used, so the plain percent was taken
        // instead. With no snapshot the value stays empty and a dash is measured.
        const ReadoutWidths& widths = readoutWidths(provider, percentShown, stale);
        const double nameWidth = widths.name;
        const double rightText = widths.right;
        // A name 60 wide gives 90; one 40 wide gives 70 and is raised to 72, the same left wing
        // the cat uses.
        left = std::max(nameWidth + 10 + 6 + 6 + 8, 72.0);
        right = std::max(rightText, 56.0);
    }

    double height = closedHeightOf(c);
    // Top edge on the hole's top, height measured down from there. A hole 200 wide with wings of
    // 90 and 56 gives a width of 346.
    RectF base { h.minX() - left, h.maxY() - height, left + h.width + right, height };
    ClosedShape& shape = closedShape(c);
    // The preference rectangle depends on the base, the hole and the available width, besides the
    // preferences themselves. All three are compared, so a moved hole or a resized panel
    // recomputes it.
    if (!(shape.rectBase == base) || !(shape.rectHole == h) || shape.available != panel.width - 20) {
        shape.rectBase = base;
        shape.rectHole = h;
        shape.available = panel.width - 20;
        shape.rect = CompactPrefs::rect(c.defaults(), base, h, panel.width - 20);
    }
    // Work on a copy from here on: the clamp, notice, band and capsule shift change from frame to
    // frame and must not build up in the cached rectangle.
    RectF r = shape.rect;
    r.x = std::min(std::max(r.minX(), 10.0), panel.width - 10 - r.width);
    // The band receives the rectangle already widened by the notice, so swapping these two calls
    // would change the result.
    r = m_sources->withNotice(c, r);
    r = m_sources->banded(c, r);
    // With y upward, subtracting moves the capsule 4 down from the screen edge. The hit test and
    // closedIslandMidY rely on this gap.
    if (shape.capsule)
        r.y -= 4;
    return r;
}

// Where the open island comes to rest. With no widgets in any of the three areas and no editing
// there is nothing to open, so the closed rectangle is the target.
RectF IslandGeometry::targetExpandedRect(IslandController& c)
{
    std::optional<LayoutModel> shown = c.layout().displayModel(c);
    const LayoutModel& model = shown ? *shown : c.layout().model();
    if (model.left.empty() && model.right.empty() && model.body.empty() && !c.editor().editing())
        return collapsedRect(c);
    // An engine answer that is negative or not a number must never spread into the island's frame.
    double w = atLeast(c.layout().result().width, 0);
    double h = atLeast(c.layout().result().height, 0);
    return { clampedCardX(c, w), panelSize(c).height - h, w, h };
}

// Blends the closed rectangle into the motion's shape. Preview state 2 takes the resting open
// rectangle directly; other preview states leave t at 0 and so show the closed one.
RectF IslandGeometry::currentIsland(IslandController& c)
{
    const IslandMotion& motion = c.motion();
    double t = 0;
    if (const std::optional<int> preview = motion.previewDrawState()) {
        if (*preview == 2)
            return targetExpandedRect(c);
    } else {
        // Not clamped above 1, so a spring's overshoot shows; a progress that is not a number gives 0.
        const double progress = c.open().progress();
        t = c.widgetSnapshot().rendering() ? 1 : (progress >= 0 && std::isfinite(progress) ? progress : 0);
    }
    RectF closed = collapsedRect(c);
    double panelHeight = panelSize(c).height;
    // The floors keep the open shape at least as tall as the safe top and 40 wide. widgetCanvas
    // repeats them, so its scales agree with this rectangle.
    double eh = atLeast(motion.shapeHeight(), c.notch().safeTop);
    RectF open { finiteOr(motion.shapeX(), closed.minX()), panelHeight - eh, atLeast(motion.shapeWidth(), 40), eh };

    // The top edge uses t capped at 1 while the height does not, so an overshoot stretches the
    // island downward instead of past the screen edge. From 32 to 300 at t = 1.05 the height is
    // 313.4 and the top stays put.
    double maxY = closed.maxY() + std::min(t, 1.0) * (open.maxY() - closed.maxY());
    double height = closed.height + t * (open.height - closed.height);
    double x = closed.minX() + t * (open.minX() - closed.minX()) + shakeOffset(c);
    double width = closed.width + t * (open.width - closed.width);
    return { x, maxY - height, width, height };
}

// Returns the bottom corner radius and, as a side effect, stores the live top radius. Call it
// before insideOutline, which reads that stored value.
double IslandGeometry::currentRadius(IslandController& c)
{
    double now = c.now();
    double closed = 10 + 5 * c.notices().widening().value(now);
    const std::optional<int> preview = c.motion().previewDrawState();
    double band = preview ? (*preview == 1 ? 1 : 0) : c.band().bandValue(c);
    // The band pulls the closed radius toward 24: from 10, a band value of 0.5 gives 17.
    closed += (24 - closed) * std::min(finiteOr(band, 0), 1.0);
    double t = visualT(c);
    double top = 0;
    if (capsule(c)) {
        // A capsule's ends are half circles, so its radius is at least half the closed height. Its
        // top corners flatten to 0 as it opens: at a height of 32 the top radius goes from 16 to
        // 0.
        double half = collapsedRect(c).height / 2;
        closed = std::max(closed, half);
        top = half * (1 - t);
    }
    IslandPrefs::setLiveTopRadius(top);
    double open = (c.sessionArea().approvalCard() || m_sources->detailPageActive(c)) ? 18 : 24;
    return closed + (open - closed) * t;
}

// An empty union gives no value, so the caller does not stretch its area toward an empty
// rectangle.
std::optional<RectF> IslandGeometry::activityDropBounds(IslandController& c, const RectF& island)
{
    RectF all;
    for (const RectF& drop : m_sources->activityDrops(c, island))
        all = all.united(drop);
    if (all.isEmpty())
        return std::nullopt;
    return all;
}

// One rectangle around all areas, including the space between a dragged widget and the island.
// paintAreas keeps those apart.
std::optional<RectF> IslandGeometry::paintBounds(IslandController& c)
{
    std::vector<RectF> areas = paintAreas(c);
    RectF all;
    for (const RectF& area : areas)
        all = all.united(area);
    return all;
}

// The first area covers the island and what hangs near it; a second one follows when a widget is
// being dragged. What is drawn outside these areas may not be repainted.
std::vector<RectF> IslandGeometry::paintAreas(IslandController& c)
{
    double now = c.now();
    RectF island = currentIsland(c);
    // The closed rectangle is included even while open, since the two need not overlap fully
    // during a move.
    RectF area = island.united(collapsedRect(c));
    if (std::optional<RectF> drops = activityDropBounds(c, island))
        area = area.united(grown(*drops, 30));
    // The editing animation is checked too, so the palette stays covered while it fades after
    // editing has ended.
    if (c.editor().editing() || c.editor().editT().value(now) > 0) {
        double pw = std::max(island.width, 520.0);
        double ph = m_sources->paletteCardHeight(c, pw);
        RectF palette { island.midX() - pw / 2, island.minY() - 10 - ph, pw, ph };
        area = area.united({ palette.x - 4, palette.y - 12, palette.width + 8, palette.height + 24 });
    }
    // The dragged widget is a piece of its own: dragged out of the island it may be far from it.
    std::optional<RectF> dragged;
    if (std::optional<WidgetDragView> drag = m_sources->drag(c); drag && drag->started) {
        double lift = drag->lift;
        double viewTop = panelSize(c).height;
        // The grab point is measured down from the widget's top, so the top lies grab.y * lift
        // above the pointer, held 2 below the window's top edge.
        double top = std::min(viewTop - 2, drag->pointer.y + drag->grab.y * lift);
        dragged = RectF { drag->pointer.x - (drag->grab.x + 14) * lift, top - (drag->size.height + 12) * lift,
            (drag->size.width + 28) * lift, (drag->size.height + 24) * lift };
    }
    // A ghost is placed by its top left corner, so its scaled height is subtracted to reach the
    // bottom edge. The margins are 14 at the sides and 12 above and below.
    for (const GhostView& g : m_sources->ghosts(c))
        area = area.united({ g.topLeft.x - 14, g.topLeft.y - g.scale * g.size.height - 12, g.scale * g.size.width + 28,
            g.scale * g.size.height + 24 });
    LevelPresence level = m_sources->levelPresence(c);
    // Testing the target as well as the value covers the first frame, when the display is due but
    // its value is still near 0.
    if (level.value > 0.001 || level.target > 0.001) {
        RectF hud = levelHUDFrame(c, island);
        hud.height = 52;
        area = area.united(hud);
    }
    std::vector<RectF> areas { grown(area, 28) };
    if (dragged)
        areas.push_back(grown(*dragged, 28));
    return areas;
}

// Sits 8 below the island, 52 high, and is kept 10 inside the panel. Its width stays between 140
// and 228: a panel of 200 gives 180.
RectF IslandGeometry::levelHUDFrame(const IslandController& c, const RectF& island)
{
    double panelWidth = panelSize(c).width;
    double w = std::min(std::max(panelWidth - 20, 140.0), 228.0);
    double x = island.midX() - w / 2;
    x = std::min(std::max(x, 10.0), panelWidth - 10 - w);
    return { x, island.minY() - 8 - 52, w, 52 };
}

double IslandGeometry::levelWindowFloor(IslandController& c)
{
    LevelPresence level = m_sources->levelPresence(c);
    if (!level.dragged && level.target <= 0.02 && level.value <= 0.02)
        return 0;
    return currentIsland(c).height + 8 + 52 + 8;
}

// The top radius is part of the key because it comes from shared state: the same island and
// pointer can give another answer once it changes.
bool IslandGeometry::insideOutline(const RectF& island, double radius, PointF p)
{
    // A resting pointer over a still island asks the same several times a frame and frame after frame.
    const OutlineHit key { island, radius, IslandPrefs::liveTopRadius(), p };
    if (!m_lastHit || !(m_lastHit->first == key))
        m_lastHit.emplace(key, islandCGPath(island, radius, key.top).contains(QPointF(p.x, p.y)));
    return m_lastHit->second;
}

// currentRadius has to run before the outline test, since it refreshes the top radius used there.
// The cheap rectangle test comes first, so distant points build no path.
bool IslandGeometry::contains(IslandController& c, PointF p)
{
    RectF island = currentIsland(c);
    double r = currentRadius(c);
    if (grown(island, 4 + r).contains(p) && insideOutline(island, r, p))
        return true;
    // A floating island (the closed capsule) also owns the strip between it and the screen edge.
    if (panelSize(c).height - island.maxY() > 0.5 && p.y >= island.maxY() && p.x >= island.minX()
        && p.x <= island.maxX())
        return true;
    return false;
}

// A damped sideways swing lasting 0.6 seconds, five swings a second. At 0.05 seconds the sine is 1
// and the offset about 6.5. Three whole swings fit, so it ends near 0 without a jump.
double IslandGeometry::shakeOffset(const IslandController& c)
{
    double s = c.now() - c.notices().shakeStart();
    if (!(s > 0 && s < 0.6))
        return 0;
    return std::sin(10 * std::numbers::pi * s) * 9 * std::exp(-6.5 * s);
}

RectF IslandGeometrySources::banded(IslandController& c, const RectF& closed)
{
    return c.band().banded(c, closed);
}

std::optional<double> IslandGeometrySources::activityRightWidth(IslandController& c)
{
    return c.band().activityRightWidth(c);
}

// Reports both the present value and the one the animation is heading for, which lets callers
// react before the display becomes visible.
LevelPresence IslandGeometrySources::levelPresence(IslandController& c)
{
    const LevelHUD& hud = c.band().levelDisplay();
    return { hud.presence.value(c.now()), hud.presence.to, hud.dragging };
}

bool IslandGeometrySources::musicEarOn(IslandController& c)
{
    return c.band().musicEarOn(c);
}

double IslandGeometrySources::catLabelWidth(IslandController& c)
{
    return c.cat().catLabelWidth(c);
}

RectF IslandGeometrySources::withNotice(IslandController& c, const RectF& closed)
{
    return NoticeDrawing::withNotice(c, closed);
}

std::vector<RectF> IslandGeometrySources::activityDrops(IslandController& c, const RectF& island)
{
    std::vector<RectF> rects;
    for (const ActivityDrop& drop : c.drawing().activityDrops(c, island))
        rects.push_back(drop.rect);
    return rects;
}

double IslandGeometrySources::paletteCardHeight(IslandController& c, double width)
{
    return c.editor().palette().paletteHeight(width);
}

// The lift is evaluated at the controller's current time, so the view describes one moment and
// must be fetched again for another frame.
std::optional<WidgetDragView> IslandGeometrySources::drag(IslandController& c)
{
    const std::optional<DragState>& drag = c.editor().drag;
    if (!drag)
        return std::nullopt;
    const DragState& d = *drag;
    return WidgetDragView { .kind = d.kind,
        .started = d.started,
        .pointer = d.pointer,
        .grab = d.grab,
        .size = d.size,
        .lift = d.lift.value(c.now()) };
}

std::vector<GhostView> IslandGeometrySources::ghosts(IslandController& c)
{
    std::vector<GhostView> views;
    for (const Ghost& g : c.editor().ghosts())
        views.push_back(GhostView { .topLeft = g.topLeft, .size = g.size, .scale = g.scale });
    return views;
}

void IslandGeometrySources::shiftEditorPoints(IslandController& c, double dy)
{
    c.editor().shiftPoints(dy);
}

std::optional<WidgetKind> IslandGeometrySources::hoveredWidget(IslandController& c)
{
    const std::optional<IslandHover>& hover = c.input().hover();
    return hover ? hover->widget() : std::nullopt;
}

// Grows the hovered widget by up to 3 percent as the hover fades in. Terminals keep their size,
// and so does everything when motion is reduced.
double IslandGeometry::hoverScale(IslandController& c, WidgetKind kind)
{
    if (kind == WidgetKind::terminals)
        return 1;
    std::optional<WidgetKind> hovered = m_sources->hoveredWidget(c);
    if (!hovered || *hovered != kind || ReduceMotion::on())
        return 1;
    return 1 + 0.03 * c.input().hoverFade().value(c.now());
}

// Uses the plain closed height, so a notice or band that enlarges the island does not move this
// line.
double IslandGeometry::closedBandMidY(const IslandController& c)
{
    return hole(c).maxY() - closedHeight(c) / 2;
}

double IslandGeometry::closedIslandMidY(const IslandController& c)
{
    return closedBandMidY(c) - (isCapsule(c) ? 4 : 0);
}

// Maps a widget's layout frame onto the island as it stands now. The widget must have an animated
// frame, a placement and a settled frame; lacking one of them gives no canvas.
std::optional<PlacedCanvas> IslandGeometry::widgetCanvas(IslandController& c, WidgetKind kind, double fade)
{
    auto anim = c.layout().shownFrames().find(kind);
    auto placement = c.layout().result().placements.find(kind);
    auto frame = c.layout().result().frames.find(kind);
    if (anim == c.layout().shownFrames().end() || placement == c.layout().result().placements.end() || frame == c.layout().result().frames.end())
        return std::nullopt;

    RectF island = currentIsland(c);
    double openH = atLeast(c.motion().shapeHeight(), c.notch().safeTop);
    double openW = atLeast(c.motion().shapeWidth(), 40);
    // Frames are laid out for the open width and shrink with the island: open 600 and now 300
    // gives 0.5. The cap at 1 keeps an overshoot from stretching the content.
    double scaleX = openW > 0 ? std::min(island.width / openW, 1.0) : 1;
    const double bodyTop = c.layout().result().bodyTop;
    double scaleY = bodyScale(island.height, openH, bodyTop);

    // The position follows the animated frame, while the size returned at the end is that of the
    // settled frame.
    RectF f = anim->second.current();
    // Scrolling moves body widgets alone, in fixed width mode, and is ignored during editing or
    // while a detail page is active.
    bool scrolls = IslandPrefs::widthMode(c.defaults()) == IslandPrefs::WidthMode::fixed && !c.editor().editing()
        && !m_sources->detailPageActive(c) && placement->second == Placement::body;
    if (scrolls)
        f.x -= c.band().scroll();

    double now = c.now();
    double p = visualT(c);
    double landing = 1;
    if (auto l = c.layout().landings().find(kind); l != c.layout().landings().end())
        landing = l->second.value(now);
    if (c.editor().pressKind() == kind)
        landing *= c.editor().pressT().value(now);

    WidgetCanvas canvas;
    // Layout x is measured from the island's centre line, and layout y runs downward, hence the
    // subtraction for the top.
    canvas.originX = island.midX() + f.minX() * scaleX;
    canvas.topY = bodyLine(island, openH, bodyTop) - (f.minY() - bodyTop) * scaleY;
    canvas.scaleX = scaleX;
    canvas.scaleY = scaleY;
    canvas.emphasis = 0.72 + 0.28 * p;

    double scale = hoverScale(c, kind) * landing;
    // Scales around the widget's centre so it does not drift. With an origin of 100, a width of
    // 200 and a scale of 1.03, the centre stays at 200 and the origin moves to 97.
    if (std::fabs(scale - 1) > 0.001) {
        double cx = canvas.originX + scaleX * f.width / 2;
        double cy = canvas.topY - scaleY * f.height / 2;
        canvas.originX = (canvas.originX - cx) * scale + cx;
        canvas.topY = (canvas.topY - cy) * scale + cy;
        canvas.scaleX *= scale;
        canvas.scaleY *= scale;
        canvas.emphasis *= scale;
    }
    if (m_sources->hoveredWidget(c) == kind) {
        const PointF pointer = c.input().hoverPoint();
        // Converted after the hover and press scaling, so the pointer matches the final canvas.
        // The result is in unscaled widget units with y downward; the 0.001 floor prevents
        // division by zero.
        canvas.pointer = PointF { (pointer.x - canvas.originX) / std::max(canvas.scaleX, 0.001),
            (canvas.topY - pointer.y) / std::max(canvas.scaleY, 0.001) };
        canvas.hoverAmount = c.input().hoverFade().value(now);
    }
    canvas.alpha = fade;
    return PlacedCanvas { canvas, frame->second.size(), placement->second };
}

// Vertical scale for what lies under the band row. With an open height of 340, a row of 40 and an
// island of 190 it is 150 / 300 = 0.5. If the open shape leaves less than 1 under the row, the
// whole height is scaled instead.
double IslandGeometry::bodyScale(double island, double open, double bodyTop)
{
    if (!(open > 0) || !std::isfinite(island))
        return 1;
    if (!(bodyTop >= 0) || !(open - bodyTop >= 1))
        return std::min(island / open, 1.0);
    // What lies under the band row is squeezed into the island's height below it; a hair, not nothing,
    // while the island is no taller than the row (the outline hides it then).
    return std::clamp((island - bodyTop) / (open - bodyTop), 0.02, 1.0);
}

// The y at which the body begins. Its tests on the open height and the row match those in
// bodyScale, so position and scale change methods together.
double IslandGeometry::bodyLine(const RectF& island, double open, double bodyTop)
{
    if (!(open > 0) || !(bodyTop >= 0) || !(open - bodyTop >= 1))
        return island.maxY() - std::max(bodyTop, 0.0) * bodyScale(island.height, open, bodyTop);
    return island.maxY() - bodyTop;
}

// Gives no canvas unless terminals are placed in the body, and none while they are being dragged.
std::optional<WidgetCanvas> IslandGeometry::terminalsCanvas(IslandController& c)
{
    auto placement = c.layout().result().placements.find(WidgetKind::terminals);
    if (placement == c.layout().result().placements.end() || placement->second != Placement::body)
        return std::nullopt;
    if (std::optional<WidgetDragView> drag = m_sources->drag(c);
        drag && drag->started && drag->kind == WidgetKind::terminals)
        return std::nullopt;
    std::optional<PlacedCanvas> placed = widgetCanvas(c, WidgetKind::terminals, 1);
    if (!placed)
        return std::nullopt;
    return placed->canvas;
}

// Takes position and width from the screen and rounds the height to at least 1. Leaving early when
// nothing changes avoids needless repaints and log entries.
void IslandGeometry::setWindowHeight(IslandController& c, double height)
{
    const RectF& screen = c.notch().frame;
    QRect target(int(std::lround(screen.x)), int(std::lround(screen.y)), int(std::lround(screen.width)),
        int(std::lround(atLeast(height, 1))));
    QRect old = c.window()->geometry();
    if (old == target)
        return;
    double dy = target.height() - old.height();
    c.window()->setGeometry(target);
    c.fitRootToWindow();
    c.canvas()->update();
    c.clearOnNextRepaint({ 0, 0, double(target.width()), double(target.height()) });
    // The window keeps its top while y counts from the bottom, so stored points must move by the
    // height change. Growing from 600 to 700 turns a point at 580 into 680, still 20 below the
    // top.
    if (dy != 0)
        shiftStoredPoints(c, dy);
    c.logInput(QString::asprintf("window height -> %.1f", height));
}

// Editing takes the full screen height, also while its animation is above 0.01. Otherwise the
// largest of the level display's need, the detail page and the cap is used, limited to the screen.
std::optional<double> IslandGeometry::pinnedWindowHeight(IslandController& c)
{
    double screenHeight = c.notch().frame.height;
    if (c.editor().editing() || c.editor().editT().value(c.now()) > 0.01)
        return screenHeight;
    const std::optional<SizeF> detailPage = c.inspect().sessions().detailPage();
    double page = (m_sources->detailPageActive(c) && detailPage) ? detailPage->height : 0;
    double ratio = c.preferences().behavior().maxHeightRatio;
    // A screen of 900 with a ratio of 0.5 gives min(450, 836) = 450.
    double cap = std::min(std::floor(screenHeight * ratio), std::floor(screenHeight - 64));
    // An approval card gets 30 more, and no less than 470 if the screen allows: 450 becomes 480,
    // and 400 becomes 470.
    if (c.sessionArea().approvalCard())
        cap = cap <= 440 ? std::min(470.0, screenHeight) : std::min(cap + 30, screenHeight);
    return std::min(screenHeight, std::max({ levelWindowFloor(c), page, cap }));
}

void IslandGeometry::shiftStoredPoints(IslandController& c, double dy)
{
    c.input().shiftPresses(c, dy);
    c.standInPointer().shiftBy(dy);
    m_sources->shiftEditorPoints(c, dy);
}

// Puts the island at its open target without animation. The layout is refreshed first because the
// target reads its result; the shape and widget frames then jump together, and the geometry is
// published last so it reflects the new state.
void IslandGeometry::snapCardToHole(IslandController& c)
{
    c.layout().refreshLayout(c);
    RectF target = targetExpandedRect(c);
    const double height = std::max(target.height, c.notch().safeTop);
    c.motion().jumpShape(c, { target.minX(), target.minY(), target.width, height });
    c.layout().snapShownFrames(c);
    c.repaintInFull();
    c.canvas()->update();
    SizeF panel = panelSize(c);
    c.clearOnNextRepaint({ 0, 0, panel.width, panel.height });
    c.devtools().publishGeometry(c);
}
