/*
 * Paints the whole island into its view and reports which parts of the view it covers. draw()
 * derives everything from one openness value p, 0 when collapsed and 1 when open: p sets the
 * body's alpha and color, fades the widgets in, and fades the collapsed percent, name and light
 * out. Settings, editor state and readings come from their owners, largely through the sources
 * object given at construction. opaqueArea() and drawnArea() work out the same shapes without
 * painting, so a change to what draw() covers has to be carried into them too. View coordinates
 * run y up, so maxY is a rectangle's top edge, while widget-local rectangles run y down and pass
 * through mapped().
 */
#include "island/IslandDrawing.h"

#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "foundation/Palette.h"
#include "foundation/Plates.h"
#include "foundation/IslandPrefs.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "foundation/TextMeasure.h"
#include "island/IslandLayout.h"
#include "island/CompactDisplay.h"
#include "island/CompactStyle.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandNotices.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandReadings.h"
#include "island/IslandView.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/EditDrawing.h"
#include "island/LayoutEditor.h"
#include "island/NoticeDrawing.h"
#include "island/SessionAreaPort.h"
#include "platform/Surface.h"
#include "platform/ViewPath.h"
#include "widgets/music/NowPlayingSource.h"
#include "widgets/IslandWidget.h"
#include "widgets/WidgetRegistry.h"

#include <QFontMetricsF>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

// Replaces the color's alpha instead of multiplying it, so a color that is already translucent
// loses its own alpha here. Values outside 0 to 1 are clamped.
QColor withAlpha(const QColor& color, double alpha)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(std::clamp(alpha, 0.0, 1.0)));
}

RectF grown(const RectF& r, double d)
{
    return { r.minX() - d, r.minY() - d, r.width + 2 * d, r.height + 2 * d };
}

RectF centred(PointF c, double w, double h)
{
    return { c.x - w / 2, c.y - h / 2, w, h };
}

bool finiteRect(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A widget-local rectangle (y down) through a canvas into the view (y up); negative sizes become 0.
RectF mapped(const WidgetCanvas& canvas, const RectF& local)
{
    double w = std::max(local.width * canvas.scaleX, 0.0);
    double h = std::max(local.height * canvas.scaleY, 0.0);
    // The local bottom edge becomes the view's minY, because the y axis flips. With topY 800 and
    // scale 1, a local rectangle at y 10 with height 40 lands at y 750 and reaches up to 790.
    return { canvas.originX + local.x * canvas.scaleX, canvas.topY - (local.y + local.height) * canvas.scaleY,
        std::isfinite(w) ? w : 0, std::isfinite(h) ? h : 0 };
}

// The ascender and descender (negative) of a font, as the platform reports them.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;
};

// Qt gives the descent as a positive number. It is negated here so that a baseline plus ascender
// is the text's top, a baseline plus descender its bottom, and ascender - descender the full
// height.
FontMetrics metrics(const QFont& font)
{
    QFontMetricsF m(font);
    return { m.ascent(), -m.descent() };
}

RectF holeOf(IslandController& c)
{
    return IslandGeometry::hole(c);
}

// A readout style set for a side hides the items the collapsed island shows on that side.
bool readoutOn(IslandController& c, CompactSide side)
{
    return CompactPrefs::style(c.defaults(), side).has_value();
}

// A value, whatever its width, means that something takes the right side of the collapsed island;
// drawPercent() then leaves the percent out.
std::optional<double> activityRightWidth(IslandController& c)
{
    return c.geometry().sources().activityRightWidth(c);
}

} // namespace

// --- Sources -------------------------------------------------------------------------------------------

void IslandDrawingSources::drawLevelHUD(IslandController& c, Surface& surface, const RectF& island)
{
    ::drawLevelHUD(
        surface, c.band().levelDisplay(), IslandGeometry::levelHUDFrame(c, island), c.now(), ReduceMotion::on());
}

void IslandDrawingSources::drawBand(IslandController& c, Surface& surface)
{
    c.band().drawBand(c, surface);
}

void IslandDrawingSources::drawActivityRight(IslandController& c, Surface& surface, const RectF& island)
{
    c.band().drawActivityRight(c, surface, island);
}

bool IslandDrawingSources::activityRuntimeBusy(IslandController& c)
{
    return c.band().activityRuntimeBusy(c);
}

IslandPrefs::Background IslandDrawingSources::effectiveBackground(IslandController& c)
{
    return IslandPrefs::background(c.defaults());
}

IslandStyle IslandDrawingSources::islandStyle(IslandController& c)
{
    return c.prefs().style();
}

void IslandDrawingSources::drawEmptySlots(IslandController& c, Surface& surface, double alpha)
{
    c.editor().drawing().drawEmptySlots(surface, alpha);
}

