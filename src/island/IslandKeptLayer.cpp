#include "island/IslandKeptLayer.h"

#include "island/DevicePoints.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/RasterBlend.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <typeinfo>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define TARNLIGHT_KEPT_AVX2 1
#include <immintrin.h>
#endif

namespace {

// Room around a layer's frame for what it casts beyond it, as the view repaints it.
double castRoom(const layers::LayerProperties& p)
{
    double s = 2 + std::max(0.0, p.blurRadius) * 3;
    if (p.shadowOpacity > 0)
        s += std::max(0.0, p.shadowRadius) * 3
            + std::max(std::fabs(p.shadowOffset.width), std::fabs(p.shadowOffset.height));
    return s;
}

// Whether a layer puts its sublayers on the picture as they are: shown, wholly opaque, unmoved, and
// drawing nothing through a mask, blur or shadow of its own.
bool plain(const layers::Layer& layer, double parentTime)
{
    const layers::LayerProperties& p = layer.presentedAt(parentTime);
    return !p.hidden && p.opacity >= 1 && !layer.mask() && !(p.blurRadius > 0) && !(p.shadowOpacity > 0)
        && layers::Layer::layerToParent(p).isIdentity();
}

// A layer that draws nothing of its own: only its sublayers reach the picture.
bool drawsNothingOfItsOwn(const layers::Layer& layer, const layers::LayerProperties& p)
{
    return !layer.mask() && p.contents.isNull() && !(p.backgroundColor.alpha > 0) && !(p.borderWidth > 0)
        && !(p.shadowOpacity > 0) && !(p.blurRadius > 0) && typeid(layer) == typeid(layers::Layer);
}

// Lays `source` of a picture over `target` at device pixel `at`, as QPainter::drawImage would.
void lay(QImage& target, QPoint at, const QImage& picture, const QRect& source)
{
    if (target.devicePixelRatio() == 1 && picture.devicePixelRatio() == 1
        && layers::blendImageAt(target, at, picture, source))
        return;
    QPainter painter(&target);
    painter.drawImage(at, picture, source);
}

#ifdef TARNLIGHT_KEPT_AVX2
// changedPixels eight pixels at a time, on processors that have AVX2; returns where it stopped.
__attribute__((target("avx2"))) int changedEight(
    const uint32_t* a, const uint32_t* b, int width, int levels, std::vector<uint64_t>& changed, uint64_t& any)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i allowed = _mm256_set1_epi8(char(levels));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i beyond
            = _mm256_subs_epu8(_mm256_or_si256(_mm256_subs_epu8(p, q), _mm256_subs_epu8(q, p)), allowed);
        const uint64_t eight
            = uint64_t(~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(beyond, zero))) & 0xff);
        changed[std::size_t(x) / 64] |= eight << (x % 64);
        any |= eight;
    }
    return x;
}
#endif

// Marks in `changed` (one bit a pixel) the pixels of two rows of `width` pixels where a channel differs
// by more than `levels`; false when none does. Eight or four pixels at a time where AVX2 or SSE2 is there:
// a glow's rows nearly all differ somewhere, so each pixel is looked at on every step.
bool changedPixels(const uint32_t* a, const uint32_t* b, int width, int levels, std::vector<uint64_t>& changed)
{
    std::fill(changed.begin(), changed.end(), 0);
    uint64_t any = 0;
    int x = 0;
#ifdef TARNLIGHT_KEPT_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        x = changedEight(a, b, width, levels, changed, any);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i allowed = _mm_set1_epi8(char(levels));
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i beyond = _mm_subs_epu8(_mm_or_si128(_mm_subs_epu8(p, q), _mm_subs_epu8(q, p)), allowed);
        const uint64_t four = uint64_t(~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(beyond, zero))) & 0xf);
        changed[std::size_t(x) / 64] |= four << (x % 64);
        any |= four;
    }
#endif
    for (; x < width; ++x) {
        if (a[x] == b[x])
            continue;
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff);
            if (d > levels || d < -levels) {
                changed[std::size_t(x) / 64] |= uint64_t(1) << (x % 64);
                any = 1;
                break;
            }
        }
    }
    return any != 0;
}

} // namespace

void IslandKeptLayer::setTree(layers::LayerPtr root, Prepare prepare)
{
    m_root = root;
    m_prepare = std::move(prepare);
    forget();
}

void IslandKeptLayer::setLayer(const layers::LayerPtr& layer)
{
    if (m_layer.lock() == layer)
        return;
    m_layer = layer;
    forget();
}

