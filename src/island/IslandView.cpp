#include "island/IslandView.h"

#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandShelf.h"
#include "island/PerfProbe.h"
#include "island/PointerInput.h"
#include "platform/QPainterSurface.h"
#include "platform/ViewCoordinates.h"
#include "platform/WindowPixels.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/EmitterLayer.h"
#include "platform/layers/GaussianBlur.h"
#include "platform/layers/MediaClock.h"
#include "shelf/FileShelfRuntime.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Draws the island through a Surface between the chrome's lower and upper layers. It never draws
// offscreen on its own (no opacity, mask or blur), so no cached image of it can go stale.
class DrawingLayer final : public layers::Layer {
public:
    static std::shared_ptr<DrawingLayer> create() { return std::shared_ptr<DrawingLayer>(new DrawingLayer); }

    IslandView::Drawer drawer;
    RectF dirty;

    void drawContent(QPainter& painter, const layers::LayerProperties& properties, double) const override
    {
        if (!drawer)
            return;
        double height = properties.bounds.height;
        painter.save();
        // The compositor hands over layer space (y up); the surface applies the view's one flip
        // itself, so undo it here first.
        painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, height) * painter.worldTransform());
        {
            QPainterSurface surface(painter, height);
            drawer(surface, dirty);
        }
        painter.restore();
    }
};

// Whether a layer puts what it draws straight onto the picture: shown, wholly opaque, unmoved, and
// without a mask, blur or shadow that would draw it through an image of its own first.
bool drawsDirectly(const layers::Layer& layer, double now)
{
    layers::LayerProperties p = layer.presentation(now);
    return !p.hidden && p.opacity >= 1 && !layer.mask() && !(p.blurRadius > 0) && !(p.shadowOpacity > 0)
        && layers::Layer::layerToParent(p).isIdentity();
}

// Room around a layer's frame for what it casts beyond it.
double spill(const layers::LayerProperties& p)
{
    double s = 2 + std::max(0.0, p.blurRadius) * 3;
    if (p.shadowOpacity > 0)
        s += std::max(0.0, p.shadowRadius) * 3
            + std::max(std::fabs(p.shadowOffset.width), std::fabs(p.shadowOffset.height));
    return s;
}

} // namespace

IslandView::IslandView(QWidget* parent)
    : layers::LayerHost(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Right clicks and Control-clicks are the island's own menu, never the standard one.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAcceptDrops(true);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i] = i == static_cast<size_t>(Slot::drawing) ? layers::LayerPtr(DrawingLayer::create())
                                                             : layers::Layer::create();
        m_slots[i]->setAnchorPoint({ 0, 0 });
        m_slots[i]->setFrame(bounds());
        rootLayer()->addSublayer(m_slots[i]);
    }
    // Repaint what changed instead of the whole panel: the tree's changes are gathered for one turn of
    // the event loop and repainted as the areas the changed layers showed before and show now.
    rootLayer()->setLayerChangeObserver([this](const layers::Layer& changed) { layersChanged(changed); });
    m_pieces.setTree(rootLayer(), m_slots[static_cast<size_t>(Slot::over)], [this](const RectF& viewRect) {
        static_cast<DrawingLayer&>(*m_slots[static_cast<size_t>(Slot::drawing)]).dirty = viewRect;
    });
    m_kept.setTree(rootLayer(), [this](const RectF& viewRect) {
        static_cast<DrawingLayer&>(*m_slots[static_cast<size_t>(Slot::drawing)]).dirty = viewRect;
    });
    m_kept.setPieces([this](const layers::Layer* layer) { return m_pieces.isPiece(layer); },
        [this](QImage& target, const QRect& pixels, double mediaTime) {
            return m_pieces.layPictures(target, pixels, mediaTime);
        });
    m_windowPixels = WindowPixels::x11(*this);
}

IslandSprites::Rates IslandView::frameRates() const
{
    return { framesPerSecond(), m_islandRate ? m_islandRate() : 0, m_frameDepth == 0 || m_islandFrame };
}

void IslandView::setWindowPixels(std::unique_ptr<WindowPixels> pixels)
{
    m_windowPixels = std::move(pixels);
}

void IslandView::setPieces(const std::vector<layers::LayerPtr>& pieces)
{
    m_pieces.setPieces(pieces);
}

IslandView::~IslandView()
{
    rootLayer()->setChangeObserver(nullptr);
}

void IslandView::setDrawer(Drawer drawer)
{
    static_cast<DrawingLayer&>(*slot(Slot::drawing)).drawer = std::move(drawer);
}