void IslandDrawingSources::drawPlaceholder(IslandController& c, Surface& surface, WidgetKind kind, double alpha)
{
    c.editor().drawing().drawPlaceholder(surface, kind, alpha);
}

void IslandDrawingSources::drawEditingWidget(
    IslandController& c, Surface& surface, WidgetKind kind, const WidgetCanvas& canvas, SizeF size, Placement placement)
{
    c.editor().drawing().drawEditingWidget(surface, kind, canvas, size, placement);
}

void IslandDrawingSources::drawPalette(IslandController& c, Surface& surface, double progress)
{
    c.editor().palette().drawPalette(surface, progress);
}

void IslandDrawingSources::drawPreview(IslandController& c, Surface& surface)
{
    c.editor().drawing().drawPreview(surface);
}

std::optional<RectF> IslandDrawingSources::paletteFrame(IslandController& c)
{
    const LayoutEditor& editor = c.editor();
    // Checks the visibility as well as the mode, so the frame is still reported while the palette
    // fades out after editing has ended.
    if (!(editor.editing() || editor.editT().value(c.now()) > 0.01))
        return std::nullopt;
    return editor.palette().card();
}

std::vector<RectF> IslandDrawingSources::paletteOpaqueArea(IslandController& c, double progress)
{
    return c.editor().palette().opaqueArea(progress);
}

// Returns a null image when there is no music source, so a caller has to be ready for an empty
// icon.
QImage IslandDrawingSources::musicIcon(MusicPlayerID player)
{
    if (NowPlayingSource* source = music())
        return source->icon(player);
    return {};
}

// Also reports a drag that has not started yet. Callers must check `started`: drawWidgets() turns
// off culling for either kind, but shows a placeholder only for a started one.
std::optional<EditorDragState> IslandDrawingSources::drag(IslandController& c)
{
    const std::optional<DragState>& drag = c.editor().drag;
    if (!drag)
        return std::nullopt;
    return EditorDragState { .kind = drag->kind, .started = drag->started };
}

// Copies the ghosts with each fade already sampled at c.now(), so the drawing code gets plain
// numbers and all ghosts of one call share the same moment.
std::vector<GhostDrawing> IslandDrawingSources::ghosts(IslandController& c)
{
    std::vector<GhostDrawing> drawings;
    double now = c.now();
    for (const Ghost& g : c.editor().ghosts())
        drawings.push_back(GhostDrawing { .kind = g.kind,
            .placement = g.placement,
            .topLeft = g.topLeft,
            .size = g.size,
            .scale = g.scale,
            .card = g.card,
            .content = g.content,
            .fade = g.fade.value(now) });
    return drawings;
}

void IslandDrawingSources::drawNotice(IslandController& c, Surface& surface, const RectF& island)
{
    NoticeDrawing::drawNotice(c, surface, island, reduceMotion());
}

bool IslandDrawingSources::snapshotHeld(IslandController& c)
{
    return c.widgetSnapshot().holdsSnapshot();
}

// The full glass strength for the present background and style, not scaled by how far the island
// is open; draw() does that scaling through bodyAlpha().
double IslandDrawing::glassTint(IslandController& c)
{
    return glassStrength(m_sources->effectiveBackground(c), m_sources->islandStyle(c));
}

double IslandDrawing::backdropStrength(IslandController& c)
{
    return std::clamp(m_sources->backdropStrength(c), 0.0, 1.0);
}

bool IslandDrawingSources::reduceMotion()
{
    return ReduceMotion::on();
}

// --- Frame -----------------------------------------------------------------------------------------------

IslandDrawing::IslandDrawing(std::shared_ptr<IslandDrawingSources> sources)
    : m_sources(sources ? std::move(sources) : std::make_shared<IslandDrawingSources>())
{
}

// Mixes from a (t = 0) to b (t = 1) and always returns an opaque color, dropping the alpha of both
// inputs. When either color is invalid the result is b unchanged, and a t that is not finite
// counts as 0.
QColor IslandDrawing::mix(const QColor& a, const QColor& b, double t)
{
    QColor ra = a.toRgb();
    QColor rb = b.toRgb();
    if (!ra.isValid() || !rb.isValid())
        return b;
    double k = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    auto lerp = [k](float x, float y) { return float(x + (y - x) * k); };
    return QColor::fromRgbF(lerp(ra.redF(), rb.redF()), lerp(ra.greenF(), rb.greenF()), lerp(ra.blueF(), rb.blueF()), 1);
}

