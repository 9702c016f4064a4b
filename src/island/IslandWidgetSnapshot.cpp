#include "island/IslandDrawing.h"
#include "island/IslandWidgetSnapshot.h"

#include "foundation/Palette.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandOutline.h"
#include "island/IslandPanel.h"
#include "island/IslandView.h"
#include "island/PaintKeyHasher.h"
#include "island/PerfProbe.h"
#include "island/SessionAreaPort.h"
#include "platform/QPainterSurface.h"
#include "platform/layers/Transaction.h"
#include "platform/layers/Transform3D.h"
#include "widgets/WidgetKind.h"

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

WidgetSnapshot::WidgetSnapshot(const layers::LayerPtr& slot, const RectF& viewBounds)
    : m_host(layers::Layer::create())
    , m_layer(layers::Layer::create())
{
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    m_host->setFrame(viewBounds);
    // Lowest in its slot: over the island drawing, under whatever else the slot holds.
    slot->insertSublayer(m_host, 0);
    // The top centre in the view's y-up coordinates follows the island's top edge.
    m_layer->setAnchorPoint({ 0.5, 1 });
    m_host->addSublayer(m_layer);
}

WidgetSnapshot::~WidgetSnapshot()
{
    m_layer->setContents(QImage());
    m_host->removeFromSuperlayer();
}

IslandWidgetSnapshot::IslandWidgetSnapshot(Environment environment)
    : m_env(std::move(environment))
{
}

IslandWidgetSnapshot::IslandWidgetSnapshot() = default;

IslandWidgetSnapshot::~IslandWidgetSnapshot() = default;

double IslandWidgetSnapshot::scale(IslandController& c)
{
    if (m_env.backingScale)
        return m_env.backingScale(c);
    const double ratio = c.window() ? c.window()->devicePixelRatioF() : 1;
    return ratio > 0 ? ratio : 1;
}

bool IslandWidgetSnapshot::probeOn() const
{
    return (m_env.probe ? *m_env.probe : PerfProbe::shared()).on;
}

RectF IslandWidgetSnapshot::openFrame(IslandController& c)
{
    const IslandMotion& motion = c.motion();
    const double m = std::max(c.notch().safeTop, motion.shapeHeight());
    const double height = c.canvas() ? c.canvas()->bounds().height : 0;
    return { motion.shapeX(), height - m, std::max(motion.shapeWidth(), 40.0), m };
}

double IslandWidgetSnapshot::drawnOpenProgress(IslandController& c)
{
    if (const std::optional<int> preview = c.motion().previewDrawState())
        return *preview == 2 ? 1 : 0;
    if (c.widgetSnapshot().rendering())
        return 1;
    return std::clamp(std::isfinite(c.open().progress()) ? c.open().progress() : 0.0, 0.0, 1.0);
}

bool IslandWidgetSnapshot::layoutSettled(IslandController& c)
{
    const RectF target = c.geometry().targetExpandedRect(c);
    const RectF open = openFrame(c);
    return c.motion().shapeSpeed() < 0.5 && std::abs(target.width - open.width) < 0.5
        && std::abs(target.height - open.height) < 0.5 && std::abs(target.minX() - open.minX()) < 0.5;
}

bool IslandWidgetSnapshot::snapshotAllowed(IslandController& c)
{
    if (!layoutSettled(c) || c.editor().editing() || c.editor().dragging())
        return false;
    const double now = c.now();
    if (!c.editor().editT().finished(now) || !(c.editor().editT().value(now) < 0.01))
        return false;
    if (c.input().widgetEditorHasRequest(c))
        return false;
    // A request whose card is still being built opens the island before the layout turns to the card:
    // a picture now would be of the widgets, not of what the island opens into, and would be shown
    // shrunken over the opening.
    const std::optional<ApprovalRequest>& request = c.sessionArea().approvalRequest();
    const std::optional<ApprovalView>& card = c.sessionArea().approvalCard();
    if (request && (!card || card->id != QString::fromStdString(request->id)))
        return false;
    return !c.layout().model().body.empty();
}

