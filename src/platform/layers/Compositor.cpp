#include "platform/layers/Compositor.h"

#include "platform/layers/AnimationGroup.h"
#include "platform/layers/GaussianBlur.h"
#include "platform/layers/Layer.h"
#include "platform/layers/RasterBlend.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <cmath>
#include <utility>

namespace layers {

namespace {

constexpr int kMaxExtentDepth = 12;

QRectF toQ(const RectF& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

QPainterPath roundedRect(const RectF& b, double radius)
{
    QPainterPath path;
    QRectF r = toQ(b.standardized());
    double limit = std::min(r.width(), r.height()) / 2;
    double rr = std::clamp(radius, 0.0, std::max(0.0, limit));
    if (rr > 0)
        path.addRoundedRect(r, rr, rr);
    else
        path.addRect(r);
    return path;
}

// How large one layer point is on the device, for blur and shadow sizes.
double deviceScale(const QTransform& t)
{
    return std::sqrt(std::fabs(t.determinant()));
}

QRectF contentsRect(const LayerProperties& p)
{
    const RectF b = p.bounds.standardized();
    double scale = p.contentsScale > 0 ? p.contentsScale : 1;
    double iw = p.contents.width() / scale, ih = p.contents.height() / scale;
    double x = b.x, y = b.y, w = b.width, h = b.height;
    auto place = [&](double cw, double ch, double fx, double fy) {
        x = b.x + (b.width - cw) * fx;
        y = b.y + (b.height - ch) * fy;
        w = cw;
        h = ch;
    };
    switch (p.contentsGravity) {
    case ContentsGravity::Resize:
        break;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (iw <= 0 || ih <= 0)
            break;
        double sx = b.width / iw, sy = b.height / ih;
        double s = p.contentsGravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        place(iw * s, ih * s, 0.5, 0.5);
        break;
    }
    case ContentsGravity::Center:
        place(iw, ih, 0.5, 0.5);
        break;
    case ContentsGravity::Top:
        place(iw, ih, 0.5, 1);
        break;
    case ContentsGravity::Bottom:
        place(iw, ih, 0.5, 0);
        break;
    case ContentsGravity::Left:
        place(iw, ih, 0, 0.5);
        break;
    case ContentsGravity::Right:
        place(iw, ih, 1, 0.5);
        break;
    case ContentsGravity::TopLeft:
        place(iw, ih, 0, 1);
        break;
    case ContentsGravity::TopRight:
        place(iw, ih, 1, 1);
        break;
    case ContentsGravity::BottomLeft:
        place(iw, ih, 0, 0);
        break;
    case ContentsGravity::BottomRight:
        place(iw, ih, 1, 0);
        break;
    }
    return QRectF(x, y, w, h);
}

// An image drawn upright into a rectangle of y-up space.
// The part of an image that is not fully transparent, one pixel wider on each side so that smooth
// scaling at its edges still blends toward transparency. Layer images are made once and drawn every
// frame, and many (a cat's parts, glows) are mostly empty: the box is found once per image.
QRect inkBox(const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return image.rect();
    static std::mutex lock;
    static std::unordered_map<qint64, QRect> boxes;
    {
        std::lock_guard guard(lock);
        if (auto it = boxes.find(image.cacheKey()); it != boxes.end())
            return it->second;
    }
    QRect ink = Compositor::inkBounds(image);
    QRect box = ink.isEmpty() ? QRect() : ink.adjusted(-1, -1, 1, 1) & image.rect();
    std::lock_guard guard(lock);
    // Images come and go with the layers that show them; a full table starts over.
    if (boxes.size() >= 4096)
        boxes.clear();
    boxes.emplace(image.cacheKey(), box);
    return box;
}

void drawUpright(QPainter& p, const QRectF& r, const QImage& image)
{
    const QRect ink = inkBox(image);
    if (ink.isEmpty())
        return;
    // The transform and the hint are handed back as they were: a whole save of the painter's state
    // costs more than drawing many of the small images layers show.
    const QTransform placed = p.transform();
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(r.x(), r.y() + r.height());
    p.scale(1, -1);
    // An image that lands pixel for pixel on the device needs no smoothing; without it Qt blends whole
    // rows instead of resampling span by span.
    const QTransform pixels
        = QTransform::fromScale(r.width() / image.width(), r.height() / image.height()) * p.deviceTransform();
    const bool aligned = pixels.type() <= QTransform::TxTranslate && pixels.dx() == std::round(pixels.dx())
        && pixels.dy() == std::round(pixels.dy());
    if (aligned)
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double sx = r.width() / image.width(), sy = r.height() / image.height();
    const QRectF inkRect(ink.x() * sx, ink.y() * sy, ink.width() * sx, ink.height() * sy);
    if (aligned && blendImageOnto(p, inkRect, image, ink)) {
        // Laid as Qt would, by several threads when large.
    } else if (ink == image.rect())
        p.drawImage(QRectF(0, 0, r.width(), r.height()), image);
    else
        p.drawImage(inkRect, image, ink);
    p.setTransform(placed);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QImage softBlur(const QImage& image, double sigma)
{
    return softBlurred(image, sigma);
}

bool shadowVisible(const LayerProperties& p)
{
    return p.shadowOpacity > 0 && p.shadowColor.alpha > 0;
}

// Where a column or row of a target samples a scaled image: the two neighbouring source pixels (-1
// beyond the image's edge) and the weight of the second in 256ths.
struct Sample {
    int first, second;
    uint32_t weight;
};

// Blends two premultiplied pixels, `t` of 256 parts towards b.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t t)
{
    const uint32_t rb = (((a & 0x00ff00ff) * (256 - t) + (b & 0x00ff00ff) * t) >> 8) & 0x00ff00ff;
    const uint32_t ag = (((a >> 8) & 0x00ff00ff) * (256 - t) + ((b >> 8) & 0x00ff00ff) * t) & 0xff00ff00;
    return rb | ag;
}

// Lays one target pixel, resampled between source rows `top` and `bottom` (null beyond the image), over
// what the target holds, at a constant alpha of 0...255.
inline void blendOne(uint32_t* out, int x, const uint32_t* top, const uint32_t* bottom, const Sample& column,
    uint32_t rowWeight, uint32_t alpha)
{
    const uint32_t a = top && column.first >= 0 ? top[column.first] : 0;
    const uint32_t b = top && column.second >= 0 ? top[column.second] : 0;
    const uint32_t c = bottom && column.first >= 0 ? bottom[column.first] : 0;
    const uint32_t d = bottom && column.second >= 0 ? bottom[column.second] : 0;
    if ((a | b | c | d) == 0)
        return;
    uint32_t pixel = mix(mix(a, b, column.weight), mix(c, d, column.weight), rowWeight);
    if (alpha != 255)
        pixel = scaledPixel(pixel, alpha);
    out[x] = pixel + scaledPixel(out[x], 255 - (pixel >> 24));
}

#ifdef __SSE2__
// mix on 16-bit lanes.
inline __m128i mixLanes(__m128i a, __m128i b, __m128i t)
{
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), t);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, rest), _mm_mullo_epi16(b, t)), 8);
}

