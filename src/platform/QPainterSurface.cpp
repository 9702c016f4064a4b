#include "platform/QPainterSurface.h"

#include "platform/layers/GaussianBlur.h"
#include "platform/layers/RasterBlend.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QSet>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QTextLayout>
#include <QThreadPool>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <list>
#include <numbers>
#include <vector>

namespace {

// Qt's raster engine hands every blend of more than about a hundred spans (any antialiased fill a few dozen
// pixels tall) to the global thread pool, split into as many pieces as the pool has threads. Our fills are
// small and many, so waking a dozen workers for each costs several times the fill itself and makes frame
// times follow the machine's load. One worker keeps that hand-off cheap. Nothing of ours that blocks may
// run on the global pool (jobs wait on serial queues; the blur and the quota readers keep pools of their
// own): the main thread would wait behind it. The settings cats draw their frames there on purpose.
void limitRasterFillThreads()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
Q_COREAPP_STARTUP_FUNCTION(limitRasterFillThreads)

// Shadows larger than this many device pixels are left out rather than stall a frame.
constexpr qint64 largestShadowPixels = 4096LL * 4096LL;

void setStops(QGradient& g, const std::vector<GradientStop>& stops, bool reversed)
{
    QGradientStops qs;
    qs.reserve(int(stops.size()));
    for (const auto& s : stops) {
        double at = std::clamp(s.position, 0.0, 1.0);
        qs.append({ reversed ? 1.0 - at : at, s.color });
    }
    std::stable_sort(qs.begin(), qs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    g.setStops(qs);
}

Qt::PenCapStyle qtCap(LineCap cap)
{
    switch (cap) {
    case LineCap::round:
        return Qt::RoundCap;
    case LineCap::square:
        return Qt::SquareCap;
    case LineCap::butt:
        break;
    }
    return Qt::FlatCap;
}

// Replaces every pixel by the shadow colour, keeping the coverage of the alpha channel.
void colourize(QImage& image, const QColor& color)
{
    QRgb c = color.rgba();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int a = qAlpha(line[x]) * qAlpha(c) / 255;
            line[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
        }
    }
}

// Colours a blurred mask of a shape drawn opaque as colourize colours the blur of the shape drawn at
// shapeAlpha: each pixel the shadow colour at the mask's coverage × the shape's alpha × the shadow's alpha.
// For an opaque shape the pixels are colourize's own; for a translucent one they round once instead of
// twice, within a level of it.
std::array<QRgb, 256> tintColours(QRgb color, int shapeAlpha)
{
    std::array<QRgb, 256> colours;
    const int a = qAlpha(color) * std::clamp(shapeAlpha, 0, 255);
    for (int m = 0; m < 256; ++m)
        colours[m] = qPremultiply(qRgba(qRed(color), qGreen(color), qBlue(color), m * a / (255 * 255)));
    return colours;
}

void tint(const QImage& mask, QImage& out, QRgb color, int shapeAlpha)
{
    const std::array<QRgb, 256> colours = tintColours(color, shapeAlpha);
    if (out.size() != mask.size() || out.format() != QImage::Format_ARGB32_Premultiplied)
        out = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = colours[from[x]];
    }
}

// Per row, the longest run of pixels a shape drawn opaque covers in full, one pixel in from every side, so
// that the shape drawn again a fraction of a pixel away (its kept image) still covers them in full.
std::vector<std::pair<int, int>> fullyCovered(const QImage& layer)
{
    const int w = layer.width(), h = layer.height();
    std::vector<std::pair<int, int>> runs(size_t(h), { 0, 0 });
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        int best = 0, bestFirst = 0;
        for (int x = 0; x < w;) {
            if (qAlpha(line[x]) != 255) {
                ++x;
                continue;
            }
            int first = x;
            while (x < w && qAlpha(line[x]) == 255)
                ++x;
            if (x - first > best) {
                best = x - first;
                bestFirst = first;
            }
        }
        runs[size_t(y)] = { bestFirst, bestFirst + best };
    }
    std::vector<std::pair<int, int>> inner(size_t(h), { 0, 0 });
    for (int y = 1; y + 1 < h; ++y) {
        int first = std::max({ runs[size_t(y - 1)].first, runs[size_t(y)].first, runs[size_t(y + 1)].first }) + 1;
        int last = std::min({ runs[size_t(y - 1)].second, runs[size_t(y)].second, runs[size_t(y + 1)].second }) - 1;
        if (last > first)
            inner[size_t(y)] = { first, last };
    }
    return inner;
}

// Clears the pixels of a shadow image that land on the covered runs of its shape, the image being drawn
// `offset` device pixels from the shape's own layer.
void leaveOut(QImage& image, const std::vector<std::pair<int, int>>& covered, QPoint offset)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const int row = y + offset.y();
        if (row < 0 || row >= int(covered.size()))
            continue;
        const int first = std::clamp(covered[size_t(row)].first - offset.x(), 0, w);
        const int last = std::clamp(covered[size_t(row)].second - offset.x(), 0, w);
        if (last > first) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line + first, line + last, QRgb(0));
        }
    }
}

// The mask pixel under the centre of the pixel `at` of a mask scaled by `scale` about `centre`, where the
// mask's pixels run from `from` for `count`; −1 beyond the mask.
int scaledSource(int at, double centre, double scale, int from, int count)
{
    const int i = int(std::floor(centre + (at + 0.5 - centre) / scale - from));
    return i >= 0 && i < count ? i : -1;
}

// Whether scaling the mask that little leaves every pixel where it is (a shape a hair from settled). The
// source of a pixel moves away from it steadily, so its first and last pixels staying tells for all.
bool scalesToItself(const QImage& mask, QPoint origin, QPointF centre, double scale)
{
    if (scale == 1)
        return true;
    auto stays = [&](double c, int from, int count) {
        return scaledSource(from, c, scale, from, count) == 0
            && scaledSource(from + count - 1, c, scale, from, count) == count - 1;
    };
    return stays(centre.x(), origin.x(), mask.width()) && stays(centre.y(), origin.y(), mask.height());
}

// The smallest rectangle holding every pixel of the mask that is not transparent.
QRect inkedRect(const QImage& mask)
{
    int top = mask.height(), bottom = 0, left = mask.width(), right = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        int x = 0;
        while (x < mask.width() && line[x] == 0)
            ++x;
        if (x == mask.width())
            continue;
        int end = mask.width();
        while (line[end - 1] == 0)
            --end;
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, x);
        right = std::max(right, end);
    }
    return top < bottom ? QRect(left, top, right - left, bottom - top) : QRect();
}

