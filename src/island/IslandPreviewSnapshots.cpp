#include "island/IslandController.h"

#include "cat/CatLabel.h"
#include "cat/CatRig.h"
#include "foundation/IslandPrefs.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "island/CompactStyle.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandChrome.h"
#include "island/IslandDrawing.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandNotices.h"
#include "island/MusicEar.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandOutline.h"
#include "island/IslandView.h"
#include "island/IslandSnapshotGeometry.h"
#include "island/PaintKeyHasher.h"
#include "island/SessionAreaPort.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

IslandSnapshotGeometry::IslandSnapshotGeometry(
    const RectF& island, const RectF& hole, const std::optional<RectF>& satellites)
{
    RectF covered = island;
    if (satellites) {
        const double pad = std::max(satellites->height * 0.55 + 1, 30.0);
        covered = island.united(satellites->insetBy(-pad, -pad));
    }
    // Integral: the smallest whole-point rectangle holding it.
    const double x0 = std::floor(covered.minX());
    const double y0 = std::floor(covered.minY());
    area = { x0, y0, std::ceil(covered.maxX()) - x0, std::ceil(covered.maxY()) - y0 };
    islandRect = { island.minX() - area.minX(), area.maxY() - island.maxY(), island.width, island.height };
    holeRect = { hole.minX() - area.minX(), area.maxY() - hole.maxY(), hole.width, hole.height };
}

WidgetCanvas previewWidgetCanvas(
    const RectF& frame, Placement placement, double cardHeight, double bandScroll, bool fixedWidth)
{
    const double shift = fixedWidth && placement == Placement::body ? bandScroll : 0;
    WidgetCanvas canvas;
    canvas.originX = frame.minX() - shift;
    canvas.topY = cardHeight - frame.minY();
    return canvas;
}