// blendOne for target pixels [x, end) two at a time, where both samples of every column lie inside
// the image and both rows exist; the same arithmetic, so the same pixels. Returns where it stopped.
inline int blendPairs(uint32_t* out, int x, int end, const uint32_t* top, const uint32_t* bottom,
    const Sample* columns, uint32_t rowWeight, uint32_t alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rowLanes = _mm_set1_epi16(short(rowWeight));
    const __m128i alphaLanes = _mm_set1_epi16(short(alpha));
    const __m128i full = _mm_set1_epi16(0xff);
    auto pair = [](const uint32_t* row, int at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at));
    };
    for (; x + 2 <= end; x += 2) {
        const Sample& s0 = columns[x];
        const Sample& s1 = columns[x + 1];
        const __m128i ab0 = pair(top, s0.first), ab1 = pair(top, s1.first);
        const __m128i cd0 = pair(bottom, s0.first), cd1 = pair(bottom, s1.first);
        const __m128i any = _mm_or_si128(_mm_or_si128(ab0, ab1), _mm_or_si128(cd0, cd1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xffff)
            continue;
        // Each register holds one source pixel of both target pixels: a of both, b of both, ...
        const __m128i ab0w = _mm_unpacklo_epi8(ab0, zero), ab1w = _mm_unpacklo_epi8(ab1, zero);
        const __m128i cd0w = _mm_unpacklo_epi8(cd0, zero), cd1w = _mm_unpacklo_epi8(cd1, zero);
        const __m128i weights
            = _mm_unpacklo_epi64(_mm_set1_epi16(short(s0.weight)), _mm_set1_epi16(short(s1.weight)));
        const __m128i upper
            = mixLanes(_mm_unpacklo_epi64(ab0w, ab1w), _mm_unpackhi_epi64(ab0w, ab1w), weights);
        const __m128i lower
            = mixLanes(_mm_unpacklo_epi64(cd0w, cd1w), _mm_unpackhi_epi64(cd0w, cd1w), weights);
        __m128i pixel = mixLanes(upper, lower, rowLanes);
        if (alpha != 255)
            pixel = scaledLanes(pixel, alphaLanes);
        const __m128i inverse = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixel, 0xff), 0xff));
        const __m128i dst = _mm_unpacklo_epi8(pair(out, x), zero);
        const __m128i result = _mm_add_epi16(pixel, scaledLanes(dst, inverse));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(result, result));
    }
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNLIGHT_RESAMPLE_AVX2 1
__attribute__((target("avx2"))) inline __m256i mixLanes256(__m256i a, __m256i b, __m256i t)
{
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(256), t);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, rest), _mm256_mullo_epi16(b, t)), 8);
}