// A large rectangle inside the covered runs: grown up and down from the longest run while its area grows.
QRect coveredRectangle(const std::vector<std::pair<int, int>>& covered)
{
    const int rows = int(covered.size());
    int seed = -1;
    for (int y = 0; y < rows; ++y)
        if (covered[size_t(y)].second > covered[size_t(y)].first
            && (seed < 0 || covered[size_t(y)].second - covered[size_t(y)].first
                    > covered[size_t(seed)].second - covered[size_t(seed)].first))
            seed = y;
    if (seed < 0)
        return {};
    QRect best(covered[size_t(seed)].first, seed, covered[size_t(seed)].second - covered[size_t(seed)].first, 1);
    int first = best.left(), last = best.right() + 1, top = seed, bottom = seed + 1;
    for (;;) {
        // Take whichever neighbouring row keeps more width.
        auto widthWith = [&](int y) {
            if (y < 0 || y >= rows)
                return -1;
            return std::min(last, covered[size_t(y)].second) - std::max(first, covered[size_t(y)].first);
        };
        const int up = widthWith(top - 1), down = widthWith(bottom);
        if (up <= 0 && down <= 0)
            break;
        const int y = up >= down ? --top : bottom++;
        first = std::max(first, covered[size_t(y)].first);
        last = std::min(last, covered[size_t(y)].second);
        if (qint64(last - first) * (bottom - top) > qint64(best.width()) * best.height())
            best = QRect(first, top, last - first, bottom - top);
    }
    return best;
}

// The parts of `inked` around `hole`: above, below, left and right of it.
std::vector<QRect> around(const QRect& inked, const QRect& hole)
{
    if (inked.isEmpty())
        return {}; // an empty source rectangle would draw the whole image
    const QRect h = hole.intersected(inked);
    if (h.isEmpty())
        return { inked };
    std::vector<QRect> pieces {
        QRect(QPoint(inked.left(), inked.top()), QPoint(inked.right(), h.top() - 1)),
        QRect(QPoint(inked.left(), h.bottom() + 1), QPoint(inked.right(), inked.bottom())),
        QRect(QPoint(inked.left(), h.top()), QPoint(h.left() - 1, h.bottom())),
        QRect(QPoint(h.right() + 1, h.top()), QPoint(inked.right(), h.bottom())),
    };
    std::erase_if(pieces, [](const QRect& r) { return r.isEmpty(); });
    return pieces;
}

// tint() of the mask scaled by `scale` about `centre` (device pixels, where the mask's first pixel lies at
// `origin`), each pixel from the nearest one of the mask: a blurred mask changes by a few levels per pixel
// at most, so nothing finer is seen. Returns where the first pixel of `out` lies.
QPoint tintScaled(const QImage& mask, QPoint origin, QPointF centre, double scale, QImage& out, QRgb color,
    int shapeAlpha)
{
    const std::array<QRgb, 256> colours = tintColours(color, shapeAlpha);
    const int left = int(std::floor(centre.x() + (origin.x() - centre.x()) * scale));
    const int top = int(std::floor(centre.y() + (origin.y() - centre.y()) * scale));
    const int right = int(std::ceil(centre.x() + (origin.x() + mask.width() - centre.x()) * scale));
    const int bottom = int(std::ceil(centre.y() + (origin.y() + mask.height() - centre.y()) * scale));
    const QSize size(std::max(right - left, 1), std::max(bottom - top, 1));
    if (out.size() != size || out.format() != QImage::Format_ARGB32_Premultiplied)
        out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    thread_local std::vector<int> columns;
    columns.resize(size_t(size.width()));
    // The columns that fall on the mask form one run; the rest stay transparent.
    int first = size.width(), last = 0;
    for (int x = 0; x < size.width(); ++x) {
        columns[size_t(x)] = scaledSource(left + x, centre.x(), scale, origin.x(), mask.width());
        if (columns[size_t(x)] >= 0) {
            first = std::min(first, x);
            last = x + 1;
        }
    }
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int row = scaledSource(top + y, centre.y(), scale, origin.y(), mask.height());
        if (row < 0 || first >= last) {
            std::fill(line, line + size.width(), colours[0]);
            continue;
        }
        const uchar* from = mask.constScanLine(row);
        std::fill(line, line + first, colours[0]);
        for (int x = first; x < last; ++x)
            line[x] = colours[from[columns[size_t(x)]]];
        std::fill(line + last, line + size.width(), colours[0]);
    }
    return { left, top };
}

// What a cached image was drawn from. Everything that decides its pixels is in here; its place on the
// device is not, beyond the fraction of a pixel it starts at, so the same plate or glow drawn at
// another place reuses it.
struct ImageKey {
    enum Kind { fillKind, strokeKind, imageKind, textKind, drawingKind };
    int kind = fillKind;
    int width = 0; // device pixels
    int height = 0;
    int fractionX = 0; // 64ths of a device pixel
    int fractionY = 0;
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0; // the device transform without its translation
    double sigma = 0;
    QRgb color = 0;
    double lineWidth = 0;
    int cap = 0;
    QList<qreal> dashes;
    double opacity = 0;
    qint64 image = 0;
    QSizeF size;
    QString text;
    QFont font;
    QPainterPath path; // relative to the shape's origin

    bool operator==(const ImageKey&) const = default;
};

// The images every surface of this process rendered once and reuses: blurred shadow masks and cached
// drawings, least recently used out first beyond a few megabytes. One per painting thread (the island paints on the
// main thread, skin thumbnails are rasterised on a worker), so no lock is needed.
class ImageCache {
public:
    struct Entry {
        ImageKey key;
        QImage image;
        // A shadow mask also keeps its last colouring: a shadow drawn again in the same colour is blitted
        // as it is, one whose colour moves (a fade) is coloured again from the mask without a new blur.
        QImage tinted;
        QRgb tint = 0;
        int shapeAlpha = -1;
        bool hollow = false; // the tinted image left out what the shape covers, seen from hollowOffset
        QPoint hollowOffset;
        // Per row of the mask, the columns [first, last) the shape itself covers in full, a pixel in from
        // its edges (empty where it covers none); only for solid fills.
        std::vector<std::pair<int, int>> covered;
        QRect inked; // the mask's pixels that are not transparent
        QRect hole; // in the tinted image, what it left out
    };