void IslandDrawing::drawLight(Surface& surface, PointF center, double level, double alpha)
{
    // Written as a negated comparison so that a NaN alpha returns here as well.
    if (!(alpha > 0.01))
        return;
    QColor color = mix(Ink::lightOff(), Ink::lightOn(), level);
    // The halo is one point wider than the dot on each side and grows with the level: at level 0.5
    // and alpha 1 its alpha is 0.11. The dot is painted over it afterwards.
    if (level > 0.04)
        surface.fillPath(ellipsePath(centred(center, 8, 8)), withAlpha(color, level * 0.22 * alpha));
    surface.fillPath(ellipsePath(centred(center, 6, 6)), withAlpha(color, alpha));
}

void IslandDrawing::drawBadge(Surface& surface, PointF center, double alpha)
{
    RectF disc = centred(center, 16, 16);
    surface.fillPath(ellipsePath(disc), QColor::fromRgbF(0.3f, 0.3f, 0.3f, float(std::clamp(alpha, 0.0, 1.0))));
    // The ring is grown by 0.5 so that its 1-point stroke lies just outside the disc, from radius
    // 8 to radius 9. drawEditOverlay() relies on that reach of 9 when it keeps badges below the
    // island's top.
    surface.strokePath(ellipsePath(grown(disc, 0.5)), Stroke { QColor::fromRgbF(0, 0, 0, float(std::clamp(0.6 * alpha, 0.0, 1.0))), 1 });
    surface.fillPath(
        roundedRectPath(centred(center, 8, 1.6), 0.8), QColor::fromRgbF(0.92f, 0.92f, 0.92f, float(std::clamp(alpha, 0.0, 1.0))));
}

// The style matters only for the classic background; every other background has one fixed
// strength. 0 means that no glass shows through, which is what opaqueArea() needs to call the body
// opaque.
double IslandDrawing::glassStrength(IslandPrefs::Background background, IslandStyle style)
{
    switch (background) {
    case IslandPrefs::Background::classic:
        switch (style) {
        case IslandStyle::frosted:
            return 0.42;
        case IslandStyle::glass:
            return 0.66;
        case IslandStyle::classic:
        case IslandStyle::ios:
            return 0;
        }
        return 0;
    case IslandPrefs::Background::black:
        return 0;
    case IslandPrefs::Background::blur:
        return 0.62;
    case IslandPrefs::Background::liquid:
        return 0.82;
    case IslandPrefs::Background::simulatedLiquid:
        return 0.7;
    }
    return 0;
}

// Glass and backdrop each take their share of the body as the island opens. Collapsed (open 0) the
// result is 1 whatever the settings; fully open with the liquid strength 0.82 and no backdrop it
// is 0.18.
double IslandDrawing::bodyAlpha(double glass, double backdrop, double open)
{
    return (1 - glass * open) * (1 - backdrop * open);
}

// The steps run from back to front, so their order decides what covers what. Steps between save()
// and restore() are clipped to the island's outline; the edit overlay and the level display come
// after it because they reach beyond that outline.
void IslandDrawing::draw(IslandController& c, Surface& surface)
{
    IslandGeometry& geometry = c.geometry();

    // 1. Progress, island, hole and outline.
    double p = IslandGeometry::visualT(c);
    RectF island = geometry.currentIsland(c);
    // Without a finite rectangle and openness no path can be built, so nothing at all is drawn.
    // opaqueArea() stops on the same test.
    if (!finiteRect(island) || !std::isfinite(p))
        return;
    QPainterPath path = islandCGPath(island, geometry.currentRadius(c));
    // Widgets reach full alpha before the island is fully open: p = 0.36 gives 0.5, and from p =
    // 0.72 on it stays at 1.
    double fade = std::min(p / 0.72, 1.0);

    // 2. Body alpha.
    double g = glassStrength(m_sources->effectiveBackground(c), m_sources->islandStyle(c));
    double backdrop = std::clamp(m_sources->backdropStrength(c), 0.0, 1.0);
    // Ink keeps this value for later readers, so it has to be set before the body is filled from
    // Ink::bodyAlpha() below and before any later step that reads it.
    Ink::setBodyAlpha(bodyAlpha(g, backdrop, p));

    // 3. Drops under the body, so the body covers where they meet it.
    drawDrop(c, surface, island);

    // 4. Body.
    surface.fillPath(path, withAlpha(mix(Ink::island(), Ink::cardBody(), p), Ink::bodyAlpha()));

    // 5–15. Inside the outline.
    surface.save();
    surface.clip(path);
    // While the widget snapshot is held the live widgets are left out here, but the collapsed
    // readouts, band, notice and hover are still painted.
    if (fade > 0.02 && !m_sources->snapshotHeld(c))
        drawWidgets(c, surface, fade);
    drawPercent(c, surface, p, fade);
    drawProviderName(c, surface, p);
    drawLightStep(c, surface, p);

    double band = c.band().bandValue(c);
    WidgetContext context = makeContext(c);
    // Running activity suppresses the right side of the compact display only while no notice is
    // current.
    bool rightSuppressed = !c.notices().notice() && m_sources->activityRuntimeBusy(c);
    CompactDisplay::draw(surface, island, holeOf(c), p, band, context, rightSuppressed);

    m_sources->drawActivityRight(c, surface, island);
    m_sources->drawBand(c, surface);
    m_sources->drawNotice(c, surface, island);
    drawIslandHover(c, surface, island, p);
    surface.restore();

    // 16–17. Outside the outline: the editor may reach beyond it, the level display hangs below it.
    drawEditOverlay(c, surface, island, path);
    m_sources->drawLevelHUD(c, surface, island);
}