__attribute__((target("avx2"))) inline __m256i scaledLanes256(__m256i lanes, __m256i alpha)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(lanes, alpha), _mm256_set1_epi16(0x80));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// blendPairs four target pixels at a time, on processors with AVX2. The 16-bit lanes hold the pixels
// in the order 0 2 | 1 3, as widening two pairs of pairs leaves them.
__attribute__((target("avx2"))) inline int blendQuads(uint32_t* out, int x, int end, const uint32_t* top,
    const uint32_t* bottom, const Sample* columns, const uint16_t* columnWeights, uint32_t rowWeight, uint32_t alpha)
{
    const __m256i rowLanes = _mm256_set1_epi16(short(rowWeight));
    const __m256i alphaLanes = _mm256_set1_epi16(short(alpha));
    const __m256i full = _mm256_set1_epi16(0xff);
    // Source pixels `at` and `at + 1` of two columns' samples: [first pair | second pair], widened.
    auto pairs = [](const uint32_t* row, int at0, int at1) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at0)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at1)));
    };
    for (; x + 4 <= end; x += 4) {
        const Sample* s = columns + x;
        const __m128i ab01 = pairs(top, s[0].first, s[1].first), ab23 = pairs(top, s[2].first, s[3].first);
        const __m128i cd01 = pairs(bottom, s[0].first, s[1].first), cd23 = pairs(bottom, s[2].first, s[3].first);
        const __m128i any = _mm_or_si128(_mm_or_si128(ab01, ab23), _mm_or_si128(cd01, cd23));
        if (_mm_testz_si128(any, any))
            continue;
        // [a0 b0 | a1 b1] and [a2 b2 | a3 b3] make a = [a0 a2 | a1 a3] and b alike.
        const __m256i ab01w = _mm256_cvtepu8_epi16(ab01), ab23w = _mm256_cvtepu8_epi16(ab23);
        const __m256i cd01w = _mm256_cvtepu8_epi16(cd01), cd23w = _mm256_cvtepu8_epi16(cd23);
        // The four columns' weights, each in the four lanes of its pixel: w0 w2 | w1 w3.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columnWeights + x));
        const __m128i pairs01 = _mm_unpacklo_epi16(w, w);
        const __m128i w01 = _mm_unpacklo_epi32(pairs01, pairs01), w23 = _mm_unpackhi_epi32(pairs01, pairs01);
        const __m256i weights
            = _mm256_setr_m128i(_mm_unpacklo_epi64(w01, w23), _mm_unpackhi_epi64(w01, w23));
        const __m256i upper = mixLanes256(
            _mm256_unpacklo_epi64(ab01w, ab23w), _mm256_unpackhi_epi64(ab01w, ab23w), weights);
        const __m256i lower = mixLanes256(
            _mm256_unpacklo_epi64(cd01w, cd23w), _mm256_unpackhi_epi64(cd01w, cd23w), weights);
        __m256i pixel = mixLanes256(upper, lower, rowLanes);
        if (alpha != 255)
            pixel = scaledLanes256(pixel, alphaLanes);
        const __m256i inverse
            = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixel, 0xff), 0xff));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        const __m256i dstw = _mm256_cvtepu8_epi16(_mm_shuffle_epi32(dst, _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256i result = _mm256_add_epi16(pixel, scaledLanes256(dstw, inverse));
        const __m128i packed
            = _mm_packus_epi16(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi32(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return x;
}
#endif

struct Renderer {
    Compositor::Mode mode;
    double dpr;
    // Device pixels of `leaveOutOn` nobody reads: masked content laid straight onto it skips them.
    const QImage* leaveOutOn = nullptr;
    std::vector<QRect> leaveOut;

    // The parts of a mask's runs (mask pixels, row order) that land outside `leaveOut` when the mask's
    // pixel (0, 0) lands on `origin`.
    std::vector<MaskRun> runsLeftIn(const std::vector<MaskRun>& runs, QPoint origin) const
    {
        std::vector<MaskRun> out;
        out.reserve(runs.size());
        std::vector<std::pair<int, int>> cuts;
        for (const MaskRun& run : runs) {
            const int y = run.y + origin.y();
            cuts.clear();
            for (const QRect& r : leaveOut)
                if (y >= r.top() && y <= r.bottom())
                    cuts.emplace_back(r.left() - origin.x(), r.right() + 1 - origin.x());
            if (cuts.empty()) {
                out.push_back(run);
                continue;
            }
            std::sort(cuts.begin(), cuts.end());
            int x = run.left;
            for (const auto& [from, to] : cuts) {
                if (from >= run.end)
                    break;
                if (from > x)
                    out.push_back({ run.y, x, from });
                x = std::max(x, to);
            }
            if (x < run.end)
                out.push_back({ run.y, x, run.end });
        }
        return out;
    }

    const LayerProperties& propertiesOf(const Layer& layer, double parentTime) const
    {
        return mode == Compositor::Mode::Model ? layer.model() : layer.presentedAt(parentTime);
    }

    // Everything the layer may paint, on the device, with effects; `clip` stands in for unbounded content.
    QRectF extent(const Layer& layer, const LayerProperties& p, double parentTime, const QTransform& toDevice,
        const QRectF& clip, int depth) const
    {
        if (depth > kMaxExtentDepth || layer.drawsOutsideBounds())
            return clip;
        double localTime = layer.localTimeFromParent(parentTime);
        QRectF area = toDevice.mapRect(toQ(p.bounds.standardized()));
        if (!p.contents.isNull())
            area |= toDevice.mapRect(contentsRect(p));
        if (p.shape.strokeColor.isVisible() || p.shape.fillColor.isVisible()) {
            if (!p.shape.path.isEmpty()) {
                double grow = std::max(0.0, p.shape.lineWidth) / 2 + 1;
                area |= toDevice.mapRect(p.shape.path.controlPointRect().adjusted(-grow, -grow, grow, grow));
            }
        }
        if (!p.masksToBounds) {
            for (const auto& sub : layer.sublayers()) {
                LayerProperties sp = propertiesOf(*sub, localTime);
                if (sp.hidden)
                    continue;
                QTransform subToDevice = Layer::layerToParent(sp) * toDevice;
                area |= extentWithEffects(*sub, sp, localTime, subToDevice, clip, depth + 1);
            }
        }
        return area;
    }

    QRectF extentWithEffects(const Layer& layer, const LayerProperties& p, double parentTime,
        const QTransform& toDevice, const QRectF& clip, int depth) const
    {
        QRectF area = extent(layer, p, parentTime, toDevice, clip, depth);
        double s = deviceScale(toDevice);
        double grow = 0;
        if (p.blurRadius > 0)
            grow += 3 * p.blurRadius * s + 1;
        if (shadowVisible(p)) {
            double sg = 3 * (p.shadowRadius / 2) * s + 1;
            QPointF off = toDevice.map(QPointF(p.shadowOffset.width, p.shadowOffset.height)) - toDevice.map(QPointF());
            QRectF shadowArea = area.adjusted(-sg, -sg, sg, sg).translated(off);
            if (p.shadowPath)
                shadowArea
                    = toDevice.mapRect(p.shadowPath->controlPointRect()).adjusted(-sg, -sg, sg, sg).translated(off);
            area |= shadowArea;
        }
        area.adjust(-grow, -grow, grow, grow);
        if (const LayerPtr& mask = layer.mask()) {
            double localTime = layer.localTimeFromParent(parentTime);
            LayerProperties mp = propertiesOf(*mask, localTime);
            QTransform maskToDevice = Layer::layerToParent(mp) * toDevice;
            area &= extentWithEffects(*mask, mp, localTime, maskToDevice, clip, depth + 1);
        }
        return area;
    }

    int pieces(const Layer& layer, const LayerProperties& p) const
    {
        int n = 0;
        if (p.backgroundColor.isVisible())
            ++n;
        if (!p.contents.isNull())
            ++n;
        n += layer.contentPieces(p);
        if (p.borderWidth > 0 && p.borderColor.isVisible())
            ++n;
        // A sublayer counts with everything it draws, so a fading parent over one child that holds two
        // overlapping pieces still goes through one offscreen pass.
        for (const auto& sub : layer.sublayers()) {
            if (n > 1)
                break;
            if (!sub->isHidden())
                n += pieces(*sub, sub->model());
        }
        return n;
    }

    void renderLayer(
        QPainter& painter, const Layer& layer, double parentTime, const QTransform& parentToDevice, const QRectF& clip)
    {
        const LayerProperties& p = propertiesOf(layer, parentTime);
        if (p.hidden || !(p.opacity > Layer::invisibleOpacity) || clip.isEmpty())
            return;
        double opacity = std::min(p.opacity, 1.0);
        QTransform toDevice = Layer::layerToParent(p) * parentToDevice;
        if (!toDevice.isInvertible())
            return;

        bool blur = p.blurRadius > 0;
        bool shadow = shadowVisible(p);
        bool group = opacity < 1 && pieces(layer, p) > 1;
        if (!layer.mask() && !blur && !shadow && !group) {
            // drawBody sets the transform it draws with and keeps its other changes inside saves of its
            // own; only the opacity is handed back.
            const double before = painter.opacity();
            painter.setOpacity(before * opacity);
            drawBody(painter, layer, p, parentTime, toDevice, clip);
            painter.setOpacity(before);
            return;
        }

        // A masked layer that is scaled or turned is drawn upright and then turned as a whole, so its
        // mask, which lives in its own space, is not drawn and blurred again for every step of a ripple.
        if (layer.mask() && !p.transform.isIdentity()) {
            LayerProperties upright = p;
            upright.transform = Transform3D();
            const QTransform uprightToDevice = Layer::layerToParent(upright) * parentToDevice;
            const QTransform turn = uprightToDevice.inverted() * toDevice;
            if (uprightToDevice.isInvertible() && turn.isInvertible() && turn.isAffine()) {
                // The upright area must not follow the turn, or the mask would be drawn again for every
                // step: it is the layer's whole upright extent unless that is much larger than the clip.
                QRectF uprightClip = clip | turn.inverted().mapRect(clip);
                const QRectF whole = extentWithEffects(layer, upright, parentTime, uprightToDevice, uprightClip, 0);
                if (whole.width() * whole.height() <= 2 * clip.width() * clip.height())
                    uprightClip = whole;
                renderOffscreen(painter, layer, upright, parentTime, uprightToDevice, uprightClip, opacity, turn);
                return;
            }
        }
        renderOffscreen(painter, layer, p, parentTime, toDevice, clip, opacity, QTransform());
    }

    // Draws the layer through an offscreen image of its device area, composited at `opacity` through
    // `turn` (a device-space transform applied to the finished image).
    void renderOffscreen(QPainter& painter, const Layer& layer, const LayerProperties& p, double parentTime,
        const QTransform& toDevice, const QRectF& clip, double opacity, const QTransform& turn)
    {
        const bool blur = p.blurRadius > 0;
        const bool shadow = shadowVisible(p);
        QRectF area = extentWithEffects(layer, p, parentTime, toDevice, clip, 0) & clip;
        if (area.isEmpty())
            return;
        // Whole device pixels, so the offscreen pass lines up with the target's grid.
        area = QRectF(QPointF(std::floor(area.left() * dpr) / dpr, std::floor(area.top() * dpr) / dpr),
            QPointF(std::ceil(area.right() * dpr) / dpr, std::ceil(area.bottom() * dpr) / dpr));
        const QTransform shift = QTransform::fromTranslate(-area.left(), -area.top());
        const QRectF localClip(0, 0, area.width(), area.height());

        Layer::RenderCache& cache = layer.renderCache();
        const bool still = imageIsStill(layer);
        const Layer::RenderKey key { layer.subtreeRevision(), toDevice, area, dpr, int(mode) };
        const LayerPtr& mask = layer.mask();
        if (still && cache.key == key && !cache.image.isNull()) {
            composite(painter, area, cache.image, opacity, mask ? &cache.maskCoverage : nullptr,
                mask ? &cache.maskRuns : nullptr, turn);
            return;
        }
        // A layer that moves by itself will not hit its old image again.
        cache.image = QImage();

        if (mask)
            prepareMask(layer, *mask, parentTime, toDevice, area, painter.renderHints());
        const QRegion* coverage = mask ? &cache.maskCoverage : nullptr;
        const QTransform toPixels = toDevice * shift * QTransform::fromScale(dpr, dpr);

        // Where the mask is empty nothing shows, unless a blur or a shadow carries content into it.
        const bool clipToCoverage = coverage && !blur && !shadow;
        bool masked = false;
        QImage content;
        if (clipToCoverage && drawsOnlyContent(layer, p)) {
            // Content that changes every frame is laid straight onto the target where it can be: no
            // image of its own to fill and then blend.
            if (!still && turn.isIdentity()) {
                if (std::optional<Direct> direct = directTarget(painter, area, opacity)) {
                    const bool leaving = direct->target == leaveOutOn && !leaveOut.empty();
                    const std::vector<MaskRun> left = leaving ? runsLeftIn(cache.maskRuns, direct->origin)
                                                              : std::vector<MaskRun>();
                    if (layer.blendContentMasked(*direct->target, direct->origin, cache.maskAlpha,
                            leaving ? left : cache.maskRuns, toPixels, p, direct->opacity))
                        return;
                }
            }
            QImage& scratch = cache.scratch;
            if (scratch.size() != cache.maskAlpha.size() || scratch.devicePixelRatio() != dpr)
                scratch = offscreen(area);
            masked = layer.drawContentMasked(scratch, cache.maskAlpha, *coverage, cache.maskRuns, toPixels, p);
            if (masked)
                content = scratch;
        }
        if (!masked) {
            content = offscreen(area);
            QPainter op(&content);
            op.setRenderHints(painter.renderHints());
            if (clipToCoverage)
                op.setClipRegion(logicalRegion(*coverage, QPointF()));
            drawBody(op, layer, p, parentTime, toDevice * shift, localClip);
        }
        double s = deviceScale(toDevice);
        if (blur)
            content = softBlur(content, p.blurRadius * s * dpr);

        if (shadow) {
            QImage cast = p.shadowPath ? pathShadow(layer, p, toDevice, area, painter.renderHints())
                                       : castShadow(content, p, s);
            QPointF off = toDevice.map(QPointF(p.shadowOffset.width, p.shadowOffset.height)) - toDevice.map(QPointF());
            // A glow's shadow sits right under its shape, in an image of its own: the shape is laid on it
            // there, without a third image.
            const bool underneath = !p.shadowPath && off.isNull() && !p.masksToBounds && cast.size() == content.size();
            QImage composed = underneath ? std::move(cast) : offscreen(area);
            if (underneath) {
                QPainter cp(&composed);
                cp.drawImage(QPointF(0, 0), content);
            } else {
                QPainter cp(&composed);
                if (p.masksToBounds) {
                    // Clipping to the bounds clips the shadow as well, as on the platform.
                    cp.setRenderHints(painter.renderHints());
                    cp.setTransform(toDevice * shift);
                    cp.setClipPath(roundedRect(p.bounds, p.cornerRadius));
                    cp.resetTransform();
                }
                cp.drawImage(off, cast);
                cp.drawImage(QPointF(0, 0), content);
            }
            content = composed;
        }

        if (mask && !masked) {
            QPainter cp(&content);
            if (clipToCoverage)
                cp.setClipRegion(logicalRegion(*coverage, QPointF()));
            cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            cp.drawImage(QRectF(QPointF(0, 0), area.size()), cache.maskAlpha);
        }

        if (still) {
            cache.key = key;
            cache.image = content;
        }
        composite(painter, area, content, opacity, coverage, mask ? &cache.maskRuns : nullptr, turn);
    }

    // A masked layer whose content changes every frame and that renderLayer would lay straight onto the
    // target (see renderOffscreen): where, with its mask made ready. Its properties are kept in `p`.
    std::optional<Layer::MaskedBlend> directBlend(QPainter& painter, const Layer& layer, LayerProperties& p,
        double parentTime, const QTransform& parentToDevice, const QRectF& clip, QImage*& target)
    {
        const LayerPtr& mask = layer.mask();
        if (!mask)
            return std::nullopt;
        p = propertiesOf(layer, parentTime);
        if (p.hidden || !(p.opacity > Layer::invisibleOpacity) || clip.isEmpty() || p.blurRadius > 0
            || shadowVisible(p) || !p.transform.isIdentity() || !drawsOnlyContent(layer, p) || imageIsStill(layer))
            return std::nullopt;
        const QTransform toDevice = Layer::layerToParent(p) * parentToDevice;
        if (!toDevice.isInvertible())
            return std::nullopt;
        QRectF area = extentWithEffects(layer, p, parentTime, toDevice, clip, 0) & clip;
        if (area.isEmpty())
            return std::nullopt;
        area = QRectF(QPointF(std::floor(area.left() * dpr) / dpr, std::floor(area.top() * dpr) / dpr),
            QPointF(std::ceil(area.right() * dpr) / dpr, std::ceil(area.bottom() * dpr) / dpr));
        std::optional<Direct> direct = directTarget(painter, area, std::min(p.opacity, 1.0));
        if (!direct)
            return std::nullopt;
        Layer::RenderCache& cache = layer.renderCache();
        cache.image = QImage();
        prepareMask(layer, *mask, parentTime, toDevice, area, painter.renderHints());
        target = direct->target;
        const QTransform toPixels = toDevice * QTransform::fromTranslate(-area.left(), -area.top())
            * QTransform::fromScale(dpr, dpr);
        return Layer::MaskedBlend { direct->origin, &cache.maskAlpha, &cache.maskRuns, toPixels, &p, direct->opacity };
    }

    // Two neighbouring siblings that would each be laid straight onto the target (a glow's bloom and
    // its halo round the same outline) are laid in one pass, where their kind can: the pixels where
    // both show are read and written once. False when they are not such a pair; nothing is drawn then.
    bool renderTogether(QPainter& painter, const Layer& lower, const Layer& upper, double parentTime,
        const QTransform& parentToDevice, const QRectF& clip)
    {
        if (!lower.mask() || !upper.mask())
            return false;
        LayerProperties lowerProperties, upperProperties;
        QImage *lowerTarget = nullptr, *upperTarget = nullptr;
        std::optional<Layer::MaskedBlend> below
            = directBlend(painter, lower, lowerProperties, parentTime, parentToDevice, clip, lowerTarget);
        if (!below)
            return false;
        std::optional<Layer::MaskedBlend> above
            = directBlend(painter, upper, upperProperties, parentTime, parentToDevice, clip, upperTarget);
        return above && lowerTarget == upperTarget && lower.blendContentMaskedWith(*lowerTarget, *below, upper, *above);
    }

    // Renders the mask's alpha over `area` into the layer's cache, unless the cached one still holds:
    // a mask that nothing animates is drawn and blurred once, however its layer's content moves.
    void prepareMask(const Layer& layer, const Layer& mask, double parentTime, const QTransform& toDevice,
        const QRectF& area, QPainter::RenderHints hints)
    {
        Layer::RenderCache& cache = layer.renderCache();
        const Layer::RenderKey key { mask.subtreeRevision(), toDevice, area, dpr, int(mode) };
        const bool still = isStill(mask);
        if (still && cache.maskKey == key && !cache.maskAlpha.isNull())
            return;
        if (!layGlowMask(layer, mask, parentTime, toDevice, area, hints, cache.maskAlpha)) {
            QImage alpha = offscreen(area);
            {
                QPainter mp(&alpha);
                mp.setRenderHints(hints);
                renderLayer(mp, mask, layer.localTimeFromParent(parentTime),
                    toDevice * QTransform::fromTranslate(-area.left(), -area.top()), QRectF(QPointF(), area.size()));
            }
            // The masked layer keeps the alpha; the mask's own copy of its rendering would only double it.
            mask.renderCache().image = QImage();
            cache.maskAlpha = alpha.convertToFormat(QImage::Format_Alpha8);
        }
        cache.maskRuns = runsOf(cache.maskAlpha);
        const QRegion before = std::exchange(cache.maskCoverage, coverageOf(cache.maskRuns, cache.maskAlpha.size()));
        // The direct drawing writes only the mask's tiles: the tiles a mask no longer covers are cleared,
        // so that everything outside them stays transparent.
        if (!cache.scratch.isNull())
            for (const QRect& r : before - cache.maskCoverage) {
                const QRect stale = r & cache.scratch.rect();
                for (int y = stale.top(); y <= stale.bottom(); ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(cache.scratch.scanLine(y));
                    std::fill(row + stale.left(), row + stale.right() + 1, 0u);
                }
            }
        cache.maskKey = still ? key : Layer::RenderKey {};
    }

    // A mask that is a glow (a shape with its shadow straight under it, as round the island) is laid
    // by its kind where the kind has a cheaper way than drawing and blurring the whole mask: the very
    // alpha renderLayer would leave in prepareMask's image, at the place renderOffscreen would give it.
    // False, with `alpha` untouched, where it has none.
    bool layGlowMask(const Layer& layer, const Layer& mask, double parentTime, const QTransform& toDevice,
        const QRectF& area, QPainter::RenderHints hints, QImage& alpha)
    {
        const double localTime = layer.localTimeFromParent(parentTime);
        const LayerProperties& p = propertiesOf(mask, localTime);
        if (p.hidden || p.opacity < 1 || !shadowVisible(p) || p.shadowPath || p.masksToBounds || p.blurRadius > 0
            || !p.transform.isIdentity() || mask.mask() || !mask.sublayers().empty() || !drawsOnlyContent(mask, p))
            return false;
        const QRectF clip(QPointF(), area.size());
        const QTransform toDeviceOfMask
            = Layer::layerToParent(p) * toDevice * QTransform::fromTranslate(-area.left(), -area.top());
        if (!toDeviceOfMask.isInvertible()
            || toDeviceOfMask.map(QPointF(p.shadowOffset.width, p.shadowOffset.height))
                != toDeviceOfMask.map(QPointF()))
            return false;
        QRectF at = extentWithEffects(mask, p, localTime, toDeviceOfMask, clip, 0) & clip;
        if (at.isEmpty())
            return false;
        at = QRectF(QPointF(std::floor(at.left() * dpr) / dpr, std::floor(at.top() * dpr) / dpr),
            QPointF(std::ceil(at.right() * dpr) / dpr, std::ceil(at.bottom() * dpr) / dpr));
        const QSize size(
            std::max(1, int(std::lround(at.width() * dpr))), std::max(1, int(std::lround(at.height() * dpr))));
        const QTransform toPixels
            = toDeviceOfMask * QTransform::fromTranslate(-at.left(), -at.top()) * QTransform::fromScale(dpr, dpr);
        const double sigma = p.shadowRadius / 2 * deviceScale(toDeviceOfMask) * dpr;
        const QColor tint = p.shadowColor.withAlpha(p.shadowColor.alpha * std::min(p.shadowOpacity, 1.0)).toQColor();
        QImage laid(std::max(1, int(std::lround(area.width() * dpr))),
            std::max(1, int(std::lround(area.height() * dpr))), QImage::Format_Alpha8);
        const QPoint origin(int(std::lround(at.left() * dpr)), int(std::lround(at.top() * dpr)));
        // The glow writes every pixel of its own image, which lies inside the mask's; only the rest is
        // cleared.
        const QRect glow(origin, size);
        if (!laid.rect().contains(glow))
            return false;
        for (int y = 0; y < laid.height(); ++y) {
            uchar* row = laid.scanLine(y);
            if (y < glow.top() || y > glow.bottom()) {
                std::memset(row, 0, size_t(laid.width()));
            } else {
                std::memset(row, 0, size_t(glow.left()));
                std::memset(row + glow.right() + 1, 0, size_t(laid.width() - glow.right() - 1));
            }
        }
        if (!mask.layGlowAlpha(laid, origin, size, toPixels, p, sigma, tint, int(hints)))
            return false;
        laid.setDevicePixelRatio(dpr);
        alpha = std::move(laid);
        return true;
    }

    // The blurred, coloured shadow of the layer's shadow path, kept while the path, the shadow's
    // properties and the placement stay.
    QImage pathShadow(const Layer& layer, const LayerProperties& p, const QTransform& toDevice, const QRectF& area,
        QPainter::RenderHints hints)
    {
        Layer::RenderCache& cache = layer.renderCache();
        const Layer::RenderKey key { 0, toDevice, area, dpr, int(mode) };
        if (cache.shadowKey == key && cache.shadowPath == *p.shadowPath && cache.shadowColor == p.shadowColor
            && cache.shadowOpacity == p.shadowOpacity && cache.shadowRadius == p.shadowRadius && !cache.shadow.isNull())
            return cache.shadow;
        QImage shape = offscreen(area);
        {
            QPainter sp(&shape);
            sp.setRenderHints(hints);
            sp.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));
            sp.fillPath(*p.shadowPath, Qt::black);
        }
        QImage cast = castShadow(shape, p, deviceScale(toDevice));
        cache.shadowKey = key;
        cache.shadowPath = *p.shadowPath;
        cache.shadowColor = p.shadowColor;
        cache.shadowOpacity = p.shadowOpacity;
        cache.shadowRadius = p.shadowRadius;
        cache.shadow = cast;
        return cast;
    }

    // The shadow colour where `shape` has alpha, blurred by the shadow radius.
    QImage castShadow(const QImage& shape, const LayerProperties& p, double s) const
    {
        return softBlurred(shape, p.shadowRadius / 2 * s * dpr,
            p.shadowColor.withAlpha(p.shadowColor.alpha * std::min(p.shadowOpacity, 1.0)).toQColor());
    }

    // A layer whose only drawing is its kind's content: no background, contents image, sublayer or border.
    static bool drawsOnlyContent(const Layer& layer, const LayerProperties& p)
    {
        if (p.backgroundColor.isVisible() || !p.contents.isNull() || (p.borderWidth > 0 && p.borderColor.isVisible()))
            return false;
        return std::all_of(
            layer.sublayers().begin(), layer.sublayers().end(), [](const LayerPtr& sub) { return sub->isHidden(); });
    }

    // Pixel rectangles of an offscreen image as the painter's logical rectangles at `origin`, rounded
    // outward so nothing the pixels cover is cut.
    QRegion logicalRegion(const QRegion& pixels, QPointF origin) const
    {
        if (dpr == 1 && origin == origin.toPoint())
            return pixels.translated(origin.toPoint());
        QRegion out;
        for (const QRect& r : pixels) {
            QRectF f(origin.x() + r.x() / dpr, origin.y() + r.y() / dpr, r.width() / dpr, r.height() / dpr);
            out += f.toAlignedRect();
        }
        return out;
    }

    // The first pixel of a row from x on whose alpha is (or, with `set` false, is not) zero; w when none.
    // Eight pixels are read at once: a glow's mask is mostly long stretches of nothing and of something.
    static int nextPixel(const uchar* line, int x, int w, bool set)
    {
        static_assert(std::endian::native == std::endian::little);
        for (; x < w && (x & 7); ++x)
            if ((line[x] != 0) == set)
                return x;
        for (; x + 8 <= w; x += 8) {
            uint64_t v;
            std::memcpy(&v, line + x, 8);
            // With `set` false, the high bit of each zero byte (the lowest one found is exact).
            const uint64_t found = set ? v : (v - 0x0101010101010101u) & ~v & 0x8080808080808080u;
            if (found)
                return x + std::countr_zero(found) / 8;
        }
        for (; x < w; ++x)
            if ((line[x] != 0) == set)
                return x;
        return w;
    }

    // The runs of each row of an alpha image that hold anything. A glow's mask is a band round an
    // outline: most of its rows are two runs with nothing between them. Gaps of a few pixels are
    // bridged, as a run costs more to start than such a gap to cross.
    static std::vector<MaskRun> runsOf(const QImage& alpha)
    {
        constexpr int bridged = 16;
        std::vector<MaskRun> runs;
        const int w = alpha.width();
        for (int y = 0; y < alpha.height(); ++y) {
            const uchar* line = alpha.constScanLine(y);
            int x = nextPixel(line, 0, w, true);
            while (x < w) {
                // The run goes on over gaps that end within `bridged` pixels of its last pixel.
                int last = x, from = x;
                for (;;) {
                    const int clear = nextPixel(line, from, w, false);
                    last = clear - 1;
                    const int next = clear < w ? nextPixel(line, clear, w, true) : w;
                    if (next == w || next - last > bridged)
                        break;
                    from = next;
                }
                runs.push_back({ y, x, last + 1 });
                x = nextPixel(line, last + 1, w, true);
            }
        }
        return runs;
    }

    // Where a layer's offscreen area lands on the image a painter draws on, when its pixels land there
    // one for one and Qt would blend them with nothing but the painter's opacity.
    struct Direct {
        QImage* target = nullptr;
        QPoint origin;
        int opacity = 256;
    };
    std::optional<Direct> directTarget(QPainter& painter, const QRectF& area, double opacity) const
    {
        if (painter.hasClipping() || painter.compositionMode() != QPainter::CompositionMode_SourceOver
            || !painter.device() || painter.device()->devType() != QInternal::Image)
            return std::nullopt;
        auto* target = static_cast<QImage*>(painter.device());
        if (target->format() != QImage::Format_ARGB32_Premultiplied || target->devicePixelRatio() != dpr)
            return std::nullopt;
        // The composite is drawn with no world transform: the area is in the device's logical units.
        const QPointF at = area.topLeft() * dpr;
        if (at != QPointF(std::round(at.x()), std::round(at.y())))
            return std::nullopt;
        // Qt's raster engine keeps a painter's opacity as 256ths.
        const int alpha = int(std::lround(std::clamp(painter.opacity() * opacity, 0.0, 1.0) * 256));
        return Direct { target, at.toPoint(), alpha };
    }

    // The tiles of an alpha image of `size` that hold anything, merged into runs along each row of tiles,
    // from the image's runs (in row order): a run begins and ends on pixels that hold something and
    // bridges gaps narrower than a tile, so the tiles it touches are the tiles that hold anything.
    static QRegion coverageOf(const std::vector<MaskRun>& runs, QSize size)
    {
        constexpr int tile = 32;
        QRegion region;
        const int w = size.width(), h = size.height();
        const int columns = (w + tile - 1) / tile;
        std::vector<uint8_t> filled(size_t(columns) + 1);
        size_t i = 0;
        for (int ty = 0; ty < h; ty += tile) {
            const int rows = std::min(tile, h - ty);
            std::fill(filled.begin(), filled.end(), 0);
            for (; i < runs.size() && runs[i].y < ty + rows; ++i)
                std::fill(filled.begin() + runs[i].left / tile, filled.begin() + (runs[i].end - 1) / tile + 1, 1);
            int start = -1;
            for (int c = 0; c <= columns; ++c) {
                if (filled[size_t(c)] && start < 0)
                    start = c;
                if (!filled[size_t(c)] && start >= 0) {
                    region += QRect(start * tile, ty, std::min(c * tile, w) - start * tile, rows);
                    start = -1;
                }
            }
        }
        return region;
    }

    // Draws `content` (transparent outside its mask's `maskRuns`) scaled onto an image the painter
    // draws on, resampling it between pixels, when nothing but a scale and a shift lies between them.
    // Qt resamples every pixel of the whole image through a clip; this visits only the pixels whose
    // samples may touch a run.
    bool compositeScaled(
        QPainter& painter, const QRectF& area, const QImage& content, const std::vector<MaskRun>& maskRuns) const
    {
        if (painter.hasClipping() || painter.compositionMode() != QPainter::CompositionMode_SourceOver
            || !painter.device() || painter.device()->devType() != QInternal::Image
            || content.format() != QImage::Format_ARGB32_Premultiplied)
            return false;
        QImage& target = *static_cast<QImage*>(painter.device());
        if (target.format() != QImage::Format_ARGB32_Premultiplied)
            return false;
        const QTransform toTarget = QTransform::fromScale(1 / dpr, 1 / dpr)
            * QTransform::fromTranslate(area.left(), area.top()) * painter.deviceTransform();
        if (toTarget.type() > QTransform::TxScale || !(toTarget.m11() > 0) || !(toTarget.m22() > 0))
            return false;
        const uint32_t alpha = uint32_t(std::lround(std::clamp(painter.opacity(), 0.0, 1.0) * 255));
        if (alpha == 0)
            return true;

        const int w = content.width(), h = content.height();
        auto samples = [](int n, int size, double scale, double shift) {
            std::vector<Sample> out(size_t(std::max(n, 0)));
            for (int i = 0; i < n; ++i) {
                const double at = (i + 0.5 - shift) * scale - 0.5;
                const int first = int(std::floor(at));
                const auto weight = uint32_t(std::clamp(int((at - first) * 256 + 0.5), 0, 256));
                out[size_t(i)] = { first >= 0 && first < size ? first : -1,
                    first + 1 >= 0 && first + 1 < size ? first + 1 : -1, weight };
            }
            return out;
        };
        const std::vector<Sample> columns = samples(target.width(), w, 1 / toTarget.m11(), toTarget.dx());
        const std::vector<Sample> rows = samples(target.height(), h, 1 / toTarget.m22(), toTarget.dy());
        std::vector<uint16_t> columnWeights(columns.size());
        for (size_t x = 0; x < columns.size(); ++x)
            columnWeights[x] = uint16_t(columns[x].weight);

        // The target's runs: along each row, the pixels whose samples in either source row may fall in
        // a run of that row, one pixel wider on each side for the rounding.
        std::vector<size_t> rowStart(size_t(h) + 1, maskRuns.size());
        for (size_t i = maskRuns.size(); i-- > 0;)
            if (maskRuns[i].y >= 0 && maskRuns[i].y < h)
                rowStart[size_t(maskRuns[i].y)] = i;
        for (int y = h; y-- > 0;)
            rowStart[size_t(y)] = std::min(rowStart[size_t(y)], rowStart[size_t(y) + 1]);
        const double scaleX = 1 / toTarget.m11(), shiftX = toTarget.dx();
        const int targetWidth = target.width();
        struct Run {
            int y, left, end;
        };
        std::vector<Run> runs;
        std::vector<size_t> totals;
        std::vector<std::pair<int, int>> spans;
        size_t count = 0;
        for (int y = 0; y < target.height(); ++y) {
            const Sample& row = rows[size_t(y)];
            spans.clear();
            for (int source : { row.first, row.second }) {
                if (source < 0 || (source == row.first && row.second == source))
                    continue;
                for (size_t i = rowStart[size_t(source)]; i < maskRuns.size() && maskRuns[i].y == source; ++i) {
                    const int left = int(std::floor((maskRuns[i].left - 0.5) / scaleX + shiftX - 0.5)) - 1;
                    const int end = int(std::ceil((maskRuns[i].end + 0.5) / scaleX + shiftX - 0.5)) + 1;
                    const int l = std::clamp(left, 0, targetWidth), e = std::clamp(end, l, targetWidth);
                    if (e > l)
                        spans.emplace_back(l, e);
                }
            }
            std::sort(spans.begin(), spans.end());
            for (size_t i = 0; i < spans.size();) {
                int left = spans[i].first, end = spans[i].second;
                for (++i; i < spans.size() && spans[i].first <= end; ++i)
                    end = std::max(end, spans[i].second);
                runs.push_back({ y, left, end });
                totals.push_back(count += size_t(end - left));
            }
        }
        const uchar* source = content.constBits();
        const qsizetype sourceStride = content.bytesPerLine();
        uchar* bits = target.bits();
        const qsizetype targetStride = target.bytesPerLine();
        // The columns whose two samples both lie inside the content: there the pixels can be read in
        // pairs, two target pixels at a time.
        int insideFirst = 0, insideEnd = 0;
        for (int x = 0; x < int(columns.size()); ++x)
            if (columns[size_t(x)].first >= 0 && columns[size_t(x)].second >= 0) {
                if (insideEnd <= insideFirst)
                    insideFirst = x;
                insideEnd = x + 1;
            }
        // The memory of a run two ahead is asked for while this one is blended (see prefetchSpan).
        auto prefetchRun = [&](const Run& run) {
            const Sample& row = rows[size_t(run.y)];
            const int from = std::max(columns[size_t(run.left)].first, 0);
            const auto bytes = size_t(std::max(columns[size_t(run.end - 1)].second + 1 - from, 0)) * 4;
            for (int source : { row.first, row.second })
                if (source >= 0)
                    prefetchSpan(content.constScanLine(source) + from * 4, bytes, false);
            prefetchSpan(bits + run.y * targetStride + run.left * 4, size_t(run.end - run.left) * 4, true);
        };
        runInEvenParts(totals, [&](int first, int end) {
            for (int i = first; i < end; ++i) {
                if (i + 2 < end)
                    prefetchRun(runs[size_t(i + 2)]);
                const Run& run = runs[size_t(i)];
                const Sample& row = rows[size_t(run.y)];
                if (row.first < 0 && row.second < 0)
                    continue;
                const auto* top
                    = row.first < 0 ? nullptr : reinterpret_cast<const uint32_t*>(source + row.first * sourceStride);
                const auto* bottom
                    = row.second < 0 ? nullptr : reinterpret_cast<const uint32_t*>(source + row.second * sourceStride);
                auto* out = reinterpret_cast<uint32_t*>(bits + run.y * targetStride);
                int x = run.left;
#ifdef __SSE2__
                if (top && bottom) {
                    const int pairedFirst = std::clamp(insideFirst, run.left, run.end);
                    const int pairedEnd = std::clamp(insideEnd, pairedFirst, run.end);
                    for (; x < pairedFirst; ++x)
                        blendOne(out, x, top, bottom, columns[size_t(x)], row.weight, alpha);
#ifdef TARNLIGHT_RESAMPLE_AVX2
                    static const bool avx2 = __builtin_cpu_supports("avx2");
                    if (avx2)
                        x = blendQuads(
                            out, x, pairedEnd, top, bottom, columns.data(), columnWeights.data(), row.weight, alpha);
#endif
                    x = blendPairs(out, x, pairedEnd, top, bottom, columns.data(), row.weight, alpha);
                }
#endif
                for (; x < run.end; ++x)
                    blendOne(out, x, top, bottom, columns[size_t(x)], row.weight, alpha);
            }
        });
        return true;
    }

    void composite(QPainter& painter, const QRectF& area, const QImage& content, double opacity,
        const QRegion* coverage, const std::vector<MaskRun>* runs, const QTransform& turn) const
    {
        painter.save();
        painter.setWorldTransform(turn);
        // An image placed on whole pixels needs no smoothing, and without it Qt blends whole rows at once.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !turn.isIdentity());
        painter.setOpacity(painter.opacity() * opacity);
        if (runs && !turn.isIdentity() && compositeScaled(painter, area, content, *runs)) {
            // Done: a ripple growing its glow.
        } else if (coverage && !painter.hasClipping() && !turn.isIdentity() && turn.m12() == 0 && turn.m21() == 0) {
            // A scaled image is resampled once through a clip of the tiles; in parts it would be copied.
            painter.setClipRegion(logicalRegion(*coverage, area.topLeft()));
            painter.drawImage(area.topLeft(), content);
        } else if (coverage && !painter.hasClipping() && turn.isIdentity()) {
            // Beyond the mask's tiles the image is empty (or stale): only the tiles are drawn. A painter
            // already clipping (a rounded superlayer) draws it whole, as a region would complicate its clip.
            for (const QRect& r : *coverage) {
                const QRectF to(
                    area.left() + r.x() / dpr, area.top() + r.y() / dpr, r.width() / dpr, r.height() / dpr);
                if (!blendImageOnto(painter, to, content, r))
                    painter.drawImage(to, content, QRectF(r));
            }
        } else if (!turn.isIdentity()
            || !blendImageOnto(
                painter, QRectF(area.topLeft(), content.deviceIndependentSize()), content, content.rect())) {
            painter.drawImage(area.topLeft(), content);
        }
        painter.restore();
    }

    // Whether an animation moves only what is applied to the finished offscreen image: its opacity, or
    // its place on the device, which the image's key holds (a ripple that scales and fades its glow).
    static bool movesOnlyAsAWhole(const Animation& animation)
    {
        if (auto* group = dynamic_cast<const AnimationGroup*>(&animation))
            return std::all_of(group->animations().begin(), group->animations().end(),
                [](const auto& child) { return movesOnlyAsAWhole(*child); });
        KeyPath path = parseKeyPath(animation.keyPath());
        switch (path) {
        case KeyPath::Opacity:
        case KeyPath::Position:
        case KeyPath::PositionX:
        case KeyPath::PositionY:
        case KeyPath::AnchorPoint:
        case KeyPath::Transform:
            return true;
        default:
            return isTransformComponent(path);
        }
    }

    // A layer whose offscreen image follows from its models alone, though it may fade or move as a whole.
    static bool imageIsStill(const Layer& layer)
    {
        if (layer.drawsOutsideBounds())
            return false;
        for (const auto& [key, animation] : layer.animations())
            if (!movesOnlyAsAWhole(*animation))
                return false;
        if (layer.mask() && !isStill(*layer.mask()))
            return false;
        return std::all_of(
            layer.sublayers().begin(), layer.sublayers().end(), [](const LayerPtr& sub) { return isStill(*sub); });
    }

    // A subtree whose drawing follows from its models alone: nothing in it (masks included) animates or
    // draws by the clock. Its subtree revision then stands for everything that decides its pixels.
    static bool isStill(const Layer& layer)
    {
        if (layer.hasAnimations() || layer.drawsOutsideBounds())
            return false;
        if (layer.mask() && !isStill(*layer.mask()))
            return false;
        return std::all_of(
            layer.sublayers().begin(), layer.sublayers().end(), [](const LayerPtr& sub) { return isStill(*sub); });
    }

    QImage offscreen(const QRectF& area) const
    {
        QImage image(std::max(1, int(std::lround(area.width() * dpr))),
            std::max(1, int(std::lround(area.height() * dpr))), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        return image;
    }

    void drawBody(QPainter& painter, const Layer& layer, const LayerProperties& p, double parentTime,
        const QTransform& toDevice, QRectF clip)
    {
        double localTime = layer.localTimeFromParent(parentTime);
        painter.setTransform(toDevice);
        // Most layers (a part's image, a wrapper that only moves its sublayers) have neither a background
        // nor a clip: no outline and no saved state for them.
        if (p.backgroundColor.isVisible())
            painter.fillPath(roundedRect(p.bounds, p.cornerRadius), p.backgroundColor.toQColor());

        if (p.masksToBounds) {
            painter.save();
            painter.setClipPath(roundedRect(p.bounds, p.cornerRadius), Qt::IntersectClip);
            clip &= toDevice.mapRect(toQ(p.bounds.standardized()));
        }
        if (!p.contents.isNull())
            drawUpright(painter, contentsRect(p), p.contents);
        // A plain layer has no content of its own to draw.
        if (typeid(layer) != typeid(Layer)) {
            painter.save();
            layer.drawContent(painter, p, parentTime);
            painter.restore();
        }
        // Every sublayer hands the painter back as it found it, but for the transform, set again below.
        const auto& subs = layer.sublayers();
        for (size_t i = 0; i < subs.size(); ++i) {
            if (i + 1 < subs.size() && renderTogether(painter, *subs[i], *subs[i + 1], localTime, toDevice, clip)) {
                ++i;
                continue;
            }
            renderLayer(painter, *subs[i], localTime, toDevice, clip);
        }
        if (p.masksToBounds)
            painter.restore();

        if (p.borderWidth > 0 && p.borderColor.isVisible()) {
            painter.setTransform(toDevice);
            double half = p.borderWidth / 2;
            RectF inner = p.bounds.standardized().insetBy(half, half);
            QPen pen(p.borderColor.toQColor(), p.borderWidth);
            painter.strokePath(roundedRect(inner, std::max(0.0, p.cornerRadius - half)), pen);
        }
    }
};

} // namespace

QTransform Compositor::flipTransform(const RectF& rect, double scale, double devicePixelRatio)
{
    double s = scale / (devicePixelRatio > 0 ? devicePixelRatio : 1);
    return QTransform(s, 0, 0, -s, -rect.x * s, (rect.y + rect.height) * s);
}

void Compositor::render(QPainter& painter, const Layer& root, double parentTime, Mode mode, const QRectF& deviceClip)
{
    render(painter, root, parentTime, mode, deviceClip, {});
}

void Compositor::render(QPainter& painter, const Layer& root, double parentTime, Mode mode, const QRectF& deviceClip,
    const QRegion& leaveOut)
{
    if (!std::isfinite(parentTime))
        return;
    double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1;
    Renderer renderer { mode, dpr > 0 ? dpr : 1 };
    if (!leaveOut.isEmpty() && painter.device() && painter.device()->devType() == QInternal::Image) {
        renderer.leaveOutOn = static_cast<const QImage*>(painter.device());
        renderer.leaveOut.assign(leaveOut.begin(), leaveOut.end());
    }
    QTransform base = painter.worldTransform();
    painter.save();
    renderer.renderLayer(painter, root, parentTime, base, deviceClip);
    painter.restore();
}

namespace {

void renderInto(QImage& target, const Layer& root, const RectF& rect, double scale, double mediaTime,
    Compositor::Mode mode, const QRegion& leaveOut = {})
{
    if (target.isNull() || !std::isfinite(scale) || !(scale > 0) || !std::isfinite(rect.x) || !std::isfinite(rect.y)
        || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return;
    double dpr = target.devicePixelRatio();
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setWorldTransform(Compositor::flipTransform(rect, scale, dpr));
    double parentTime = root.superlayer() ? root.superlayer()->localTime(mediaTime) : mediaTime;
    Compositor::render(
        painter, root, parentTime, mode, QRectF(0, 0, target.width() / dpr, target.height() / dpr), leaveOut);
}

} // namespace

void Compositor::renderTo(QImage& target, const Layer& root, const RectF& rect, double scale, double mediaTime)
{
    renderInto(target, root, rect, scale, mediaTime, Mode::Presentation);
}

void Compositor::renderTo(QImage& target, const Layer& root, const RectF& rect, double scale, double mediaTime,
    const QRegion& leaveOut)
{
    renderInto(target, root, rect, scale, mediaTime, Mode::Presentation, leaveOut);
}

QRectF Compositor::contentsArea(const LayerProperties& properties)
{
    return contentsRect(properties);
}

QRect Compositor::inkBounds(const QImage& image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && row[first] == 0)
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (row[last] == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void Compositor::renderModelTo(QImage& target, const Layer& root, const RectF& rect, double scale)
{
    renderInto(target, root, rect, scale, 0, Mode::Model);
}

} // namespace layers