    Entry* find(const ImageKey& key)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
        if (it == m_entries.end())
            return nullptr;
        std::rotate(m_entries.begin(), it, it + 1);
        return &m_entries.front();
    }

    // nullptr when the image is too large to keep.
    Entry* insert(ImageKey key, const QImage& image)
    {
        if (image.sizeInBytes() > QPainterSurface::imageCacheBudget / 4)
            return nullptr; // one image would push out everything else
        m_entries.insert(m_entries.begin(), Entry { std::move(key), image, {}, 0, -1, false, {}, {}, {}, {} });
        m_bytes += image.sizeInBytes();
        trim();
        return &m_entries.front();
    }

    // The front entry's coloured image was made or replaced.
    void retinted(qsizetype bytesBefore)
    {
        m_bytes += m_entries.front().tinted.sizeInBytes() - bytesBefore;
        trim();
    }

    qsizetype bytes() const { return m_bytes; }
    void clear()
    {
        m_entries.clear();
        m_bytes = 0;
    }

private:
    void trim()
    {
        while (m_bytes > QPainterSurface::imageCacheBudget && m_entries.size() > 1) {
            m_bytes -= m_entries.back().image.sizeInBytes() + m_entries.back().tinted.sizeInBytes();
            m_entries.pop_back();
        }
    }

    std::vector<Entry> m_entries;
    qsizetype m_bytes = 0;
};

ImageCache& imageCache()
{
    thread_local ImageCache cache;
    return cache;
}

// The image a growing shape's shadow is coloured into each frame, kept for the next one.
QImage& scaledShadow()
{
    thread_local QImage image;
    return image;
}

// Whether every pixel of `pixels` lies inside each of the clip paths (in device pixels), with a pixel to
// spare for the rasterizer's flattening of their curves: there the clip covers in full and changes
// nothing. Null: a clip that is not known.
bool clipCovers(const std::vector<QPainterPath>* clip, const QRect& pixels)
{
    if (!clip)
        return false;
    const QRectF spared = QRectF(pixels).adjusted(-1, -1, 1, 1);
    return std::all_of(clip->begin(), clip->end(), [&](const QPainterPath& path) { return path.contains(spared); });
}