std::vector<RectF> IslandDrawing::opaqueArea(IslandController& c)
{
    // Mirrors draw(): the body is filled at the body alpha, opaque only where neither glass nor a
    // backdrop shows through; the palette is drawn at the edit mode's visibility.
    IslandGeometry& geometry = c.geometry();
    std::vector<RectF> area;
    double p = IslandGeometry::visualT(c);
    RectF island = geometry.currentIsland(c);
    if (!finiteRect(island) || !std::isfinite(p))
        return area;
    const double g = glassStrength(m_sources->effectiveBackground(c), m_sources->islandStyle(c));
    const double backdrop = std::clamp(m_sources->backdropStrength(c), 0.0, 1.0);
    // Any glass or backdrop makes the open body translucent, but a collapsed island is still
    // opaque: with glass 0.7 the alpha is 1 at p = 0 and 0.65 at p = 0.5.
    if (bodyAlpha(g, backdrop, p) >= 1) {
        // The radius first: working it out also sets the live top radius the outline reads.
        const double radius = geometry.currentRadius(c);
        const IslandOutline outline = IslandOutline::resolve(island, radius, IslandPrefs::liveTopRadius());
        area = IslandView::insideCorners(outline.rect, outline.topRadius, outline.bottomRadius);
    }
    const double e = c.editor().editT().value(c.now());
    // The same conditions under which drawEditOverlay() paints the palette: not in a settings
    // preview, and only above 0.01 visibility. The palette's area is added even when the body
    // itself is not opaque.
    if (!c.motion().previewDrawState() && e > 0.01)
        for (const RectF& r : m_sources->paletteOpaqueArea(c, e))
            area.push_back(r);
    return area;
}

TerminalsInput IslandDrawingSources::terminalsInput(IslandController& c)
{
    return c.sessionArea().terminalsInput(c);
}

// Gathers what the compact display needs to draw from the island's readings. A quota override,
// when the sources give one, replaces the provider name, note, lines and stale flag together, so
// texts of two providers do not mix in those fields.
WidgetContext IslandDrawing::makeContext(IslandController& c)
{
    const IslandReadings& readings = c.readings();
    const IslandReadings::Quota& quota = readings.quota();
    std::optional<QuotaOverrideReading> override = m_sources->quotaOverride();

    WidgetContext ctx;
    // An override without a snapshot of its own falls back to the live one; its other fields still
    // win below.
    if (override && override->snapshot)
        ctx.quota = override->snapshot;
    else
        ctx.quota = quota.snapshot;
    ctx.stale = override ? false : quota.stale;
    ctx.battery = readings.battery();
    ctx.batteryTimes = readings.batteryTimes();
    ctx.safeTop = c.notch().safeTop;
    ctx.menuBar = c.notch().menuBar;
    // The quota lines carry their providers' marks; only a preview's own reading brings one here.
    if (override)
        ctx.providerMark = override->mark;
    ctx.providerName = override ? ProviderIDs::displayName(override->provider) : quota.providerName;
    ctx.quotaNote = override ? QString() : quota.note;
    std::optional<QDateTime> promo = m_sources->promoDate();
    // The promo date, when there is one, takes the place of the wall clock's minute, so the time
    // shown follows the promo.
    ctx.now = promo ? *promo : readings.wallMinute();
    // Stays true while the edit mode fades out, so the context does not switch back before the
    // editor has visibly gone.
    ctx.editing = c.editor().editing() || c.editor().editT().value(c.now()) > 0.01;
    ctx.terminals = m_sources->terminalsInput(c);
    const IslandReadings::Chats& chats = readings.chats();
    ctx.wechat = chats.wechat;
    ctx.wechatSimulated = chats.simulated;
    ctx.chats = chats.readings;
    ctx.quotaLines = override ? override->lines : quota.lines;
    return ctx;
}