const IslandView::Drawer& IslandView::drawer() const
{
    return static_cast<const DrawingLayer&>(*slot(Slot::drawing)).drawer;
}

void IslandView::setOpaqueArea(OpaqueArea area)
{
    m_opaqueArea = std::move(area);
}

void IslandView::setShownArea(ShownArea area)
{
    m_shownArea = std::move(area);
}

QRect IslandView::toWidget(const RectF& rect) const
{
    RectF r = rect.integral();
    return QRect(int(r.minX()), int(height() - r.maxY()), int(r.width), int(r.height));
}

void IslandView::setNeedsDisplay(const RectF& rect)
{
    RectF r = rect.intersected(bounds());
    if (r.isEmpty())
        return;
    m_requested = m_requested.united(r);
    ++m_requests;
    const QRect area = toWidget(r);
    m_ordinaryDirty += area;
    m_othersOrdinary += area;
    requestRepaint(area);
}

void IslandView::requestRepaint(const QRegion& area)
{
    if (m_frameDepth > 0)
        m_frameArea += area;
    else
        update(area);
}

void IslandView::endFrame()
{
    if (m_frameDepth == 0 || --m_frameDepth > 0)
        return;
    // Painted now rather than posted: the frame's pixels go out without a wake-up of the event loop
    // and another pass over its sources.
    const QRegion area = std::exchange(m_frameArea, {});
    if (!area.isEmpty() && !putPieces(area))
        repaint(area);
}

bool IslandView::putPieces(const QRegion& area)
{
    // Only what the pieces alone asked for, with nothing of the tree waiting to be drawn the ordinary
    // way: what that draws the kept pictures cannot stand in for.
    if (!m_windowPixels || m_treeChanged || !m_ordinaryDirty.isEmpty()
        || !(area - m_pieces.pending() - m_kept.pending()).isEmpty())
        return false;
    const double drawStart = probe ? probe->drawStart() : 0;
    fitSlots();
    const double dpr = devicePixelRatioF();
    m_lastPainted = {};
    const QRegion kept = area.intersected(m_kept.pending() + m_pieces.pending().intersected(m_kept.visible()));
    for (const QRect& piece : kept) {
        const QSize pixels(int(std::ceil(piece.width() * dpr)), int(std::ceil(piece.height() * dpr)));
        QImage target = m_buffer.piece(pixels);
        if (!m_kept.paint(target, piece, layers::mediaTime()) || !m_windowPixels->put(piece, target)) {
            m_windowPixels->send();
            return false;
        }
        m_lastPainted = m_lastPainted.united(toView(piece));
        m_paintPoints += qint64(piece.width()) * piece.height();
        ++m_tally.fromKeptLayer;
        ++m_tally.put;
        if (m_tallyAreas)
            m_tally.keptLayerArea += piece;
    }
    for (const QRect& piece : m_pieces.paintAreas(area - kept)) {
        const QSize pixels(int(std::ceil(piece.width() * dpr)), int(std::ceil(piece.height() * dpr)));
        QImage target = m_buffer.piece(pixels);
        // One that cannot be put sends the whole frame the ordinary way, after what was put already.
        if (!m_pieces.paint(target, piece, layers::mediaTime()) || !m_windowPixels->put(piece, target)) {
            m_windowPixels->send();
            return false;
        }
        m_lastPainted = m_lastPainted.united(toView(piece));
        m_paintPoints += qint64(piece.width()) * piece.height();
        ++m_tally.fromPieces;
        ++m_tally.put;
        if (m_tallyAreas)
            m_tally.piecesArea += piece;
    }
    m_windowPixels->send();
    m_pieces.painted();
    m_kept.painted();
    paintDone(drawStart);
    return true;
}

void IslandView::releaseBufferIfDue(double islandTime)
{
    if (!m_bufferShrinkAt || islandTime < *m_bufferShrinkAt)
        return;
    m_buffer.shrink();
    m_bufferShrinkAt.reset();
}

void IslandView::paintDone(double drawStart)
{
    if (m_buffer.paintDone() && island) {
        m_bufferShrinkAt = island->now() + bufferShrinkMs / 1000.0;
        island->requests().requestAt(Need::paint, *m_bufferShrinkAt);
    }
    if (probe)
        probe->drawEnd(drawStart);
    m_tally.largestPaint = std::max(m_tally.largestPaint, std::exchange(m_paintPoints, 0));
    ++m_paints;
    m_requested = {};
    m_requests = 0;
    reschedule();
}

void IslandView::setNeedsDisplay()
{
    setNeedsDisplay(bounds());
}