// Draws an image pixel for pixel at a device position. With no scale left in the transform, even on a
// 2× device, and no smoothing asked for, Qt blends whole rows at once instead of resampling span by
// span (which it also spreads over threads, costing more than the blend). At full opacity onto an
// image our own blend lays the same pixels, skipping what is empty, and several threads share a large
// one; where the painter clips, only inside the surface's known clip (`clip`), which there changes
// nothing.
// With pieces, only those parts of the image are drawn.
void blitDevicePixels(QPainter& painter, QPointF devicePosition, const QImage& image, double opacity = 1,
    const std::vector<QRect>* pieces = nullptr, const std::vector<QPainterPath>* clip = nullptr)
{
    double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The same pixels seen at one pixel a point: a new pixel ratio on a shared image would copy it.
    const QImage pixels = image.devicePixelRatio() == 1
        ? image
        : QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    // Set and put back by hand: a saved painter state costs as much as blitting a small image.
    const QTransform transform = painter.worldTransform();
    const double opacityBefore = painter.opacity();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    if (opacity != 1)
        painter.setOpacity(opacityBefore * opacity);
    // The kept image itself goes to our blend: its key finds the runs found in it before.
    auto lay = [&](QPointF at, const QRect& source) {
        if (painter.opacity() == 1) {
            const bool unclip = painter.hasClipping() && clipCovers(clip, QRect(at.toPoint(), source.size()));
            if (unclip)
                painter.setClipping(false);
            const bool laid = layers::blendImageOnto(painter, QRectF(at, QSizeF(source.size())), image, source);
            if (unclip)
                painter.setClipping(true);
            if (laid)
                return;
        }
        painter.drawImage(at, pixels, QRectF(source));
    };
    if (pieces)
        for (const QRect& piece : *pieces)
            lay(devicePosition + QPointF(piece.topLeft()), piece);
    else
        lay(devicePosition, pixels.rect());
    painter.setWorldTransform(transform);
    if (opacity != 1)
        painter.setOpacity(opacityBefore);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// A wide shadow is blurred at a reduced size and scaled back, as the layer engine does for its soft
// effects: at those radii the result cannot be told apart, and the cost falls with the square of the
// factor. Narrow ones are blurred as they are.
QImage softBlurred(const QImage& image, double sigma)
{
    if (sigma < 6)
        return layers::gaussianBlurred(image, sigma, layers::BlurEdges::Transparent);
    const int factor = std::min(4, int(sigma / 3));
    const int w = image.width(), h = image.height();
    QImage small = image.scaled(
        (w + factor - 1) / factor, (h + factor - 1) / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = layers::gaussianBlurred(small, sigma / factor, layers::BlurEdges::Transparent);
    QImage result = small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

// The font asked for, as a device of one resolution needs it so its point size stays a view point, and
// its descent. Kept for the process: loading a font's engine costs more than drawing a line with it.
struct DeviceFont {
    QFont font;
    int dpi = 0;
    QFont deviceFont;
    double descent = 0;
};

// The few fonts the island draws with; a deque keeps them in place. One list per painting thread.
std::deque<DeviceFont>& deviceFonts()
{
    thread_local std::deque<DeviceFont> fonts;
    return fonts;
}

const DeviceFont& deviceFont(const QFont& font, const QPaintDevice* device)
{
    std::deque<DeviceFont>& fonts = deviceFonts();
    int dpi = device ? device->logicalDpiY() : 72;
    for (const auto& f : fonts)
        if (f.dpi == dpi && f.font == font)
            return f;
    if (fonts.size() >= 64)
        fonts.clear();
    // Qt converts points with the device's logical dpi, so undo that.
    QFont adjusted = font;
    if (dpi > 0 && dpi != 72)
        adjusted.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    double descent = QFontMetricsF(adjusted, device).descent();
    return fonts.emplace_back(DeviceFont { font, dpi, adjusted, descent });
}

int sixtyFourths(double v)
{
    return int(std::lround(v * 64));
}

// What decides the pixels of one solid fill, stroke or line of text, apart from the whole device pixel it
// starts at: the same call made again, here or moved by whole pixels, draws the same image.
struct RetainedKey {
    enum Kind : quint8 { fillKind, strokeKind, textKind };
    Kind kind = fillKind;
    QRgb color = 0;
    int fractionX = 0; // where the shape starts inside its first device pixel, in 64ths
    int fractionY = 0;
    double m11 = 0, m22 = 0; // the device scale
    QList<qint32> shape; // element types and coordinates from the shape's origin, in 256ths of a device pixel
    double lineWidth = 0;
    int cap = 0;
    QList<qreal> dashes;
    QString text;
    QFont font;
    int dpi = 0;

    bool operator==(const RetainedKey&) const = default;
    friend size_t qHash(const RetainedKey& k, size_t seed = 0)
    {
        return qHashMulti(seed, int(k.kind), k.color, k.fractionX, k.fractionY, k.m11, k.m22,
            qHashRange(k.shape.begin(), k.shape.end()), k.lineWidth, k.cap, k.text, k.dpi);
    }
};

// Solid drawings that were drawn at least twice, rendered once into an image of their own and blitted
// after that: a raster fill or a glyph blend costs several times the blit of the same pixels. A drawing
// seen only once (anything that changes every frame) is drawn directly and not kept. Least recently
// drawn out first beyond QPainterSurface::retainedBudget bytes. One per painting thread, like the image cache.
class RetainedImages {
public:
    // The image for the key, or nullptr when it is not kept (yet); a key seen for the first time is
    // remembered so the next sighting keeps it.
    const QImage* find(const RetainedKey& key, bool& keepNext)
    {
        keepNext = false;
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_entries.splice(m_entries.begin(), m_entries, it.value());
            return &m_entries.front().second;
        }
        size_t h = qHash(key);
        if (m_seen.contains(h)) {
            keepNext = true;
            return nullptr;
        }
        if (m_seen.size() >= 8192)
            m_seen.clear();
        m_seen.insert(h);
        return nullptr;
    }

    const QImage& insert(const RetainedKey& key, QImage image)
    {
        m_bytes += image.sizeInBytes();
        m_entries.emplace_front(key, std::move(image));
        m_index.insert(key, m_entries.begin());
        while (m_bytes > QPainterSurface::retainedBudget && m_entries.size() > 1) {
            m_bytes -= m_entries.back().second.sizeInBytes();
            m_index.remove(m_entries.back().first);
            m_entries.pop_back();
        }
        return m_entries.front().second;
    }

    qsizetype bytes() const { return m_bytes; }
    int count() const { return int(m_entries.size()); }
    void clear()
    {
        m_index.clear();
        m_entries.clear();
        m_seen.clear();
        m_bytes = 0;
    }

private:
    using Entries = std::list<std::pair<RetainedKey, QImage>>;
    Entries m_entries; // most recently drawn first
    QHash<RetainedKey, Entries::iterator> m_index;
    QSet<size_t> m_seen;
    qsizetype m_bytes = 0;
};

RetainedImages& retainedImages()
{
    thread_local RetainedImages cache;
    return cache;
}

// Element types and coordinates of the path from origin, in 256ths of a device pixel: a path moved by
// whole pixels keeps its key while rounding noise of the move does not split it.
QList<qint32> quantizedShape(const QPainterPath& path, QPointF origin, double sx, double sy)
{
    QList<qint32> out;
    out.reserve(path.elementCount() * 3);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        out << qint32(e.type) << qint32(std::lround((e.x - origin.x()) * sx * 256))
            << qint32(std::lround((e.y - origin.y()) * sy * 256));
    }
    out << qint32(path.fillRule());
    return out;
}

// Draws a solid drawing through the retained images when the painter allows it: upright, blending over,
// on a scale small enough to keep. `fill` completes the key with the shape; `draw` paints in view
// coordinates on the painter it is given. False when the caller should simply draw.
template <typename Draw>
bool drawRetained(QPainter& painter, RetainedKey& key, const QRectF& viewBounds, const Draw& draw)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || !viewBounds.isValid())
        return false;
    const QRectF device = toDevice.mapRect(viewBounds);
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || !std::isfinite(device.width())
        || !std::isfinite(device.height()))
        return false;
    // A pixel of room for antialiasing on every side.
    const QRect pixels = device.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 > QPainterSurface::retainedBudget / 16)
        return false;
    const QPointF at = device.topLeft() - QPointF(pixels.topLeft());
    key.fractionX = sixtyFourths(at.x());
    key.fractionY = sixtyFourths(at.y());
    key.m11 = toDevice.m11();
    key.m22 = toDevice.m22();
    bool keepNext = false;
    if (const QImage* image = retainedImages().find(key, keepNext)) {
        blitDevicePixels(painter, pixels.topLeft(), *image);
        return true;
    }
    if (!keepNext)
        return false;
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        ip.setRenderHints(painter.renderHints());
        // Drawn for the spot the key names, which is where this call falls to a 64th of a pixel.
        const QPointF snap(key.fractionX / 64.0 - at.x(), key.fractionY / 64.0 - at.y());
        ip.setWorldTransform(toDevice * QTransform::fromTranslate(snap.x() - pixels.x(), snap.y() - pixels.y()));
        draw(ip);
    }
    blitDevicePixels(painter, pixels.topLeft(), retainedImages().insert(key, std::move(image)));
    return true;
}

// Pictures drawn resampled (a lifted widget's picture at the lift's scale), kept as they came out for
// their scale and their offset within a device pixel and copied after: a drag moves the picture by whole
// points, which keeps both, so it is resampled once a lift instead of every frame. The copy lands on whole
// device pixels where the resampling would have put the same values; the offset is told apart to a
// 4096th of a pixel (rounding noise of a move), finer than the resampling's own weights (a 256th).
struct ResampledKey {
    qint64 image = 0;
    double m11 = 0, m22 = 0;
    long fractionX = 0, fractionY = 0;
    double width = 0, height = 0;
    bool smooth = false;
    bool operator==(const ResampledKey&) const = default;
};

struct ResampledImages {
    static constexpr int kept = 4;
    std::vector<std::pair<ResampledKey, QImage>> images; // most recent first
    std::vector<ResampledKey> seen; // keys drawn once: kept the second time, so animation never fills it

    const QImage* find(const ResampledKey& key)
    {
        for (size_t i = 0; i < images.size(); ++i)
            if (images[i].first == key) {
                std::rotate(images.begin(), images.begin() + std::ptrdiff_t(i), images.begin() + std::ptrdiff_t(i) + 1);
                return &images.front().second;
            }
        return nullptr;
    }
    bool seenBefore(const ResampledKey& key)
    {
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return true;
        seen.insert(seen.begin(), key);
        if (seen.size() > 2 * kept)
            seen.pop_back();
        return false;
    }
    const QImage& insert(const ResampledKey& key, QImage image)
    {
        images.insert(images.begin(), { key, std::move(image) });
        if (images.size() > kept)
            images.pop_back();
        return images.front().second;
    }
    void clear()
    {
        images.clear();
        seen.clear();
    }
};