namespace {

// Puts back what a preview render changes of the live island, whichever way the render ends.
class PreviewScope {
public:
    explicit PreviewScope(IslandController& c)
        : m_c(c)
        , m_previewDrawState(c.motion().previewDrawState())
        , m_topRadius(IslandPrefs::liveTopRadius())
        , m_bodyAlpha(Ink::bodyAlpha())
    {
    }
    ~PreviewScope()
    {
        m_c.motion().drawAsPreview(m_c, m_previewDrawState);
        IslandPrefs::setLiveTopRadius(m_topRadius);
        Ink::setBodyAlpha(m_bodyAlpha);
    }
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;

private:
    IslandController& m_c;
    std::optional<int> m_previewDrawState;
    double m_topRadius;
    double m_bodyAlpha;
};

// A transparent bitmap of `size` points at `scale` pixels per point (each side truncated), or nothing
// when it would be empty or absurdly large.
std::optional<QImage> bitmap(SizeF size, double scale)
{
    const double pw = std::trunc(size.width * scale);
    const double ph = std::trunc(size.height * scale);
    if (!(pw >= 1) || !(ph >= 1) || pw > 16384 || ph > 16384)
        return std::nullopt;
    QImage image(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

double openBodyAlpha(IslandController& c)
{
    IslandDrawing& drawing = c.drawing();
    return (1 - drawing.glassTint(c)) * (1 - drawing.backdropStrength(c));
}

// What the live island shows beside the notch outside its drawing: the cat, and the music ear or the
// cat's label on the right, each where a readout or an activity leaves room for it.
void drawNotchPieces(IslandController& c, Surface& surface, QPainter& painter, int previewState, const RectF& hole, double scale)
{
    const double mid = IslandGeometry::closedBandMidY(c);
    // The cat beside the notch, unless a readout holds the left side.
    if (c.cat().catOn() && !CompactPrefs::style(c.defaults(), CompactSide::left)) {
        if (std::optional<QImage> cat = c.chrome().catStill(scale))
            surface.drawImage(*cat, { hole.minX() - 4 - 33.6, mid - 12, 33.6, 24 }, 1);
    }
    const bool earWidgets = !c.layout().result().leftShown.empty() || !c.layout().result().rightShown.empty();
    const bool expanded = previewState == 2;
    const bool ears = ((earWidgets || c.editor().editing()) && !expanded)
        || (!earWidgets && !c.editor().editing() && (!expanded || !c.inspect().sessions().detailRow()));
    if (!ears)
        return;
    const bool rightReadout = CompactPrefs::style(c.defaults(), CompactSide::right).has_value();
    const bool earOn = c.band().musicEarOn(c);
    const bool activityBusy = c.band().activityRuntimeBusy(c);
    if (earOn && (!rightReadout || (!c.notices().notice() && activityBusy))) {
        std::shared_ptr<ChromeAttachment> ear = c.band().musicEarAttachment(c);
        if (ear && ear->root()) {
            const layers::Layer& root = *ear->root();
            renderMusicEarSnapshotLayer(root, { hole.maxX() + 8, mid - root.bounds().height * 0.5 }, painter);
        }
    }
    if (c.cat().catOn() && !earOn && !rightReadout && !c.band().activitySuppressesCatLabel(c)
        && (c.notices().notice() || !activityBusy)) {
        const CatLabel& label = c.chrome().catLabel();
        if (!label.current().isEmpty())
            surface.drawText(label.current(), systemFont(11, FontWeight::medium), QColor(255, 255, 255), { hole.maxX() + 8, mid - 7 });
    }
}

// Asks the backdrop for a cover still of a rectangle this size; the still arrives later.
void requestCoverStill(IslandController& c, SizeF size)
{
    c.chrome().requestCoverStill(size);
}

// The backdrop's cover still, aspect-filled into `rect` grown by the backdrop's bleed and clipped to
// `outline`, where the live backdrop would show; nothing without a still or media.
void drawCoverStill(IslandController& c, Surface& surface, const RectF& rect, const QPainterPath& outline)
{
    const IslandBackdrop& b = c.chrome().backdrop();
    if (!b.hasMedia() || b.cachedSnapshotFrame().isNull())
        return;
    const QImage& image = b.cachedSnapshotFrame();
    const RectF r = rect.insetBy(-b.bleed(), -b.bleed());
    const double k = std::max(r.width / image.width(), r.height / image.height());
    if (!(k > 0) || !std::isfinite(k))
        return;
    const double w = image.width() * k;
    const double h = image.height() * k;
    QPainterPath box;
    box.addRect(r.x, r.y, r.width, r.height);
    surface.save();
    surface.clip(outline);
    surface.clip(box);
    surface.drawImage(image, { r.midX() - w / 2, r.midY() - h / 2, w, h }, 1);
    surface.restore();
}

}

std::uint64_t IslandController::snapshotSignature()
{
    PaintKeyHasher h;
    h.add(band().paintKey(*this).content);
    h.add(drawing().glassTint(*this));
    h.add(chrome().backdrop().snapshotRevision());
    for (WidgetKind kind : WidgetKinds::allCases) {
        auto it = layout().result().frames.find(kind);
        if (it == layout().result().frames.end())
            continue;
        h.add(it->second.minX());
        h.add(it->second.minY());
        h.add(it->second.width);
        h.add(it->second.height);
    }
    h.add(QString::fromStdString(CompactPrefs::signature(defaults())));
    h.add(QString::fromStdString(IslandPrefs::signature(defaults())));
    h.add(band().scroll());
    h.add(band().split().value(now()));
    h.add(band().musicEarOn(*this));
    h.add(layout().result().width);
    h.add(layout().result().height);
    return std::uint64_t(h.value());
}

std::optional<IslandSnapshot> IslandController::snapshotRuntimeState(int previewState, double scale)
{
    PreviewScope scope(*this);
    motion().drawAsPreview(*this, previewState);
    const RectF island = geometry().currentIsland(*this);
    const RectF hole = IslandGeometry::hole(*this);
    std::optional<RectF> satellites;
    for (const ActivityDrop& drop : drawing().activityDrops(*this, island))
        satellites = satellites ? satellites->united(drop.rect) : drop.rect;
    const IslandSnapshotGeometry geometry(island, hole, satellites);
    if (!(geometry.area.width > 1) || !(geometry.area.height > 1))
        return std::nullopt;
    std::optional<QImage> image = bitmap(geometry.area.size(), scale);
    if (!image)
        return std::nullopt;
    {
        QPainter painter(&*image);
        // View coordinates draw in place: x shifted by the area's left edge, the flip taken about its top.
        painter.translate(-geometry.area.minX(), 0);
        QPainterSurface surface(painter, geometry.area.maxY());
        if (previewState == 2) {
            const RectF cover = this->geometry().targetExpandedRect(*this).united(island);
            requestCoverStill(*this, cover.size());
            drawCoverStill(*this, surface, cover, islandCGPath(island, this->geometry().currentRadius(*this)));
        }
        {
            const PaintArea area(*this, geometry.area);
            drawing().draw(*this, surface);
        }
        drawNotchPieces(*this, surface, painter, previewState, hole, scale);
    }
    PaintKeyHasher h;
    h.add(std::int64_t(snapshotSignature()));
    h.add(previewState);
    h.add(QString::fromStdString(CompactPrefs::signature(defaults())));
    IslandSnapshot shot;
    shot.image = std::move(*image);
    shot.size = geometry.area.size();
    shot.hole = geometry.holeRect;
    const double base = std::max(notch().safeTop, notch().menuBar > 1 ? notch().menuBar : notch().safeTop);
    shot.menuBarHeight = CompactPrefs::height(defaults(), base, notch().safeTop);
    shot.signature = std::uint64_t(h.value());
    shot.islandBounds = geometry.islandRect;
    return shot;
}

std::optional<IslandSnapshot> IslandController::snapshotOpenIsland(double scale)
{
    const LayoutModel model = layout().displayModel(*this).value_or(layout().model());
    std::vector<WidgetKind> kinds = model.left;
    kinds.insert(kinds.end(), model.right.begin(), model.right.end());
    kinds.insert(kinds.end(), model.body.begin(), model.body.end());
    if (kinds.empty() && !editor().editing())
        return snapshotRuntimeState(2, scale);
    const LayoutResult& layout = this->layout().result();
    if (!(layout.width > 1) || !(layout.height > 1))
        return std::nullopt;
    const SizeF size { std::ceil(layout.width), std::ceil(layout.height) };
    requestCoverStill(*this, size);
    const std::uint64_t signature = snapshotSignature();
    std::optional<QImage> image = bitmap(size, scale);
    if (!image)
        return std::nullopt;

    PreviewScope scope(*this);
    const double bodyAlpha = openBodyAlpha(*this);
    QPainter painter(&*image);
    {
        QPainterSurface surface(painter, size.height);
        const QPainterPath outline = islandCGPath({ 0, 0, size.width, size.height }, 18, 0);
        drawCoverStill(*this, surface, { 0, 0, size.width, size.height }, outline);
        QColor body = Ink::cardBody();
        body.setAlphaF(float(std::clamp(bodyAlpha, 0.0, 1.0)));
        surface.fillPath(outline, body);
        const double holeWidth = std::max(layout.holeRight - layout.holeLeft, 0.0);
        surface.fillPath(
            islandCGPath({ layout.holeLeft, size.height - notch().safeTop, holeWidth, notch().safeTop }, 8, 0),
            QColor(0, 0, 0));
        surface.save();
        surface.clip(outline);
        Ink::setBodyAlpha(bodyAlpha);
        const bool fixed = IslandPrefs::widthMode(defaults()) == IslandPrefs::WidthMode::fixed;
        for (WidgetKind kind : kinds) {
            auto frame = layout.frames.find(kind);
            auto placement = layout.placements.find(kind);
            if (frame == layout.frames.end() || placement == layout.placements.end())
                continue;
            const WidgetCanvas canvas
                = previewWidgetCanvas(frame->second, placement->second, size.height, band().scroll(), fixed);
            WidgetRegistry::widget(kind).draw(surface, canvas, placement->second, frame->second.size(), this->layout().context());
        }
        surface.restore();
    }
    {
        // The band as the expanded island shows it: view points moved onto the card, whose top is the
        // view's top and whose left is the open island's.
        motion().drawAsPreview(*this, 2);
        painter.save();
        painter.translate(-this->geometry().targetExpandedRect(*this).minX(), 0);
        const double viewHeight = canvas() ? canvas()->bounds().height : size.height;
        QPainterSurface band(painter, viewHeight);
        this->band().drawBand(*this, band);
    }
    painter.restore();
    painter.end();
    IslandSnapshot shot;
    shot.image = std::move(*image);
    shot.size = size;
    shot.hole = { layout.holeLeft, 0, std::max(layout.holeRight - layout.holeLeft, 0.0), notch().safeTop };
    shot.menuBarHeight = notch().menuBar;
    shot.signature = signature;
    shot.islandBounds = { 0, 0, size.width, size.height };
    return shot;
}