void IslandView::layersChanged(const layers::Layer& changed)
{
    // A change inside a mask changes what the masked layer shows.
    const layers::Layer* subject = &changed;
    for (const layers::Layer* l = &changed; l->superlayer(); l = l->superlayer()) {
        if (l->superlayer()->mask().get() == l) {
            subject = l->superlayer();
            break;
        }
    }
    m_changedLayers.insert(subject);
    // A change inside a piece the kept pictures show (the label's new text, its finished slide) is keyed
    // into the piece's next pose, which repaints only what differs: nothing is drawn the ordinary way for
    // it. It stays gathered, so the next ordinary change also repaints where it shows then.
    if (const layers::Layer* piece = m_pieces.heldBy(*subject)) {
        if (std::find(m_changedPieces.begin(), m_changedPieces.end(), piece) == m_changedPieces.end())
            m_changedPieces.push_back(piece);
        if (!m_piecesChangePending) {
            m_piecesChangePending = true;
            QTimer::singleShot(0, this, [this] { showPieceChanges(); });
        }
        return;
    }
    gatherChange();
}

void IslandView::showPieceChanges()
{
    m_piecesChangePending = false;
    const std::vector<const layers::Layer*> changed = std::exchange(m_changedPieces, {});
    // A frame since the change may have posed them already; what is left is posed now, off the grid of
    // frames, and what the pieces no longer show is repainted the ordinary way.
    const auto allShown = [&] {
        return std::all_of(
            changed.begin(), changed.end(), [&](const layers::Layer* piece) { return m_pieces.showsAsItIs(*piece); });
    };
    bool posed = allShown();
    QRegion asked;
    if (!posed) {
        m_pieces.setGeometry(size(), devicePixelRatioF());
        asked = m_pieces.step(layers::mediaTime(), frameRates(), &changed);
        posed = allShown();
    }
    if (!posed) {
        // A piece that cannot be kept as it is now: the change is repainted as any other, and so is
        // what the step asked for.
        if (!asked.isEmpty()) {
            m_ordinaryDirty += asked;
            m_othersOrdinary += asked;
            update(asked);
        }
        gatherChange();
        return;
    }
    if (asked.isEmpty() || !putPieces(asked)) {
        if (!asked.isEmpty())
            update(asked);
        // What the pieces animate now may ask for another frame rate.
        reschedule();
    }
}

void IslandView::gatherChange()
{
    // Until the change's repaint is asked for, nothing kept of the old tree may stand in for it.
    m_treeChanged = true;
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        // Where the running animations last drew too: a layer moved by one and then changed may show
        // there rather than where the last change left it.
        QRegion area = changedArea() + m_lastAnimationArea;
        // What this paint shows of the animating layers is where the next frame must look back to.
        m_lastAnimationArea = layerArea();
        m_ordinaryDirty += area;
        m_othersOrdinary += area;
        m_treeChanged = false;
        update(area);
    });
}

QRegion IslandView::changedArea()
{
    QRegion region;
    std::unordered_map<const layers::Layer*, QRect> shown;
    shown.reserve(m_shownAreas.size());
    // Where each changed layer showed its subtree at the last change, and where it shows it now.
    for (const layers::Layer* layer : m_changedLayers) {
        if (auto it = m_shownAreas.find(layer); it != m_shownAreas.end())
            region += it->second;
    }
    bool whole = false;
    // Each visible layer's frame, with room for its shadow and blur and for those of its superlayers,
    // which spread what it draws; the subtree's area is returned. `grow` is that room, in view points.
    std::function<QRect(const layers::Layer&, double, const QTransform&, double, bool)> visit
        = [&](const layers::Layer& layer, double parentTime, const QTransform& parentToView, double grow,
              bool inChanged) -> QRect {
        const layers::LayerProperties& p = layer.presentedAt(parentTime);
        if (p.hidden || !(p.opacity > 0.001))
            return {};
        const bool changed = inChanged || m_changedLayers.count(&layer) > 0;
        QRect subtree;
        if (layer.drawsOutsideBounds()) {
            // An emitter that emits nothing draws nothing: a change elsewhere in the tree must not repaint
            // the whole panel for it. The first change after its last particle died still does, so no
            // particle stays on screen.
            auto* emitter = dynamic_cast<const layers::EmitterLayer*>(&layer);
            const bool draws = !emitter || emitter->mayHaveParticles();
            if (draws || m_drewBeyondFrames) {
                m_drewBeyondFrames = draws;
                whole = true;
            }
            subtree = rect();
        } else {
            const QTransform mine = layers::Layer::layerToParent(p) * parentToView;
            const double s = spill(p);
            QRectF local(p.bounds.minX() - s, p.bounds.minY() - s, p.bounds.width + 2 * s, p.bounds.height + 2 * s);
            if (!p.contents.isNull())
                local |= layers::Compositor::contentsArea(p).adjusted(-s, -s, s, s);
            if (!p.shape.path.isEmpty() && (p.shape.strokeColor.isVisible() || p.shape.fillColor.isVisible())) {
                const double line = std::max(0.0, p.shape.lineWidth) / 2 + s;
                local |= p.shape.path.controlPointRect().adjusted(-line, -line, line, line);
            }
            const QRectF view = mine.mapRect(local).adjusted(-grow, -grow, grow, grow);
            subtree = toWidget({ view.x(), view.y(), view.width(), view.height() });
            const double scale = std::sqrt(std::fabs(mine.determinant()));
            const double childGrow = grow + (s - 2) * (std::isfinite(scale) ? scale : 1);
            const double time = layer.localTimeFromParent(parentTime);
            for (const layers::LayerPtr& child : layer.sublayers())
                subtree |= visit(*child, time, mine, childGrow, changed);
        }
        subtree &= rect();
        if (!subtree.isEmpty())
            shown.emplace(&layer, subtree);
        if (changed && !inChanged)
            region += subtree;
        return subtree;
    };
    const layers::LayerPtr& root = rootLayer();
    visit(*root, root->superlayer() ? root->superlayer()->localTime(layers::mediaTime()) : layers::mediaTime(),
        QTransform(), 0, false);
    m_shownAreas = std::move(shown);
    m_changedLayers.clear();
    if (whole)
        return QRegion(rect());
    return region.intersected(rect());
}