ResampledImages& resampledImages()
{
    static thread_local ResampledImages images;
    return images;
}

// Draws `image` into `size` at the painter's origin as a copy of whole rows when it lands pixel for
// pixel on whole device pixels (a widget's picture at rest): Qt would otherwise fetch it span by span
// and hand the spans to its thread pool, to the same pixels. False when the caller should simply draw.
bool drawOneToOne(
    QPainter& painter, const QImage& image, QSizeF size, double alpha, const std::vector<QPainterPath>* clip)
{
    const QTransform toDevice = painter.deviceTransform();
    if (image.format() != QImage::Format_ARGB32_Premultiplied || toDevice.type() > QTransform::TxScale
        || !(toDevice.m11() > 0) || !(toDevice.m22() > 0) || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QRectF device = toDevice.mapRect(QRectF(QPointF(0, 0), size));
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
    if (!whole(device.x()) || !whole(device.y()) || std::abs(device.width() - image.width()) >= 1e-9
        || std::abs(device.height() - image.height()) >= 1e-9)
        return false;
    blitDevicePixels(painter, QPointF(std::round(device.x()), std::round(device.y())), image, alpha, nullptr, clip);
    return true;
}

// Draws `image` into `size` at the painter's origin through the kept resampled pictures when the painter
// is upright and blends over, and the image is scaled. False when the caller should simply draw.
bool drawResampled(
    QPainter& painter, const QImage& image, QSizeF size, double alpha, const std::vector<QPainterPath>* clip)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QRectF device = toDevice.mapRect(QRectF(QPointF(0, 0), size));
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || !std::isfinite(device.width())
        || !std::isfinite(device.height()))
        return false;
    // Drawn one to one it is a plain copy already.
    if (std::abs(device.width() - image.width()) < 1e-9 && std::abs(device.height() - image.height()) < 1e-9)
        return false;
    const QRect pixels = device.toAlignedRect();
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 > QPainterSurface::retainedBudget / 16)
        return false;
    const QPointF at = device.topLeft() - QPointF(pixels.topLeft());
    const ResampledKey key { image.cacheKey(), toDevice.m11(), toDevice.m22(), std::lround(at.x() * 4096),
        std::lround(at.y() * 4096), size.width(),
        size.height(), painter.testRenderHint(QPainter::SmoothPixmapTransform) };
    ResampledImages& kept = resampledImages();
    if (const QImage* picture = kept.find(key)) {
        blitDevicePixels(painter, pixels.topLeft(), *picture, alpha, nullptr, clip);
        return true;
    }
    if (!kept.seenBefore(key))
        return false;
    QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return false;
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(painter.renderHints());
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        p.drawImage(QRectF(QPointF(0, 0), size), image);
    }
    blitDevicePixels(painter, pixels.topLeft(), kept.insert(key, std::move(picture)), alpha, nullptr, clip);
    return true;
}

// A line of text after shaping: its glyphs with their fonts and positions, drawn again without laying
// the text out each frame (most of what a line of text cost).
struct ShapedText {
    QList<QGlyphRun> runs;
    double baseline = 0; // where the runs' positions put the baseline
    double width = 0;
    QRectF ink; // every glyph's ink, in the runs' coordinates (y down)
};

// Texts a line break or another control character would lay out differently from a single painter
// line; they are drawn the plain way and not kept.
bool shapesAsOneLine(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
}

// The shaped lines of every surface of this process, least recently drawn out first beyond
// QPainterSurface::shapedTextCacheSize. A line depends on its text, its font and the device's
// resolution only; its colour and place are given when it is drawn. One per painting thread, like the image cache.
class ShapedTextCache {
public:
    const ShapedText& find(const QString& text, const DeviceFont& font, const QPaintDevice* device)
    {
        Key key { text, font.font, font.dpi };
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_entries.splice(m_entries.begin(), m_entries, it.value());
            return m_entries.front().second;
        }
        m_entries.emplace_front(key, shape(text, font.deviceFont, device));
        m_index.insert(key, m_entries.begin());
        while (int(m_entries.size()) > QPainterSurface::shapedTextCacheSize) {
            m_index.remove(m_entries.back().first);
            m_entries.pop_back();
        }
        return m_entries.front().second;
    }

    int size() const { return int(m_entries.size()); }
    void clear()
    {
        m_index.clear();
        m_entries.clear();
    }

private:
    struct Key {
        QString text;
        QFont font;
        int dpi = 0;

        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.dpi); }
    };

    static ShapedText shape(const QString& text, const QFont& deviceFont, const QPaintDevice* device)
    {
        // The same layout a painter gives one line of text: left to right, unwrapped.
        QTextLayout layout(text, deviceFont, device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        ShapedText shaped;
        if (line.isValid()) {
            shaped.runs = line.glyphRuns();
            shaped.baseline = line.y() + line.ascent();
            shaped.width = line.naturalTextWidth();
            for (const QGlyphRun& run : shaped.runs)
                shaped.ink |= run.boundingRect();
            shaped.ink.adjust(-1, -1, 1, 1); // antialiasing and rounding to the pixel grid
        }
        return shaped;
    }

    std::list<std::pair<Key, ShapedText>> m_entries; // most recently drawn first
    QHash<Key, std::list<std::pair<Key, ShapedText>>::iterator> m_index;
};

ShapedTextCache& shapedTextCache()
{
    thread_local ShapedTextCache cache;
    return cache;
}

void setLinearPart(ImageKey& key, const QTransform& t)
{
    key.m11 = t.m11();
    key.m12 = t.m12();
    key.m21 = t.m21();
    key.m22 = t.m22();
}

}

// What the shadow of one drawing call is made of, for the shadow cache; its origin is a view point the
// shape's own coordinates are taken from.
// Its mask is the shape drawn opaque, so every alpha of the shape and of the shadow colour shares it;
// alpha is the shape's own, applied with the shadow's colour.
struct QPainterSurface::ShadowShape {
    ImageKey key;
    QPointF origin;
    int alpha = 255;
};

// A shape that is a settled one scaled about a view point.
struct QPainterSurface::Growth {
    double scale = 1;
    QPointF centre;
};

qsizetype QPainterSurface::imageCacheBytes()
{
    return imageCache().bytes();
}

void QPainterSurface::clearImageCache()
{
    imageCache().clear();
    scaledShadow() = QImage();
    retainedImages().clear();
    resampledImages().clear();
}

qsizetype QPainterSurface::retainedBytes()
{
    return retainedImages().bytes();
}

int QPainterSurface::retainedCount()
{
    return retainedImages().count();
}