// Lists the view rectangles that the island's painting can touch, including parts outside its
// outline. No value means that the area is unknown, which is different from an empty list; callers
// must then assume the whole view.
std::optional<std::vector<RectF>> IslandDrawing::drawnArea(IslandController& c)
{
    IslandGeometry& geometry = c.geometry();
    RectF island = geometry.currentIsland(c);
    if (!finiteRect(island))
        return std::nullopt;
    std::vector<RectF> area;
    // Rounded outlines as the strips of a 2× pixel region, so no corner of black shows beside them.
    auto addOutline = [&area](const QPainterPath& outline) {
        const QTransform toPixels = QTransform::fromScale(2, 2);
        // The outline is scaled up to half-point pixels, rounded to whole ones, split into
        // rectangles by QRegion and scaled back, so a strip 3 pixels wide returns as 1.5 points.
        const QRegion region(toPixels.map(outline).toFillPolygon().toPolygon(), Qt::WindingFill);
        for (const QRect& r : region)
            area.push_back({ r.x() / 2.0, r.y() / 2.0, r.width() / 2.0, r.height() / 2.0 });
    };
    addOutline(islandCGPath(island, geometry.currentRadius(c)));
    for (const ActivityDrop& drop : activityDrops(c, island))
        addOutline(activityDropPath(drop.rect));
    if (c.band().levelShown(c))
        addOutline(levelDisplayPath(IslandGeometry::levelHUDFrame(c, island)));
    if (std::optional<RectF> palette = m_sources->paletteFrame(c))
        area.push_back(*palette);
    // A widget dragged out of the island, and the fading copies a drop leaves, are drawn wherever the
    // pointer took them: cut to the island and palette they would vanish on the way.
    if (std::optional<FrameState::DragFrame> drag = c.editor().dragFrame())
        area.push_back(drag->preview);
    // topLeft is the upper corner in y-up coordinates, so the height is subtracted to reach the
    // bottom. The margin is 14 at the sides and 12 above and below; at scale 1 that holds a strip
    // card, which extends 10 sideways, 8 above and 6 below. A 100 by 50 ghost at (200, 800) gives
    // x 186, y 738, 128 by 74.
    for (const GhostDrawing& g : m_sources->ghosts(c))
        area.push_back({ g.topLeft.x - 14, g.topLeft.y - g.scale * g.size.height - 12, g.scale * g.size.width + 28,
            g.scale * g.size.height + 24 });
    return area;
}

// --- Widgets --------------------------------------------------------------------------------------------

void IslandDrawing::drawWidgets(IslandController& c, Surface& surface, double fade)
{
    double now = c.now();
    double e = c.editor().editT().value(now);
    std::optional<EditorDragState> drag = m_sources->drag(c);
    bool dragging = drag && drag->started;
    // Widgets outside the dirty area are skipped only when no editor is visible and no drag
    // exists, not even one that has yet to start.
    bool culling = e <= 0.01 && !drag;

    if (e > 0.01)
        m_sources->drawEmptySlots(c, surface, e * fade);

    // displayModel() may give a model that differs from the stored one. `shown` must outlive
    // `model`, which can refer into it.
    std::optional<LayoutModel> shown = c.layout().displayModel(c);
    const LayoutModel& model = shown ? *shown : c.layout().model();
    double plateAlpha = e * fade * 0.07;

    auto drawKind = [&](WidgetKind kind) {
        if (!c.layout().result().frames.count(kind))
            return;
        // The widget being dragged leaves a placeholder in its slot; its moving picture is painted
        // by drawPreview() at the end of the edit overlay.
        if (dragging && drag->kind == kind) {
            m_sources->drawPlaceholder(c, surface, kind, c.editor().slotFade().value(now) * fade);
            return;
        }
        std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, fade);
        if (!placed)
            return;
        SizeF size = placed->size;
        // Plate and culling follow the size shown at this moment when the layout has one, while
        // the widget itself is still drawn with placed->size, its size in the placement.
        if (auto a = c.layout().shownFrames().find(kind); a != c.layout().shownFrames().end())
            size = { a->second.w.value, a->second.h.value };
        const WidgetCanvas& canvas = placed->canvas;
        // The 8-point margin keeps a widget whose plate or edge just reaches into the dirty area
        // from being skipped.
        if (culling && !grown(mapped(canvas, { 0, 0, size.width, size.height }), 8).intersects(c.frame().dirty))
            return;

        bool ear = placed->placement != Placement::body;
        bool wide = !ear && EditDrawing::stripCard(kind, c.layout().result());
        if (ear || wide) {
            if (e > 0.01) {
                // In an ear the plate fills the menu bar's height less 2 points above and below,
                // and is at least 8 high: a menu bar of 37 gives 33. A strip card's plate reaches
                // 10 beyond each side, 8 above and 6 below the widget. drawEditOverlay() repeats
                // these numbers to place the badges, so both must change together.
                RectF plate = ear ? RectF { 0, 2, size.width, std::max(c.layout().context().menuBar - 4, 8.0) }
                                  : RectF { -10, -8, size.width + 20, size.height + 14 };
                surface.fillPath(roundedRectPath(mapped(canvas, plate), ear ? 9 : 12), white(plateAlpha));
            }
        } else {
            // Other body widgets get their plate outside edit mode too; ears and strip cards have
            // one only while the editor is visible.
            drawPlate(surface, mapped(canvas, { 0, 0, size.width, size.height }), canvas.alpha, e);
        }
        m_sources->drawEditingWidget(c, surface, kind, canvas, placed->size, placed->placement);
    };
    for (WidgetKind kind : model.left)
        drawKind(kind);
    for (WidgetKind kind : model.right)
        drawKind(kind);
    for (WidgetKind kind : model.body)
        drawKind(kind);
}