QRegion IslandView::layerArea() const
{
    QRegion region;
    double now = layers::mediaTime();
    // Slots fill the view, so the layers inside them are in view coordinates. A layer that animates
    // repaints its frame with room for its shadow and blur.
    std::function<void(const layers::Layer&, const QTransform&)> visit = [&](const layers::Layer& layer,
                                                                             const QTransform& toView) {
        if (m_pieces.handles(&layer) || m_kept.handles(&layer))
            return;
        // A subtree where nothing animates repaints nothing here; its rate is kept, its properties
        // would be worked out afresh.
        const double rate = layer.activeFrameRate(now);
        if (rate <= 0)
            return;
        layers::LayerProperties p = layer.presentation(now);
        if (p.hidden || !(p.opacity > 0.001))
            return;
        QTransform mine = layers::Layer::layerToParent(p) * toView;
        bool animating = layer.hasAnimations() && rate > 0;
        if (layer.drawsOutsideBounds() && animating) {
            auto* emitter = dynamic_cast<const layers::EmitterLayer*>(&layer);
            const bool draws = !emitter || emitter->mayHaveParticles();
            if (draws) {
                m_drewBeyondFrames = true;
                region = QRegion(rect());
            }
            return;
        }
        if (animating) {
            double s = spill(p);
            QRectF local(p.bounds.minX() - s, p.bounds.minY() - s, p.bounds.width + 2 * s, p.bounds.height + 2 * s);
            QRectF view = mine.mapRect(local);
            region += toWidget({ view.x(), view.y(), view.width(), view.height() });
            return;
        }
        for (const layers::LayerPtr& child : layer.sublayers())
            visit(*child, mine);
    };
    for (const layers::LayerPtr& s : m_slots) {
        if (s->isHidden())
            continue;
        for (const layers::LayerPtr& child : s->sublayers())
            visit(*child, QTransform());
    }
    return region.intersected(rect());
}

void IslandView::fitSlots() const
{
    // Every slot fills the view, so what lies in a slot is placed in view coordinates.
    RectF area = bounds();
    for (const layers::LayerPtr& s : m_slots) {
        if (s->frame() != area)
            s->setFrame(area);
    }
}

const layers::LayerPtr& IslandView::slot(Slot slot) const
{
    fitSlots();
    return m_slots[static_cast<size_t>(slot)];
}

void IslandView::resizeEvent(QResizeEvent* event)
{
    layers::LayerHost::resizeEvent(event);
    fitSlots();
    m_pieces.setGeometry(size(), devicePixelRatioF());
    m_kept.setGeometry(size(), devicePixelRatioF());
}