void QPainterSurface::clearRetained()
{
    retainedImages().clear();
}

int QPainterSurface::shapedTextCount()
{
    return shapedTextCache().size();
}

void QPainterSurface::clearShapedTextCache()
{
    shapedTextCache().clear();
}

void QPainterSurface::releaseThreadCaches()
{
    imageCache().clear();
    scaledShadow() = QImage();
    retainedImages().clear();
    resampledImages().clear();
    shapedTextCache().clear();
    deviceFonts().clear();
}

QPainterSurface::QPainterSurface(QPainter& painter, double viewHeight)
    : m_painter(painter)
    , m_shadows { std::nullopt }
    , m_clips(1)
    , m_clippedBefore(painter.hasClipping())
{
    m_painter.save();
    m_painter.translate(0, viewHeight);
    m_painter.scale(1, -1);
    m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

QPainterSurface::~QPainterSurface()
{
    while (m_shadows.size() > 1)
        restore();
    m_painter.restore();
}

void QPainterSurface::save()
{
    m_painter.save();
    m_shadows.push_back(m_shadows.back());
    m_clips.push_back(m_clips.back());
}

void QPainterSurface::restore()
{
    if (m_shadows.size() <= 1)
        return; // unbalanced: the state the surface started with stays
    m_painter.restore();
    m_shadows.pop_back();
    m_clips.pop_back();
}

void QPainterSurface::clip(const QPainterPath& path)
{
    m_painter.setClipPath(path, Qt::IntersectClip);
    m_clips.back().push_back(m_painter.deviceTransform().map(path));
}

const std::vector<QPainterPath>* QPainterSurface::knownClip() const
{
    return m_clippedBefore ? nullptr : &m_clips.back();
}

void QPainterSurface::setShadow(std::optional<Shadow> shadow)
{
    m_shadows.back() = shadow;
}

bool QPainterSurface::hasShadow() const
{
    const auto& shadow = m_shadows.back();
    return shadow && shadow->color.alpha() > 0;
}

template <typename Bounds, typename Draw>
void QPainterSurface::castShadow(const ShadowShape* shape, Bounds viewBounds, Draw draw, const Growth* growth)
{
    const auto& shadow = m_shadows.back();
    if (!shadow || shadow->color.alpha() <= 0 || (shape && shape->alpha <= 0))
        return;
    double dpr = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0;
    double sigma = std::max(shadow->blur, 0.0) / 2 * dpr;
    int margin = int(std::ceil(3 * sigma)) + 2;
    QTransform toDevice = m_painter.deviceTransform();
    QRect bounds = toDevice.mapRect(viewBounds()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (bounds.isEmpty() || qint64(bounds.width()) * bounds.height() > largestShadowPixels)
        return;
    const QTransform place = toDevice * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    std::vector<std::pair<int, int>> covered;
    auto blurredLayer = [&] {
        QImage layer(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHints(m_painter.renderHints());
            lp.setTransform(place);
            draw(lp);
        }
        if (shape && shape->key.kind == ImageKey::fillKind)
            covered = fullyCovered(layer);
        // Outside the layer everything is transparent: it has a margin of 3σ around the shape.
        if (sigma >= 0.1)
            layer = softBlurred(layer, sigma);
        return layer;
    };
    // The offset lives in the view's unscaled y-up space: positive y moves the shadow up on screen.
    const QPointF offset(shadow->offset.x * dpr, -shadow->offset.y * dpr);
    if (!shape) {
        QImage layer = blurredLayer();
        colourize(layer, shadow->color);
        blitDevicePixels(m_painter, bounds.topLeft() + offset, layer);
        return;
    }

    ImageKey key = shape->key;
    key.width = bounds.width();
    key.height = bounds.height();
    QPointF at = place.map(shape->origin);
    key.fractionX = sixtyFourths(at.x());
    key.fractionY = sixtyFourths(at.y());
    setLinearPart(key, toDevice);
    key.sigma = sigma;
    const QRgb color = shadow->color.rgba();
    ImageCache::Entry* entry = imageCache().find(key);
    QImage uncached;
    if (!entry) {
        uncached = blurredLayer().convertToFormat(QImage::Format_Alpha8);
        entry = imageCache().insert(std::move(key), uncached);
        if (entry) {
            uncached = {};
            entry->covered = std::move(covered);
            entry->inked = inkedRect(entry->image);
        }
    }
    const QImage& mask = entry ? entry->image : uncached;
    const QPointF growthCentre = growth ? toDevice.map(growth->centre) : QPointF();
    if (growth && !scalesToItself(mask, bounds.topLeft(), growthCentre, growth->scale)) {
        // The settled shape's shadow, scaled with the shape about the same point; the offset stays as it is.
        QImage& scaled = scaledShadow();
        const QPoint at = tintScaled(mask, bounds.topLeft(), growthCentre, growth->scale, scaled, color, shape->alpha);
        blitDevicePixels(m_painter, at + offset, scaled);
        return;
    }
    // An opaque fill drawn right after its shadow replaces every pixel it covers in full, so the shadow
    // leaves those out: blending them would cost more than the rest of the shadow. Not for a shape other
    // than the one filled (growing), under a clip (its soft edge blends both), another opacity or blend,
    // or an offset of part of a pixel.
    const bool hollow = entry && !entry->covered.empty() && shape->alpha == 255 && (!growth || growth->scale == 1)
        && !m_painter.hasClipping()
        && m_painter.opacity() == 1 && m_painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && offset.x() == std::round(offset.x()) && offset.y() == std::round(offset.y());
    QImage tinted;
    if (!entry) {
        tint(mask, tinted, color, shape->alpha); // too large to keep: coloured for this once
    } else {
        if (entry->tinted.isNull() || entry->tint != color || entry->shapeAlpha != shape->alpha
            || entry->hollow != hollow || (hollow && entry->hollowOffset != offset.toPoint())) {
            const qsizetype before = entry->tinted.sizeInBytes();
            tint(entry->image, entry->tinted, color, shape->alpha);
            entry->hole = {};
            if (hollow) {
                leaveOut(entry->tinted, entry->covered, offset.toPoint());
                entry->hole = coveredRectangle(entry->covered).translated(-offset.toPoint());
            }
            entry->tint = color;
            entry->shapeAlpha = shape->alpha;
            entry->hollow = hollow;
            entry->hollowOffset = offset.toPoint();
            imageCache().retinted(before);
        }
        tinted = entry->tinted;
    }
    // Transparent pixels change nothing: only the inked part is drawn, and around what was left out.
    if (entry && offset.x() == std::round(offset.x()) && offset.y() == std::round(offset.y())) {
        const std::vector<QRect> pieces = around(entry->inked, entry->hole);
        blitDevicePixels(m_painter, bounds.topLeft() + offset, tinted, 1, &pieces);
        return;
    }
    blitDevicePixels(m_painter, bounds.topLeft() + offset, tinted);
}

void QPainterSurface::drawCached(const QString& key, const RectF& rect, double margin, double opacity,
    const std::function<void(Surface&, double opacity)>& draw)
{
    const auto& shadow = m_shadows.back();
    const QTransform toDevice = m_painter.deviceTransform();
    // Only upright drawings are kept; anything turned, or shadowed, is simply drawn.
    if ((shadow && shadow->color.alpha() > 0) || toDevice.m12() != 0 || toDevice.m21() != 0) {
        draw(*this, opacity);
        return;
    }
    if (!(opacity > 0))
        return;
    RectF grown = rect.standardized().insetBy(-margin, -margin);
    QRect pixels = toDevice.mapRect(QRectF(grown.x, grown.y, grown.width, grown.height)).toAlignedRect();
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 > imageCacheBudget / 4) {
        draw(*this, opacity);
        return;
    }
    ImageKey k;
    k.kind = ImageKey::drawingKind;
    k.text = key;
    k.width = pixels.width();
    k.height = pixels.height();
    setLinearPart(k, toDevice);
    // Where the rectangle starts inside its first pixel, to a 64th: the image is drawn for that spot.
    QPointF at = toDevice.map(QPointF(rect.x, rect.y)) - QPointF(pixels.topLeft());
    k.fractionX = sixtyFourths(at.x());
    k.fractionY = sixtyFourths(at.y());
    QImage image;
    if (const ImageCache::Entry* cached = imageCache().find(k)) {
        image = cached->image;
    } else {
        image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The same device pixel ratio as the target, so shadows and fonts inside come out the same.
        double dpr = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0;
        image.setDevicePixelRatio(dpr);
        {
            QPainter ip(&image);
            QPointF snap(k.fractionX / 64.0 - at.x(), k.fractionY / 64.0 - at.y());
            // The inner surface adds its own flip; this one cancels it, leaving the placement.
            ip.setWorldTransform(QTransform(1, 0, 0, -1, 0, 0) * toDevice
                * QTransform::fromTranslate(snap.x() - pixels.x(), snap.y() - pixels.y())
                * QTransform::fromScale(1 / dpr, 1 / dpr));
            QPainterSurface inner(ip, 0);
            draw(inner, 1);
        }
        image.setDevicePixelRatio(1);
        imageCache().insert(std::move(k), image);
    }
    blitDevicePixels(m_painter, pixels.topLeft(), image, std::min(opacity, 1.0), nullptr, knownClip());
}

void QPainterSurface::castFillShadow(const QPainterPath& path, const QColor& color, const Growth* growth)
{
    if (!hasShadow() || color.alpha() == 0 || path.isEmpty())
        return;
    const QColor opaque = QColor::fromRgb(color.rgb());
    ShadowShape shape { {}, path.boundingRect().topLeft(), color.alpha() };
    shape.key.kind = ImageKey::fillKind;
    shape.key.path = path.translated(-shape.origin);
    castShadow(
        &shape, [&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, opaque); }, growth);
}