void IslandKeptLayer::setGeometry(QSize size, double devicePixelRatio)
{
    if (size == m_size && devicePixelRatio == m_dpr)
        return;
    m_size = size;
    m_dpr = devicePixelRatio;
    forget();
}

void IslandKeptLayer::forget()
{
    m_handled = false;
    m_shown.clear();
    m_scratch.clear();
    m_shownArea = {};
    m_showing = false;
    m_drawnAt = 0;
    m_stale = {};
    m_pending = {};
    m_visible = {};
    m_tiles.clear();
}

std::size_t IslandKeptLayer::tileBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [index, tile] : m_tiles)
        bytes += std::size_t(tile.under.sizeInBytes() + tile.over.sizeInBytes());
    return bytes;
}

layers::LayerPtr IslandKeptLayer::plainSlot(const layers::Layer& layer, double mediaTime) const
{
    const layers::LayerPtr root = m_root.lock();
    if (!root || !layer.superlayer() || layer.superlayer()->superlayer() != root.get())
        return nullptr;
    const double rootParent = root->superlayer() ? root->superlayer()->localTime(mediaTime) : mediaTime;
    const double slotParent = root->localTimeFromParent(rootParent);
    if (!plain(*root, rootParent) || !plain(*layer.superlayer(), slotParent))
        return nullptr;
    for (const layers::LayerPtr& slot : root->sublayers())
        if (slot.get() == layer.superlayer())
            return slot;
    return nullptr;
}

QRect IslandKeptLayer::reach(const layers::Layer& layer, double mediaTime) const
{
    // Widget points, y down.
    const QTransform toPoints
        = layers::Compositor::flipTransform({ 0, 0, double(m_size.width()), double(m_size.height()) }, 1);
    QRectF area;
    // Each layer that draws, with room for what it casts; a host that draws nothing adds only its
    // sublayers. A mask clips within the frame of the layer it masks.
    std::function<void(const layers::Layer&, double, const QTransform&)> visit
        = [&](const layers::Layer& l, double parentTime, const QTransform& parentToPoints) {
              const layers::LayerProperties& p = l.presentedAt(parentTime);
              if (p.hidden || !(p.opacity > layers::Layer::invisibleOpacity))
                  return;
              const QTransform m = layers::Layer::layerToParent(p) * parentToPoints;
              if (!drawsNothingOfItsOwn(l, p)) {
                  const double s = castRoom(p);
                  area |= m.mapRect(QRectF(
                      p.bounds.minX() - s, p.bounds.minY() - s, p.bounds.width + 2 * s, p.bounds.height + 2 * s));
              }
              const double time = l.localTimeFromParent(parentTime);
              for (const layers::LayerPtr& child : l.sublayers())
                  visit(*child, time, m);
          };
    visit(layer, layer.superlayer()->localTime(mediaTime), toPoints);
    return area.toAlignedRect();
}