std::int64_t IslandWidgetSnapshot::snapshotKey(IslandController& c, const RectF& rect)
{
    PaintKeyHasher h;
    h.add(c.band().paintKey(c).content);
    h.add(rect.minX());
    h.add(rect.minY());
    h.add(rect.width);
    h.add(rect.height);
    h.add(scale(c));
    for (WidgetKind kind : WidgetKinds::allCases) {
        auto it = c.layout().shownFrames().find(kind);
        if (it == c.layout().shownFrames().end())
            continue;
        const RectF r = it->second.current();
        h.add(r.minX());
        h.add(r.minY());
        h.add(r.width);
        h.add(r.height);
    }
    return h.value();
}

std::optional<QImage> IslandWidgetSnapshot::renderWidgets(IslandController& c, const RectF& rect)
{
    const double sc = scale(c);
    const double pw = std::ceil(rect.width * sc);
    const double ph = std::ceil(rect.height * sc);
    if (!(pw >= 1) || !(ph >= 1) || pw > 16384 || ph > 16384)
        return std::nullopt;
    QImage image(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(sc);

    const double bodyAlpha = Ink::bodyAlpha();
    beginRendering();
    {
        const IslandController::PaintArea everything(c, FrameState::everything());
        IslandDrawing& drawing = c.drawing();
        Ink::setBodyAlpha((1 - drawing.glassTint(c)) * (1 - drawing.backdropStrength(c)));
        QPainter painter(&image);
        // View coordinates draw in place: x shifted by the frame's left edge, the flip taken about its top.
        painter.translate(-rect.minX(), 0);
        QPainterSurface surface(painter, rect.maxY());
        surface.save();
        surface.clip(islandCGPath(rect, c.geometry().currentRadius(c)));
        drawing.drawWidgets(c, surface, 1);
        surface.restore();
    }
    endRendering();
    Ink::setBodyAlpha(bodyAlpha);
    return image;
}

std::optional<SnapshotImage> IslandWidgetSnapshot::fresh(IslandController& c)
{
    const RectF open = openFrame(c);
    const std::int64_t key = snapshotKey(c, open);
    if (m_state.cache && m_state.cache->key == key)
        return m_state.cache;
    QElapsedTimer timer;
    timer.start();
    std::optional<QImage> image = renderWidgets(c, open);
    if (!image)
        return std::nullopt;
    m_state.cache = SnapshotImage { *image, key, open };
    PerfProbe& probe = m_env.probe ? *m_env.probe : PerfProbe::shared();
    probe.note(QStringLiteral("render"));
    if (probe.on)
        c.logInput(QString::asprintf("snapshot render %.1fms open=%.3f wants=%d inside=%d", timer.nsecsElapsed() / 1e6,
            c.open().progress(), c.open().wantsOpen() ? 1 : 0, c.input().pointerInside() ? 1 : 0));
    return m_state.cache;
}

void IslandWidgetSnapshot::stepSnapshot(IslandController& c)
{
    if (!c.open().moving(c.now())) {
        if (m_snap)
            dropSnapshot(c, QStringLiteral("settled"));
        return;
    }
    if (!snapshotAllowed(c)) {
        if (m_snap)
            dropSnapshot(c, QStringLiteral("not allowed"));
        return;
    }
    const RectF open = openFrame(c);
    if (m_snap) {
        const RectF& old = m_snap->expanded;
        if (old.width != open.width || old.height != open.height || std::abs(old.minX() - open.minX()) > 0.5)
            dropSnapshot(c, QString::asprintf("open frame moved %.1f,%.1f -> %.1f,%.1f", old.width, old.height,
                                open.width, open.height));
    }
    if (!m_snap) {
        // Always through the key: a cached picture of the same frame may hold another content (the
        // widgets of the last opening, while this one opens into an approval card), and showing it would
        // lay that content over the card for the whole opening.
        std::optional<SnapshotImage> picture = fresh(c);
        if (!picture || !c.canvas())
            return;
        layers::Transaction transaction;
        transaction.setDisableActions(true);
        m_snap = std::make_unique<WidgetSnapshot>(c.canvas()->slot(IslandView::Slot::snapshot), c.canvas()->bounds());
        m_snap->expanded = picture->expanded;
        m_snap->layer()->setContents(picture->image);
        m_snap->layer()->setContentsScale(scale(c));
        m_snap->layer()->setBounds({ 0, 0, picture->expanded.width, picture->expanded.height });
        PerfProbe& probe = m_env.probe ? *m_env.probe : PerfProbe::shared();
        probe.note(QStringLiteral("snapshot"));
        if (probe.on)
            c.logInput(QStringLiteral("snapshot show open=") + QString::asprintf("%.3f", drawnOpenProgress(c))
                + QStringLiteral(" wants=") + (c.open().wantsOpen() ? QStringLiteral("1") : QStringLiteral("0")));
    }

    const RectF island = c.geometry().currentIsland(c);
    const RectF& expanded = m_snap->expanded;
    const double sx = expanded.width > 0 ? std::min(island.width / expanded.width, 1.0) : 1;
    // Scaled as the widgets are drawn while the island moves: the band row's strip at the top stays
    // clear, the picture of the body squeezed under it.
    const double bodyTop = c.layout().result().bodyTop;
    const double sy = IslandGeometry::bodyScale(island.height, expanded.height, bodyTop);
    // The picture's top edge, where its body's top lands on the body's line.
    const double top = IslandGeometry::bodyLine(island, expanded.height, bodyTop) + std::max(bodyTop, 0.0) * sy;
    double fade;
    if (const std::optional<int> preview = c.motion().previewDrawState())
        fade = *preview == 2 ? 1 : 0;
    else if (m_state.rendering)
        fade = 1;
    else if (c.open().progress() < 0)
        fade = 0;
    else if (c.open().progress() >= 1)
        fade = 1;
    else
        fade = std::min(c.open().progress() / 0.72, 1.0);
    layers::Transaction transaction;
    transaction.setDisableActions(true);
    // The host fills the view as it resizes: the panel grows and shrinks with the island, and a host
    // left at the size it was made at would cut the picture off.
    if (IslandView* view = c.canvas(); view && !(m_snap->host()->frame() == view->bounds()))
        m_snap->host()->setFrame(view->bounds());
    m_snap->layer()->setPosition({ island.midX(), top });
    m_snap->layer()->setTransform(layers::Transform3D::scale(sx, sy, 1));
    // No outline cuts the picture: while the island is no taller than the band row, its body would
    // show below the island.
    const bool inside = top - sy * expanded.height >= island.minY() - 0.5;
    m_snap->layer()->setOpacity(fade > 0.02 && inside ? fade : 0);
}

void IslandWidgetSnapshot::prerenderSnapshot(IslandController& c)
{
    const double now = c.now();
    if (!snapshotAllowed(c) || !(now - m_state.lastPrerender > 0.25))
        return;
    const bool aboutToOpen
        = !c.open().wantsOpen() && c.open().progress() == 0 && c.input().pointerInside() && c.band().swell().finished(now);
    const bool aboutToClose
        = c.open().wantsOpen() && c.open().progress() == 1 && c.open().outsideSince() && c.input().hoverFade().finished(now);
    if (!aboutToOpen && !aboutToClose)
        return;
    m_state.lastPrerender = now;
    fresh(c);
}

void IslandWidgetSnapshot::dropSnapshot(IslandController& c, const QString& reason)
{
    if (probeOn())
        c.logInput(QStringLiteral("snapshot drop: ") + reason + QStringLiteral(" open=")
            + QString::asprintf("%.3f", drawnOpenProgress(c)));
    m_snap.reset();
    if (IslandView* view = c.canvas()) {
        std::optional<RectF> bounds = c.geometry().paintBounds(c);
        view->setNeedsDisplay(bounds ? bounds->intersected(view->bounds()) : view->bounds());
    }
}

void IslandWidgetSnapshot::dropCache(IslandController& c)
{
    if (!m_state.cache)
        return;
    m_state.cache.reset();
    c.requests().request(Need::snapshot);
}