void QPainterSurface::fillPath(const QPainterPath& path, const QColor& color)
{
    castFillShadow(path, color, nullptr);
    fillWithoutShadow(path, color);
}

void QPainterSurface::fillGrowingPath(
    const QPainterPath& path, const QColor& color, const QPainterPath& settled, double scale, PointF centre)
{
    if (std::isfinite(scale) && scale > 0) {
        const Growth growth { scale, QPointF(centre.x, centre.y) };
        castFillShadow(settled, color, &growth);
    } else {
        castFillShadow(path, color, nullptr);
    }
    fillWithoutShadow(path, color);
}

void QPainterSurface::fillWithoutShadow(const QPainterPath& path, const QColor& color)
{
    if (color.alpha() == 0 || path.isEmpty())
        return;
    auto draw = [&](QPainter& p) { p.fillPath(path, color); };
    const QRectF box = path.controlPointRect();
    const QTransform& t = m_painter.deviceTransform();
    RetainedKey key;
    key.kind = RetainedKey::fillKind;
    key.color = color.rgba();
    key.shape = quantizedShape(path, box.topLeft(), t.m11(), t.m22());
    if (!drawRetained(m_painter, key, box, draw))
        draw(m_painter);
}

void QPainterSurface::fillPath(const QPainterPath& path, const LinearGradient& gradient)
{
    QLinearGradient g(QPointF(gradient.start.x, gradient.start.y), QPointF(gradient.end.x, gradient.end.y));
    setStops(g, gradient.stops, false);
    auto draw = [&](QPainter& p) { p.fillPath(path, g); };
    castShadow(nullptr, [&] { return path.boundingRect(); }, draw);
    draw(m_painter);
}

void QPainterSurface::fillPath(const QPainterPath& path, const ConicGradient& gradient)
{
    // Under the flip Qt's conical gradient turns clockwise on screen; starting at the mirrored angle
    // with the stops reversed makes it turn with the view's angles again.
    double startDegrees = gradient.startAngle * 180.0 / std::numbers::pi;
    QConicalGradient g(QPointF(gradient.center.x, gradient.center.y), -startDegrees);
    setStops(g, gradient.stops, true);
    auto draw = [&](QPainter& p) { p.fillPath(path, g); };
    castShadow(nullptr, [&] { return path.boundingRect(); }, draw);
    draw(m_painter);
}

void QPainterSurface::fillPath(const QPainterPath& path, const RadialGradient& gradient)
{
    // Qt's extended form is the two-circle gradient itself, whatever the circles' centres (the promo
    // film's vignette starts off the centre of its end circle), but it pads where no circle passes.
    QRadialGradient g(QPointF(gradient.endCenter.x, gradient.endCenter.y), std::max(gradient.endRadius, 0.0),
        QPointF(gradient.startCenter.x, gradient.startCenter.y), std::max(gradient.startRadius, 0.0));
    setStops(g, gradient.stops, false);
    // Without extension nothing lies beyond the end circle: clip the fill to it. Nor before the start:
    // a start circle inside the end circle is left out (Qt would fill it with the first colour).
    QPainterPath circle;
    double r = std::max(gradient.endRadius, 0.0);
    circle.addEllipse(QPointF(gradient.endCenter.x, gradient.endCenter.y), r, r);
    QPainterPath area = path.intersected(circle);
    const double r0 = std::max(gradient.startRadius, 0.0);
    const double apart
        = std::hypot(gradient.endCenter.x - gradient.startCenter.x, gradient.endCenter.y - gradient.startCenter.y);
    if (r0 > 0 && apart + r0 <= r) {
        QPainterPath start;
        start.addEllipse(QPointF(gradient.startCenter.x, gradient.startCenter.y), r0, r0);
        area = area.subtracted(start);
    }
    auto draw = [&](QPainter& p) { p.fillPath(area, g); };
    castShadow(nullptr, [&] { return area.boundingRect(); }, draw);
    draw(m_painter);
}