void IslandView::animationFrame()
{
    // The pieces first: those they repaint from kept pictures drop out of the animating layers' area.
    m_pieces.setGeometry(size(), devicePixelRatioF());
    const double now = layers::mediaTime();
    QRegion pieces = m_pieces.step(now, frameRates());
    m_kept.setGeometry(size(), devicePixelRatioF());
    const IslandKeptLayer::Step kept = m_kept.step(now, [this] { return coveredOverKeptLayer(); });
    QRegion others = animationRepaintArea();
    // Where the animating layers were at the last frame is repainted too: one that moves leaves nothing
    // behind.
    const QRegion before = std::exchange(m_lastAnimationArea, others);
    others += before;
    if (pieces.isEmpty() && others.isEmpty() && kept.kept.isEmpty() && kept.ordinary.isEmpty()) {
        // Nothing looks different: nothing is sent, and the next frame is still due.
        reschedule();
        return;
    }
    m_ordinaryDirty += others + kept.ordinary;
    m_othersOrdinary += others;
    m_keptOrdinary += kept.ordinary;
    requestRepaint(pieces + others + kept.kept + kept.ordinary);
}

QRegion IslandView::animationRepaintArea() const
{
    return layerArea();
}

std::vector<QRect> IslandView::paintRects(const QRegion& region)
{
    std::vector<QRect> rects(region.begin(), region.end());
    // A region of many pieces is one change spread wide: painting its bounds is cheaper than each piece.
    if (rects.size() > 24)
        return { region.boundingRect() };
    auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    bool joined = true;
    while (joined && rects.size() > 1) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                QRect both = rects[i].united(rects[j]);
                qint64 pieces = area(rects[i]) + area(rects[j]);
                // A quarter more, or a 64-point square, is cheaper to clear than a second pass over the
                // layer tree.
                if (area(both) - pieces <= std::max(pieces / 4, qint64(64 * 64))) {
                    rects[i] = both;
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    joined = true;
                    break;
                }
            }
        }
    }
    return rects;
}