// --- Hover and editor -----------------------------------------------------------------------------------

void IslandDrawing::drawIslandHover(IslandController& c, Surface& surface, const RectF&, double open)
{
    const IslandInput& input = c.input();
    if (!input.hover())
        return;
    double v = input.hoverFade().value(c.now()) * open;
    if (!(v > 0.01))
        return;
    const RectF& r = input.hover()->rect;
    if (!finiteRect(r))
        return;
    QPainterPath shape = roundedRectPath(r, input.hover()->radius);
    surface.fillPath(shape, white(0.045 * v));

    surface.save();
    surface.clip(shape);
    const PointF pointer = input.hoverPoint();
    // The pointer is clamped into the hovered rectangle, so the glow stays at the nearest edge
    // when the pointer lies outside, for instance while the hover fades.
    PointF spot { std::clamp(pointer.x, r.minX(), r.maxX()), std::clamp(pointer.y, r.minY(), r.maxY()) };
    // The glow scales with the row but has a floor: a height of 50 gives a radius of 80, while 30
    // would give 48 and is raised to 60.
    double radius = std::max(r.height * 1.6, 60.0);
    surface.fillPath(shape, RadialGradient { spot, 0, spot, radius, { { 0, white(0.13 * v) }, { 1, white(0) } } });
    surface.restore();

    // Stroked after restore(), since the clip to the same shape would cut off the outer half of
    // the line.
    surface.strokePath(shape, Stroke { white(0.1 * v), 0.5 });
}

void IslandDrawing::drawEditOverlay(IslandController& c, Surface& surface, const RectF&, const QPainterPath& path)
{
    // Settings previews never show the editor.
    if (c.motion().previewDrawState())
        return;
    double e = c.editor().editT().value(c.now());
    if (e > 0.01) {
        surface.strokePath(path, Stroke { white(0.14 * e), 1 });
        std::optional<EditorDragState> drag = m_sources->drag(c);
        // The remove badges disappear as soon as a drag starts; the palette below stays.
        if (!drag || !drag->started) {
            RectF island = c.geometry().currentIsland(c);
            std::optional<LayoutModel> shown = c.layout().displayModel(c);
            const LayoutModel& model = shown ? *shown : c.layout().model();
            auto badge = [&](WidgetKind kind) {
                // Asks for the canvas at full fade because only its position and scale are used
                // here; the badge takes its alpha from e.
                std::optional<PlacedCanvas> placed = c.geometry().widgetCanvas(c, kind, 1);
                if (!placed)
                    return;
                SizeF size = placed->size;
                if (auto a = c.layout().shownFrames().find(kind); a != c.layout().shownFrames().end())
                    size = { a->second.w.value, a->second.h.value };
                bool ear = placed->placement != Placement::body;
                RectF plate { 0, 0, size.width, size.height };
                if (ear)
                    plate = { 0, 2, size.width, std::max(c.layout().context().menuBar - 4, 8.0) };
                else if (EditDrawing::stripCard(kind, c.layout().result()))
                    plate = { -10, -8, size.width + 20, size.height + 14 };
                RectF m = mapped(placed->canvas, plate);
                // The badge sits 2 points inside the plate's upper left corner. Its center is held
                // at least 9 points below the island's top, the disc's radius of 8 plus its
                // 1-point ring, so it is not cut off at the screen edge.
                drawBadge(surface, { m.minX() + 2, std::min(m.maxY() - 2, island.maxY() - 9) }, e);
            };
            for (WidgetKind kind : model.left)
                badge(kind);
            for (WidgetKind kind : model.right)
                badge(kind);
            for (WidgetKind kind : model.body)
                badge(kind);
        }
        m_sources->drawPalette(c, surface, e);
    }

    // Ghosts are drawn whatever the edit visibility is, so copies left by a drop can finish fading
    // after the editor has closed.
    for (const GhostDrawing& ghost : m_sources->ghosts(c)) {
        double g = ghost.fade;
        double S = ghost.scale;
        double w = ghost.size.width, h = ghost.size.height;
        // A ghost shrinks toward its center as it fades, from full size at fade 1 to 92 percent at
        // 0. For a 100 by 50 ghost at (200, 800), scale 1 and fade 0.5, R is 0.96 and the center
        // (250, 775), so the canvas starts at x 202 with its top at 799.
        double R = 0.92 + 0.08 * g;
        PointF centre { ghost.topLeft.x + S * w / 2, ghost.topLeft.y - S * h / 2 };
        WidgetCanvas canvas;
        canvas.originX = centre.x + (ghost.topLeft.x - centre.x) * R;
        canvas.topY = centre.y + (ghost.topLeft.y - centre.y) * R;
        canvas.scaleX = canvas.scaleY = S * R;
        canvas.emphasis = S * R;
        canvas.alpha = g;
        if (ghost.card) {
            RectF local = EditDrawing::stripCard(ghost.kind, c.layout().result()) ? RectF { -10, -8, w + 20, h + 14 }
                                                                      : RectF { 0, 0, w, h };
            RectF m = mapped(canvas, local);
            QPainterPath card = roundedRectPath(m, std::min(m.height / 2, 18.0));
            surface.save();
            surface.fillPath(card, QColor::fromRgbF(0.12f, 0.12f, 0.12f, float(std::clamp(0.97 * g, 0.0, 1.0))));
            surface.restore();
            surface.strokePath(card, Stroke { white(0.12 * g), 1 });
        }
        if (ghost.content)
            WidgetRegistry::widget(ghost.kind).draw(surface, canvas, ghost.placement, ghost.size, c.layout().context());
    }
    // Comes last, so the dragged widget lies above the palette and the ghosts.
    m_sources->drawPreview(c, surface);
}