void QPainterSurface::strokePath(const QPainterPath& path, const Stroke& stroke)
{
    QPen pen(stroke.color, stroke.width, Qt::SolidLine, qtCap(stroke.cap), Qt::MiterJoin);
    QList<qreal> dashes;
    if (!stroke.dashes.empty() && stroke.width > 0) {
        // Qt counts dashes in pen widths; the surface's are in points. An odd list repeats once, so on
        // and off keep alternating.
        for (int pass = 0; pass < (stroke.dashes.size() % 2 ? 2 : 1); ++pass)
            for (double length : stroke.dashes)
                dashes << std::max(length, 0.0) / stroke.width;
        pen.setDashPattern(dashes);
    }
    double grow = stroke.width;
    if (stroke.color.alpha() == 0 || path.isEmpty())
        return;
    if (hasShadow()) {
        QPen mask = pen;
        mask.setColor(QColor::fromRgb(stroke.color.rgb()));
        ShadowShape shape { {}, path.boundingRect().adjusted(-grow, -grow, grow, grow).topLeft(), stroke.color.alpha() };
        shape.key.kind = ImageKey::strokeKind;
        shape.key.lineWidth = stroke.width;
        shape.key.cap = int(stroke.cap);
        shape.key.dashes = dashes;
        shape.key.path = path.translated(-shape.origin);
        castShadow(
            &shape, [&] { return path.boundingRect().adjusted(-grow, -grow, grow, grow); },
            [&](QPainter& p) { p.strokePath(path, mask); });
    }
    auto draw = [&](QPainter& p) { p.strokePath(path, pen); };
    // Miter joins reach up to twice the half width beyond the path.
    const QRectF box = path.controlPointRect().adjusted(-grow, -grow, grow, grow);
    const QTransform& t = m_painter.deviceTransform();
    RetainedKey key;
    key.kind = RetainedKey::strokeKind;
    key.color = stroke.color.rgba();
    key.lineWidth = stroke.width;
    key.cap = int(stroke.cap);
    key.dashes = dashes;
    key.shape = quantizedShape(path, box.topLeft(), t.m11(), t.m22());
    if (!drawRetained(m_painter, key, box, draw))
        draw(m_painter);
}

void QPainterSurface::drawImage(const QImage& image, const RectF& dest, double opacity)
{
    if (image.isNull() || !(opacity > 0))
        return;
    RectF r = dest.standardized();
    auto draw = [&](QPainter& p, double alpha) {
        p.save();
        // Upright on screen: the image's first row goes to the top edge of dest.
        p.translate(r.minX(), r.maxY());
        p.scale(1, -1);
        if (&p != &m_painter
            || (!drawOneToOne(p, image, QSizeF(r.width, r.height), alpha, knownClip())
                && !drawResampled(p, image, QSizeF(r.width, r.height), alpha, knownClip()))) {
            p.setOpacity(p.opacity() * alpha);
            p.drawImage(QRectF(0, 0, r.width, r.height), image);
        }
        p.restore();
    };
    if (hasShadow()) {
        ShadowShape shape { {}, QPointF(r.x, r.y), int(std::lround(std::min(opacity, 1.0) * 255)) };
        shape.key.kind = ImageKey::imageKind;
        shape.key.image = image.cacheKey();
        shape.key.size = QSizeF(r.width, r.height);
        castShadow(
            &shape, [&] { return QRectF(r.x, r.y, r.width, r.height); }, [&](QPainter& p) { draw(p, 1); });
    }
    draw(m_painter, std::min(opacity, 1.0));
}

void QPainterSurface::drawText(const QString& text, const QFont& font, const QColor& color, PointF origin)
{
    if (text.isEmpty())
        return;
    // Shaped for the target device, whatever device a shadow or a kept image is drawn on first.
    const DeviceFont& f = deviceFont(font, m_painter.device());
    const ShapedText* shaped = shapesAsOneLine(text) ? &shapedTextCache().find(text, f, m_painter.device()) : nullptr;
    auto drawIn = [&](QPainter& p, const QColor& ink) {
        p.save();
        p.translate(origin.x, origin.y);
        p.scale(1, -1);
        p.setPen(ink);
        if (shaped) {
            const QPointF at(0, -f.descent - shaped->baseline);
            for (const QGlyphRun& run : shaped->runs)
                p.drawGlyphRun(at, run);
        } else {
            p.setFont(f.deviceFont);
            // Left to right as the shaped lines are, whatever the application's direction.
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(QPointF(0, -f.descent), text);
        }
        p.restore();
    };
    auto draw = [&](QPainter& p) { drawIn(p, color); };
    if (color.alpha() == 0)
        return;
    if (hasShadow()) {
        auto bounds = [&] {
            QFontMetricsF metrics(f.deviceFont, m_painter.device());
            double width = shaped ? shaped->width : metrics.horizontalAdvance(text);
            return QRectF(origin.x - 2, origin.y - 2, width + 4, metrics.height() + 4);
        };
        ShadowShape shape { {}, QPointF(origin.x, origin.y), color.alpha() };
        shape.key.kind = ImageKey::textKind;
        shape.key.text = text;
        shape.key.font = font;
        const QColor opaque = QColor::fromRgb(color.rgb());
        castShadow(&shape, bounds, [&](QPainter& p) { drawIn(p, opaque); });
    }
    if (shaped) {
        // The glyphs' ink (accents and fallback faces included), upright on screen.
        QRectF ink = shaped->ink.translated(0, -f.descent - shaped->baseline);
        QRectF box(origin.x + ink.left(), origin.y - ink.bottom(), ink.width(), ink.height());
        RetainedKey key;
        key.kind = RetainedKey::textKind;
        key.color = color.rgba();
        key.text = text;
        key.font = font;
        key.dpi = f.dpi;
        if (drawRetained(m_painter, key, box, draw))
            return;
    }
    draw(m_painter);
}