std::vector<QRect> IslandView::opaquePixels(
    const std::vector<RectF>& opaque, const QRect& area, double viewHeight, double dpr)
{
    std::vector<QRect> pixels;
    const QRect piece(0, 0, int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    for (const RectF& r : opaque) {
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
            continue;
        // Only pixels the rectangle covers wholly: its edges rounded inward.
        const double left = std::ceil((r.minX() - area.x()) * dpr);
        const double right = std::floor((r.maxX() - area.x()) * dpr);
        const double top = std::ceil((viewHeight - r.maxY() - area.y()) * dpr);
        const double bottom = std::floor((viewHeight - r.minY() - area.y()) * dpr);
        if (!(right > left && bottom > top))
            continue;
        const double limit = 1 << 24;
        QRect p(QPoint(int(std::clamp(left, -limit, limit)), int(std::clamp(top, -limit, limit))),
            QPoint(int(std::clamp(right, -limit, limit)) - 1, int(std::clamp(bottom, -limit, limit)) - 1));
        p = p.intersected(piece);
        if (!p.isEmpty())
            pixels.push_back(p);
    }
    return pixels;
}

void IslandView::clearAround(QImage& target, const std::vector<QRect>& kept)
{
    if (target.isNull())
        return;
    std::vector<QRect> inside;
    for (const QRect& r : kept)
        if (QRect k = r.intersected(target.rect()); !k.isEmpty())
            inside.push_back(k);
    // Bands of rows that meet the same kept rectangles; in each, the gaps between them are cleared.
    std::vector<int> edges { 0, target.height() };
    for (const QRect& r : inside) {
        edges.push_back(r.top());
        edges.push_back(r.bottom() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // The gaps of each band, found once.
    struct Band {
        int top, end;
        std::vector<std::pair<int, int>> gaps;
    };
    const int width = target.width();
    std::vector<Band> bands;
    size_t cleared = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        Band band { edges[i], edges[i + 1], {} };
        std::vector<std::pair<int, int>> spans;
        for (const QRect& r : inside)
            if (r.top() <= band.top && r.bottom() >= band.end - 1)
                spans.emplace_back(r.left(), r.right() + 1);
        std::sort(spans.begin(), spans.end());
        int x = 0;
        for (const auto& [from, to] : spans) {
            if (from > x)
                band.gaps.emplace_back(x, from);
            x = std::max(x, to);
        }
        if (x < width)
            band.gaps.emplace_back(x, width);
        for (const auto& [from, to] : band.gaps)
            cleared += size_t(to - from) * size_t(band.end - band.top);
        bands.push_back(std::move(band));
    }
    // Written through one pointer: scanLine checks for sharing on every call.
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // A large clear is shared by the blur's workers: one core cannot write memory as fast as several.
    layers::runInParts(target.height(), cleared, [&](int first, int end) {
        for (const Band& band : bands) {
            for (int y = std::max(first, band.top); y < std::min(end, band.end); ++y) {
                auto* row = reinterpret_cast<quint32*>(bits + y * stride);
                for (const auto& [from, to] : band.gaps)
                    std::fill(row + from, row + to, 0u);
            }
        }
    });
}

std::vector<RectF> IslandView::insideCorners(const RectF& rect, double topRadius, double bottomRadius)
{
    const RectF r = rect.standardized();
    const double top = std::max(0.0, topRadius), bottom = std::max(0.0, bottomRadius);
    const double side = std::max(top, bottom);
    std::vector<RectF> inside;
    for (RectF band : { RectF { r.x, r.y + bottom, r.width, r.height - bottom - top },
             RectF { r.x + side, r.y, r.width - 2 * side, r.height } }) {
        band = band.insetBy(1, 1);
        if (band.width > 0 && band.height > 0)
            inside.push_back(band);
    }
    // The rows of the corners in four steps each, every step as wide as the arc allows at its row
    // nearest the edge, 1 point in from the arc there: a closed island is hardly taller than its radii,
    // and most of it lies beside them.
    constexpr int steps = 4;
    for (const auto& [radius, atTop] : { std::pair { top, true }, std::pair { bottom, false } }) {
        if (radius < 2)
            continue;
        for (int j = 1; j < steps; ++j) {
            const double nearest = radius * j / steps, farthest = radius * (j + 1) / steps;
            const double d = radius - nearest;
            const double arc = radius - std::sqrt(std::max(0.0, radius * radius - d * d));
            const RectF step = atTop ? RectF { r.x + arc + 1, r.maxY() - farthest, r.width - 2 * arc - 2, farthest - nearest }
                                     : RectF { r.x + arc + 1, r.y + nearest, r.width - 2 * arc - 2, farthest - nearest };
            if (step.width > 0 && step.height > 0)
                inside.push_back(step);
        }
    }
    return inside;
}

RectF IslandView::toView(const QRect& area) const
{
    return { double(area.x()), double(height() - area.y() - area.height()), double(area.width()),
        double(area.height()) };
}

void IslandView::paintArea(QPainter& painter, const QRect& area)
{
    double dpr = devicePixelRatioF();
    QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    // The area's corner of the buffer, without a copy: no allocation and no fresh pages per paint.
    QImage target = m_buffer.piece(pixels);
    renderArea(target, area);
    target.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft(), target);
    m_lastPainted = m_lastPainted.united(toView(area));
    m_paintPoints += qint64(area.width()) * area.height();
    ++m_tally.ordinary;
    if (m_tallyAreas)
        m_tally.ordinaryArea += area;
}

bool IslandView::paintPieceArea(QPainter& painter, const QRect& area)
{
    double dpr = devicePixelRatioF();
    QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage target = m_buffer.piece(pixels);
    if (!m_pieces.paint(target, area, layers::mediaTime()))
        return false;
    target.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft(), target);
    m_lastPainted = m_lastPainted.united(toView(area));
    m_paintPoints += qint64(area.width()) * area.height();
    ++m_tally.fromPieces;
    if (m_tallyAreas)
        m_tally.piecesArea += area;
    return true;
}

bool IslandView::paintKeptArea(QPainter& painter, const QRect& area)
{
    double dpr = devicePixelRatioF();
    QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage target = m_buffer.piece(pixels);
    if (!m_kept.paint(target, area, layers::mediaTime()))
        return false;
    target.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft(), target);
    m_lastPainted = m_lastPainted.united(toView(area));
    m_paintPoints += qint64(area.width()) * area.height();
    ++m_tally.fromKeptLayer;
    if (m_tallyAreas)
        m_tally.keptLayerArea += area;
    return true;
}

QRegion IslandView::coveredOverKeptLayer() const
{
    // Outside the window's shape nothing shows; its edges are rounded outward, as the shape's are.
    QRegion unshown;
    if (const std::optional<std::vector<RectF>> shown = m_shownArea ? m_shownArea() : std::nullopt) {
        QRegion inside;
        for (const RectF& r : *shown)
            if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height))
                inside += toWidget(r.intersected(bounds()));
        unshown = QRegion(rect()) - inside;
    }
    return unshown + opaqueOverKeptLayer();
}