IslandKeptLayer::Step IslandKeptLayer::step(double mediaTime, const std::function<QRegion()>& coveredNow)
{
    // Working out the opaque paint over the layer walks the island's outline: a frame that keeps the
    // shown picture does not ask for it.
    std::optional<QRegion> coveredOnce;
    const auto coveredArea = [&]() -> const QRegion& {
        if (!coveredOnce)
            coveredOnce = coveredNow ? coveredNow() : QRegion();
        return *coveredOnce;
    };
    Step out;
    const bool wasShowing = m_showing;
    const QRect shownArea = m_shownArea;
    // Not handled: where the picture showed is repainted the ordinary way once, and what was kept goes.
    const auto release = [&] {
        if (wasShowing)
            out.ordinary = QRegion(shownArea) - coveredArea();
        forget();
        return out;
    };
    m_handled = false;
    const layers::LayerPtr layer = m_layer.lock();
    // Pictures kept in whole pixels line up with the view's pixels only at a whole scale.
    if (!layer || m_size.isEmpty() || !(m_dpr >= 1) || m_dpr != std::round(m_dpr))
        return release();
    const layers::LayerPtr slot = plainSlot(*layer, mediaTime);
    if (!slot)
        return release();
    const layers::FrameRateRange rate = layer->activeFrameRateRange(mediaTime);
    if (!(rate.preferred > 0) || layer->drawsOutsideBounds())
        return release();
    // Drawn at the slowest pace its animations accept, whatever makes the frames come faster: a glow
    // that turns once in seconds and breathes in two looks as smooth at 15 pictures a second as at 30,
    // for half the work. Once three quarters of its interval passed, so a frame a little late or early
    // still draws it.
    const double every = rate.minimum > 0 && rate.minimum <= rate.preferred ? rate.minimum : rate.preferred;
    if (m_showing && mediaTime >= m_drawnAt && mediaTime - m_drawnAt < 0.75 / every) {
        m_handled = true;
        return out;
    }

    // The layer's subtree alone, over the points it may draw in this view, in one go: a glow's mask is
    // kept for the place it was drawn at, and drawn again for any other.
    const QRect view(QPoint(0, 0), m_size);
    const int dpr = int(m_dpr);
    const QRect area = reach(*layer, mediaTime).intersected(view);
    std::vector<QRect> rects;
    if (!area.isEmpty())
        rects.push_back(area);
    const bool samePlace = m_showing && rects.size() == m_shown.size()
        && std::equal(
            rects.begin(), rects.end(), m_shown.begin(), [](const QRect& r, const Part& p) { return r == p.points; });
    if (m_scratch.size() != rects.size())
        m_scratch.resize(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QImage& picture = m_scratch[i];
        if (picture.size() != rects[i].size() * dpr)
            picture = QImage(rects[i].size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return release();
        // Nothing under the opaque paint over the layer is compared, copied or laid: a glow round the
        // open island lies mostly under it, so only the rest is cleared and drawn. What the picture
        // holds there is never read (once uncovered, that part of the screen was drawn the ordinary
        // way, and is compared as drawn elsewise).
        const QPoint corner = rects[i].topLeft();
        QRegion hidden;
        for (const QRect& r : coveredArea().intersected(rects[i]))
            hidden += QRect((r.topLeft() - corner) * dpr, r.size() * dpr);
        for (const QRect& r : QRegion(picture.rect()) - hidden)
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memset(picture.scanLine(y) + qsizetype(r.left()) * 4, 0, std::size_t(r.width()) * 4);
        layers::Compositor::renderTo(picture, *layer, viewRect(rects[i]), m_dpr, mediaTime, hidden);
    }
    ++m_drawn;

    QRegion dirty;
    if (!samePlace) {
        // The screen shows the layer as some ordinary paint drew it, at a moment of its own, or as it
        // was placed before: all of it is repainted.
        dirty = QRegion(area) + shownArea;
        m_shown.clear();
        for (std::size_t i = 0; i < rects.size(); ++i)
            m_shown.push_back(Part { rects[i], m_scratch[i].copy() });
    } else {
        // Where a pixel on screen differs visibly from the picture now: what was drawn the ordinary way
        // since, and what lies clear of the opaque paint over the layer.
        for (std::size_t i = 0; i < rects.size(); ++i) {
            Part& part = m_shown[i];
            QRegion changed;
            const QRegion& covered = coveredArea();
            for (const QRect& look : QRegion(part.points) - covered)
                changed += visibleChange(part, m_scratch[i], look);
            changed += m_stale.intersected(part.points);
            // The screen shows the picture of now where it is repainted.
            for (const QRect& r : changed) {
                const QRect pixels((r.topLeft() - part.points.topLeft()) * dpr, r.size() * dpr);
                for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                    std::memcpy(part.image.scanLine(y) + qsizetype(pixels.left()) * 4,
                        m_scratch[i].constScanLine(y) + qsizetype(pixels.left()) * 4, std::size_t(pixels.width()) * 4);
            }
            dirty += changed;
        }
    }
    m_stale = {};
    out.kept = dirty.intersected(view) - coveredArea();
    m_visible = QRegion(area) - coveredArea();
    m_shownArea = area;
    m_showing = true;
    m_drawnAt = mediaTime;
    m_handled = true;
    m_pending += out.kept;
    return out;
}

QRegion IslandKeptLayer::visibleChange(const Part& shown, const QImage& now, const QRect& look) const
{
    // A pixel changes visibly when a channel moves by more than two levels of 255: a glow turning by a
    // level a frame is repainted every few frames, not on each. The rows are looked at in bands of four
    // points; in each, the runs of changed pixels, with gaps of up to eight points closed, give its
    // stretches. A stretch goes on the rectangle of the bands above where that grows the rectangle by
    // less than a quarter of the changed pixels it holds: the sides of a glow round the island change
    // in stretches that wander by a few pixels from band to band, and each rectangle is a paint and a
    // put of its own.
    constexpr int levels = 2;
    const int dpr = int(m_dpr);
    const int band = 4 * dpr;
    const int gap = 8 * dpr;
    const QRect pixels
        = QRect((look.topLeft() - shown.points.topLeft()) * dpr, look.size() * dpr).intersected(shown.image.rect());
    struct Growing {
        QRect rect;
        qint64 changed;
    };
    std::vector<Growing> growing;
    std::vector<QRect> done;
    const auto addStretch = [&](int from, int to, int top, int bottom) {
        const QRect stretch(QPoint(from, top), QPoint(to - 1, bottom));
        const qint64 pixelsChanged = qint64(stretch.width()) * stretch.height();
        for (Growing& g : growing) {
            if (g.rect.bottom() < top - 1 || g.rect.left() > to + gap || g.rect.right() + 1 < from - gap)
                continue;
            const QRect both = g.rect.united(stretch);
            const qint64 held = g.changed + pixelsChanged;
            if (qint64(both.width()) * both.height() - held > held / 4)
                continue;
            g.rect = both;
            g.changed = held;
            return;
        }
        growing.push_back({ stretch, pixelsChanged });
    };
    std::vector<std::pair<int, int>> runs;
    std::vector<uint64_t> changed(std::size_t(pixels.width() + 63) / 64);
    for (int top = pixels.top(); top <= pixels.bottom(); top += band) {
        // What no stretch of the last band went on is finished.
        std::erase_if(growing, [&](const Growing& g) {
            if (g.rect.bottom() >= top - 1)
                return false;
            done.push_back(g.rect);
            return true;
        });
        runs.clear();
        const int bottom = std::min(pixels.bottom(), top + band - 1);
        for (int y = top; y <= bottom; ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(shown.image.constScanLine(y)) + pixels.left();
            const auto* b = reinterpret_cast<const uint32_t*>(now.constScanLine(y)) + pixels.left();
            if (std::memcmp(a, b, std::size_t(pixels.width()) * 4) == 0)
                continue;
            if (!changedPixels(a, b, pixels.width(), levels, changed))
                continue;
            // A run ends where `gap` pixels in a row did not change.
            int from = -1, to = -1;
            for (std::size_t word = 0; word < changed.size(); ++word) {
                // Across most of a glow every pixel changes: a word of them at once.
                if (changed[word] == ~uint64_t(0)) {
                    const int x = int(word * 64);
                    if (from >= 0 && x - to > gap) {
                        runs.emplace_back(pixels.left() + from, pixels.left() + to + 1);
                        from = -1;
                    }
                    if (from < 0)
                        from = x;
                    to = x + 63;
                    continue;
                }
                for (uint64_t bits = changed[word]; bits; bits &= bits - 1) {
                    const int x = int(word * 64) + std::countr_zero(bits);
                    if (from >= 0 && x - to > gap) {
                        runs.emplace_back(pixels.left() + from, pixels.left() + to + 1);
                        from = -1;
                    }
                    if (from < 0)
                        from = x;
                    to = x;
                }
            }
            if (from >= 0)
                runs.emplace_back(pixels.left() + from, pixels.left() + to + 1);
        }
        if (runs.empty())
            continue;
        std::sort(runs.begin(), runs.end());
        int from = runs.front().first, to = runs.front().second;
        for (const auto& [l, r] : runs) {
            if (l > to + gap) {
                addStretch(from, to, top, bottom);
                from = l;
            }
            to = std::max(to, r);
        }
        addStretch(from, to, top, bottom);
    }
    for (const Growing& g : growing)
        done.push_back(g.rect);
    QRegion out;
    for (const QRect& r : done)
        out += toPoints(r).translated(shown.points.topLeft());
    return out.intersected(look);
}

const IslandKeptLayer::Tile* IslandKeptLayer::tile(const QPoint& index, double mediaTime)
{
    const auto key = std::make_pair(index.x(), index.y());
    if (auto it = m_tiles.find(key); it != m_tiles.end())
        return &it->second;
    const layers::LayerPtr root = m_root.lock();
    const layers::LayerPtr layer = m_layer.lock();
    if (!root || !layer)
        return nullptr;
    const QRect rect = QRect(index.x() * tilePoints, index.y() * tilePoints, tilePoints, tilePoints)
                           .intersected(QRect(QPoint(0, 0), m_size));
    if (rect.isEmpty())
        return nullptr;
    const int dpr = int(m_dpr);
    Tile made { QImage(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied),
        QImage(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied) };
    if (made.under.isNull() || made.over.isNull())
        return nullptr;
    made.under.fill(Qt::transparent);
    made.over.fill(Qt::transparent);
    const RectF target = viewRect(rect);
    if (m_prepare)
        m_prepare(target);
    // The slots in order, sublayer by sublayer where the kept layer or a piece lies: under the layer,
    // then over it, without the pieces.
    bool above = false;
    for (const layers::LayerPtr& slot : root->sublayers()) {
        const bool holdsPiece = m_isPiece
            && std::any_of(slot->sublayers().begin(), slot->sublayers().end(),
                [&](const layers::LayerPtr& child) { return m_isPiece(child.get()); });
        if (slot.get() != layer->superlayer() && !holdsPiece) {
            layers::Compositor::renderTo(above ? made.over : made.under, *slot, target, m_dpr, mediaTime);
            continue;
        }
        // The pieces' slot draws nothing of its own (they are kept only then).
        for (const layers::LayerPtr& child : slot->sublayers()) {
            if (child == layer) {
                above = true;
                continue;
            }
            if (holdsPiece && m_isPiece(child.get()))
                continue;
            layers::Compositor::renderTo(above ? made.over : made.under, *child, target, m_dpr, mediaTime);
        }
    }
    made.overInk = layers::Compositor::inkBounds(made.over);
    if (made.overInk.isNull())
        made.over = {};
    return &m_tiles.emplace(key, std::move(made)).first->second;
}

bool IslandKeptLayer::paint(QImage& target, const QRect& area, double mediaTime)
{
    if (area.isEmpty() || !m_handled || !m_showing)
        return false;
    const int dpr = int(m_dpr);
    const QRect pixels(area.topLeft() * dpr, area.size() * dpr);
    if (target.width() < pixels.width() || target.height() < pixels.height())
        return false;
    const int firstX = area.left() / tilePoints, lastX = area.right() / tilePoints;
    const int firstY = area.top() / tilePoints, lastY = area.bottom() / tilePoints;
    std::vector<std::pair<QRect, const Tile*>> tiles;
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            const Tile* t = tile({ tx, ty }, mediaTime);
            if (!t)
                return false;
            const QRect rect = QRect(tx * tilePoints, ty * tilePoints, tilePoints, tilePoints)
                                   .intersected(QRect(QPoint(0, 0), m_size));
            tiles.emplace_back(rect, t);
        }
    }
    // Under the layer, the layer's picture, over it.
    for (const auto& [rect, t] : tiles) {
        const QRect part = rect.intersected(area);
        const QPoint from = (part.topLeft() - rect.topLeft()) * dpr;
        const QPoint to = (part.topLeft() - area.topLeft()) * dpr;
        const qsizetype rowBytes = qsizetype(part.width()) * dpr * 4;
        for (int y = 0; y < part.height() * dpr; ++y)
            std::memcpy(target.scanLine(to.y() + y) + qsizetype(to.x()) * 4,
                t->under.constScanLine(from.y() + y) + qsizetype(from.x()) * 4, std::size_t(rowBytes));
    }
    for (const Part& part : m_shown) {
        const QRect shared = part.points.intersected(area);
        if (shared.isEmpty())
            continue;
        const QRect source((shared.topLeft() - part.points.topLeft()) * dpr, shared.size() * dpr);
        lay(target, (shared.topLeft() - area.topLeft()) * dpr, part.image, source);
    }
    for (const auto& [rect, t] : tiles) {
        if (t->over.isNull())
            continue;
        // Only where the copy holds anything: the layers over a glow around the island cover little of it.
        const QRect part = rect.intersected(area);
        const QRect source = QRect((part.topLeft() - rect.topLeft()) * dpr, part.size() * dpr).intersected(t->overInk);
        if (!source.isEmpty())
            lay(target, source.topLeft() + (rect.topLeft() - area.topLeft()) * dpr, t->over, source);
    }
    return !m_layPieces || m_layPieces(target, pixels, mediaTime);
}

void IslandKeptLayer::drawnElsewise(const QRegion& area)
{
    if (area.isEmpty())
        return;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        const QRect rect(it->first.first * tilePoints, it->first.second * tilePoints, tilePoints, tilePoints);
        if (area.intersects(rect))
            it = m_tiles.erase(it);
        else
            ++it;
    }
    if (m_showing)
        m_stale += area.intersected(m_shownArea);
}

QRect IslandKeptLayer::toPoints(const QRect& device) const
{
    return DevicePoints::covering(device, m_dpr);
}

RectF IslandKeptLayer::viewRect(const QRect& points) const
{
    return DevicePoints::inView(points, m_size.height());
}