// --- Collapsed percent, name and light ------------------------------------------------------------------

std::optional<WidgetAnchor> IslandDrawing::usageAnchor(IslandController& c)
{
    auto placement = c.layout().result().placements.find(WidgetKind::usage);
    auto frame = c.layout().result().frames.find(WidgetKind::usage);
    if (placement == c.layout().result().placements.end() || frame == c.layout().result().frames.end())
        return std::nullopt;
    if (std::optional<EditorDragState> drag = m_sources->drag(c); drag && drag->started && drag->kind == WidgetKind::usage)
        return std::nullopt;
    std::optional<WidgetAnchor> anchor
        = WidgetRegistry::widget(WidgetKind::usage).anchor(placement->second, frame->second.size(), c.layout().context());
    if (!anchor)
        return std::nullopt;

    double windowHeight = IslandGeometry::panelSize(c).height;
    double boxX = c.motion().shapeX();
    // The body is taken from the motion's current shape, so the target moves along while the
    // island opens. It is at least 40 wide and as high as safeTop, and its top is always the
    // panel's top edge.
    double boxW = std::max(c.motion().shapeWidth(), 40.0);
    double boxH = std::max(c.notch().safeTop, c.motion().shapeHeight());
    RectF box { boxX, windowHeight - boxH, boxW, boxH };

    RectF f;
    if (auto a = c.layout().shownFrames().find(WidgetKind::usage); a != c.layout().shownFrames().end())
        f = a->second.current();
    else
        f = { frame->second.minX() - c.layout().result().width / 2, frame->second.minY(), frame->second.width,
            frame->second.height };
    return WidgetAnchor { f.minX() + box.midX() + anchor->x, box.maxY() - (f.minY() + anchor->baseline),
        anchor->fontSize };
}

PointF IslandDrawing::percentTravel(
    IslandController& c, double t, const QFont& font, const std::optional<WidgetAnchor>& anchor)
{
    RectF hole = holeOf(c);
    FontMetrics ref = metrics(systemFont(13));
    FontMetrics m = metrics(font);
    double x0 = hole.maxX() + 8;
    // The starting baseline is centered with a fixed 13-point font, not with `font`, which grows
    // as the island opens and would otherwise shift the start.
    double y0 = hole.midY() - (ref.ascender + ref.descender) / 2;
    // Puts the top of the text 1 point below the hole. The minimum with y0 keeps the first leg
    // from ever going upward.
    double y1 = std::min(hole.minY() - m.ascender - 1, y0);
    PointF at;
    if (t <= 0.35) {
        at = { x0, y0 + (y1 - y0) * t / 0.35 };
    } else {
        double u = (t - 0.35) / 0.65;
        PointF target = anchor ? PointF { anchor->x, anchor->baseline } : PointF { x0, y1 };
        at = { x0 + (target.x - x0) * u, y1 + (target.y - y1) * u };
    }
    // Uses the width of "100%" whatever the real text is, so the path does not change with the
    // number of digits. If that box would touch the hole, the text is pushed below it.
    RectF box { at.x, at.y + m.descender, measureText(QStringLiteral("100%"), font).width, m.ascender - m.descender };
    if (box.intersects(hole))
        at.y = hole.minY() - m.ascender - 1;
    return at;
}