QRegion IslandView::opaqueOverKeptLayer() const
{
    const layers::LayerPtr layer = m_kept.layer();
    const layers::LayerPtr& drawing = m_slots[static_cast<size_t>(Slot::drawing)];
    if (!layer || !m_opaqueArea || !layer->superlayer())
        return {};
    // Only a layer of a slot under the drawing lies under its opaque paint.
    const auto under = std::find_if(m_slots.begin(), m_slots.end(),
        [&](const layers::LayerPtr& s) { return s.get() == layer->superlayer(); });
    if (under == m_slots.end() || under - m_slots.begin() >= static_cast<std::ptrdiff_t>(Slot::drawing))
        return {};
    const double now = layers::mediaTime();
    if (!drawsDirectly(*rootLayer(), now) || !drawsDirectly(*drawing, now))
        return {};
    QRegion covered;
    // Whole points the rectangle covers, its edges rounded inward.
    for (const RectF& r : m_opaqueArea()) {
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
            continue;
        const double left = std::ceil(r.minX()), right = std::floor(r.maxX());
        const double top = std::ceil(height() - r.maxY()), bottom = std::floor(height() - r.minY());
        if (!(right > left && bottom > top))
            continue;
        const double limit = 1 << 24;
        covered += QRect(QPoint(int(std::clamp(left, -limit, limit)), int(std::clamp(top, -limit, limit))),
            QPoint(int(std::clamp(right, -limit, limit)) - 1, int(std::clamp(bottom, -limit, limit)) - 1));
    }
    return covered.intersected(rect());
}

QImage IslandView::drawnFromKeptLayer(const QRect& area)
{
    double dpr = devicePixelRatioF();
    QImage target(
        int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    fitSlots();
    // The pieces' pose of this moment, as drawnFromPieces takes it.
    m_pieces.setGeometry(size(), dpr);
    const QRegion changed = m_pieces.step(layers::mediaTime());
    if (!changed.isEmpty())
        update(changed);
    if (!m_kept.paint(target, area, layers::mediaTime()))
        return {};
    return target;
}

QImage IslandView::drawnOrdinarily(const QRect& area)
{
    double dpr = devicePixelRatioF();
    QImage target(
        int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    fitSlots();
    renderArea(target, area);
    return target;
}

QImage IslandView::drawnFromPieces(const QRect& area)
{
    double dpr = devicePixelRatioF();
    QImage target(
        int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    fitSlots();
    // The pose of this moment; what it changes is asked of the view as an animation frame would.
    m_pieces.setGeometry(size(), dpr);
    QRegion changed = m_pieces.step(layers::mediaTime());
    if (!changed.isEmpty())
        update(changed);
    if (!m_pieces.paint(target, area, layers::mediaTime()))
        return {};
    return target;
}

void IslandView::renderArea(QImage& target, const QRect& area)
{
    double dpr = devicePixelRatioF();
    RectF dirty = toView(area);
    // What the drawing is about to cover with opaque paint needs no clearing: the drawing reaches the
    // picture directly only while the root and its slot are wholly opaque and unmoved.
    std::vector<QRect> kept;
    const double now = layers::mediaTime();
    // A small piece (a breathing dot, the cat's frame) clears faster than the opaque area is worked out.
    const bool small = qint64(area.width()) * area.height() < 64 * 64;
    if (!small && m_opaqueArea && drawsDirectly(*rootLayer(), now) && drawsDirectly(*slot(Slot::drawing), now))
        kept = opaquePixels(m_opaqueArea(), area, height(), dpr);
    clearAround(target, kept);
    auto& drawing = static_cast<DrawingLayer&>(*slot(Slot::drawing));
    drawing.dirty = dirty;
    layers::Compositor::renderTo(target, *rootLayer(), dirty, dpr, now);
}

void IslandView::paintEvent(QPaintEvent* event)
{
    const QRegion region = event->region().intersected(rect());
    // What only the pieces asked for is blitted from their kept pictures; the rest is drawn the
    // ordinary way, and what that draws the pieces can no longer stand in for.
    QRegion fromPieces;
    QRegion fromKept;
    if (!m_treeChanged) {
        // What the pieces repaint over the kept layer is laid over its picture of now, with the copies
        // around it: the pieces' own copies hold the layer as it was.
        const QRegion pieces = m_pieces.pending() - m_ordinaryDirty;
        fromKept = ((m_kept.pending() - m_ordinaryDirty) + pieces.intersected(m_kept.visible())).intersected(region);
        fromPieces = (pieces - fromKept).intersected(region);
    }
    std::vector<QRect> areas = paintRects(region - fromPieces - fromKept);
    // Where only the kept layer asked for an ordinary paint, what lies around it did not change.
    const QRegion keptOnly = m_keptOrdinary - m_othersOrdinary;
    m_ordinaryDirty = {};
    m_keptOrdinary = {};
    m_othersOrdinary = {};
    if (areas.empty() && fromPieces.isEmpty() && fromKept.isEmpty()) {
        m_pieces.painted();
        m_kept.painted();
        reschedule();
        return;
    }
    const double drawStart = probe ? probe->drawStart() : 0;
    fitSlots();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_lastPainted = {};
    QRegion ordinary;
    for (const QRect& area : areas) {
        paintArea(painter, area);
        ordinary += area;
    }
    m_pieces.drawnElsewise(ordinary);
    m_kept.drawnElsewise(ordinary - keptOnly);
    // What the kept layer paints changes nothing the pieces keep: they lay their pictures on it.
    for (const QRect& area : fromKept) {
        if (paintKeptArea(painter, area))
            continue;
        paintArea(painter, area);
        m_pieces.drawnElsewise(area);
        m_kept.drawnElsewise(area);
    }
    for (const QRect& area : m_pieces.paintAreas(fromPieces)) {
        if (paintPieceArea(painter, area))
            continue;
        paintArea(painter, area);
        m_pieces.drawnElsewise(area);
        m_kept.drawnElsewise(area);
    }
    m_pieces.painted();
    m_kept.painted();
    painter.end();
    paintDone(drawStart);
}

void IslandView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    IslandController* c = island.data();
    if (!c)
        return;
    IslandInput& input = c->input();
    PointF p = viewPointFromQt(event->position(), height());
    if (event->button() == Qt::LeftButton) {
        // Control-click is the one-button way to a right click.
        if (event->modifiers() & Qt::ControlModifier) {
            input.logEvent(*c, QStringLiteral("ctrl-down"), p);
            input.rightMouseDown(*c, p);
        } else {
            input.logEvent(*c, QStringLiteral("down"), p);
            input.mouseDown(*c, p);
        }
    } else if (event->button() == Qt::RightButton) {
        input.logEvent(*c, QStringLiteral("right-down"), p);
        input.rightMouseDown(*c, p);
    }
}

void IslandView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    IslandController* c = island.data();
    if (!c || !(event->buttons() & Qt::LeftButton))
        return;
    PointF p = viewPointFromQt(event->position(), height());
    c->input().logDragged(*c, p);
    if (island)
        island->input().mouseDragged(*island, p);
}

void IslandView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    IslandController* c = island.data();
    if (!c || event->button() != Qt::LeftButton)
        return;
    PointF p = viewPointFromQt(event->position(), height());
    c->input().logEvent(*c, QStringLiteral("up"), p);
    if (island)
        island->input().mouseUp(*island, p);
}

void IslandView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    IslandController* c = island.data();
    if (!c)
        return;
    ScrollInput scroll;
    if (!event->pixelDelta().isNull()) {
        scroll.precise = true;
        scroll.dx = event->pixelDelta().x();
        scroll.dy = event->pixelDelta().y();
    } else {
        // One notch of a wheel is 120 eighths of a degree: one line.
        scroll.dx = event->angleDelta().x() / 120.0;
        scroll.dy = event->angleDelta().y() / 120.0;
    }
    switch (event->phase()) {
    case Qt::ScrollBegin:
        scroll.phase = ScrollInput::began;
        break;
    case Qt::ScrollUpdate:
        scroll.phase = ScrollInput::changed;
        break;
    case Qt::ScrollEnd:
        scroll.phase = ScrollInput::ended;
        break;
    case Qt::ScrollMomentum:
        scroll.momentumPhase = ScrollInput::changed;
        break;
    case Qt::NoScrollPhase:
        break;
    }
    scroll.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    c->input().scrollWheel(*c, scroll, viewPointFromQt(event->position(), height()));
}

void IslandView::keyPressEvent(QKeyEvent* event)
{
    IslandController* c = island.data();
    if (c && c->input().keyDown(*c, IslandKeys::code(event->key()))) {
        event->accept();
        return;
    }
    layers::LayerHost::keyPressEvent(event);
}

// File drags go to the file shelf, which decides what it takes: the view keeps no drop state.
void IslandView::dragEnterEvent(QDragEnterEvent* event)
{
    IslandController* c = island.data();
    if (c && c->shelf().draggingEntered(*c, FileShelfDrag::from(*event))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void IslandView::dragMoveEvent(QDragMoveEvent* event)
{
    IslandController* c = island.data();
    if (c && c->shelf().draggingUpdated(*c, FileShelfDrag::from(*event))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void IslandView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (IslandController* c = island.data())
        c->shelf().draggingExited(*c);
    event->accept();
}

void IslandView::dropEvent(QDropEvent* event)
{
    IslandController* c = island.data();
    if (c && c->shelf().performDrop(*c, FileShelfDrag::from(*event))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}