// The left edge and vertical middle for a text of `width` left of the hole. From the hole outward
// come 8 points of gap, the 6-point light and 6 more of gap: with the hole at x 700 and a width of
// 40, the text starts at 640 and ends at 680.
PointF IslandDrawing::collapsedGrokAnchor(IslandController& c, double width)
{
    RectF hole = holeOf(c);
    return { hole.minX() - 8 - 6 - 6 - width, hole.midY() };
}

// The center of the 6-point light, 8 points from the hole: with the hole at x 700 it is 689, and
// the light spans 686 to 692.
PointF IslandDrawing::collapsedLightCenter(IslandController& c)
{
    RectF hole = holeOf(c);
    return { hole.minX() - 8 - 3, hole.midY() };
}

void IslandDrawing::drawPercent(IslandController& c, Surface& surface, double p, double fade)
{
    std::optional<WidgetAnchor> anchor = usageAnchor(c);
    double target = anchor ? anchor->fontSize : 16;
    // The size grows from 13 to the widget's own size as the island opens, so the number fits when
    // it arrives: with a target of 30 it is 21.5 at p = 0.5. Without an anchor the target is 16,
    // and the size never drops below 8.
    QFont font = systemFont(std::max(13 + (target - 13) * p, 8.0));
    const IslandReadings::Quota& quota = c.readings().quota();
    const std::optional<QuotaSnapshot>& snapshot = quota.snapshot;
    QString text = QStringLiteral("—");
    // A negative percentExact means that there is no exact value, so the plain percent is used.
    // With no snapshot at all the dash stays.
    if (snapshot)
        text = quotaPercentText(snapshot->percentExact >= 0 ? snapshot->percentExact : snapshot->percent);
    PointF at = percentTravel(c, p, font, anchor);
    // With a snapshot and an anchor the number fades out against the same `fade` that brings the
    // widgets in, so the two cross over: at p = 0.36 both are at half strength. Otherwise it fades
    // evenly with p.
    double t = snapshot && anchor ? fade : p;
    bool shown = !c.cat().catOn() && !readoutOn(c, CompactSide::right) && !activityRightWidth(c);
    double alpha = shown ? 1 - t : 0;
    if (!text.isEmpty() && alpha > 0.01)
        surface.drawText(text, font, withAlpha(Ink::percent(), std::min(alpha, 1.0)), at);

    if (quota.stale && snapshot && shown) {
        // Measured with the percent's own font, so the smaller label starts 4 points after the
        // number, on the same baseline, however wide the number is.
        double w = measureText(text, font).width;
        QString label = L(QStringLiteral("未更新"));
        if (!label.isEmpty() && 1 - p > 0.01) {
            QFont small = systemFont(10);
            surface.drawText(label, small, withAlpha(Ink::secondary(), std::min(1 - p, 1.0)), { at.x + w + 4, at.y });
        }
    }
}

void IslandDrawing::drawProviderName(IslandController& c, Surface& surface, double p)
{
    if (c.cat().catOn() || readoutOn(c, CompactSide::left))
        return;
    QFont font = systemFont(13, FontWeight::medium);
    const QString& name = c.readings().quota().providerName;
    double w = measureText(name, font).width;
    PointF anchor = collapsedGrokAnchor(c, w);
    FontMetrics m = metrics(font);
    double y = anchor.y - (m.ascender + m.descender) / 2;
    RectF hole = holeOf(c);
    if (RectF { anchor.x, y + m.descender, w, m.ascender - m.descender }.intersects(hole))
        y = hole.minY() - m.ascender - 1;
    // Fades out faster than the percent: at p = 0.2 it is down to 0.56, and it is gone shortly
    // after p = 0.45.
    double alpha = std::max(1 - 2.2 * p, 0.0);
    if (alpha > 0.01)
        surface.drawText(name, font, withAlpha(Ink::grok(), std::min(alpha, 1.0)), { anchor.x, y });
}

void IslandDrawing::drawLightStep(IslandController& c, Surface& surface, double p)
{
    PointF centre = collapsedLightCenter(c);
    // Stays 0 while the cat is on or a left readout style is set, and drawLight() then paints
    // nothing. Otherwise the light fades at the same pace as the provider name beside it.
    double alpha = 0;
    if (!c.cat().catOn() && !readoutOn(c, CompactSide::left)) {
        alpha = std::max(1 - 2.2 * p, 0.0);
    }
    RectF hole = holeOf(c);
    if (centred(centre, 6, 6).intersects(hole))
        centre.y = hole.minY() - 3 - 1;
    drawLight(surface, centre, c.motion().light(), alpha);
}
