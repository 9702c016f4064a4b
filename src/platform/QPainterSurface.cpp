#include "platform/QPainterSurface.h"

#include "platform/layers/GaussianBlur.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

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
    QRgb shadow = 0;
    QRgb color = 0;
    double lineWidth = 0;
    int cap = 0;
    double opacity = 0;
    qint64 image = 0;
    QSizeF size;
    QString text;
    QFont font;
    QPainterPath path; // relative to the shape's origin

    bool operator==(const ImageKey&) const = default;
};

// The images every surface of this process rendered once and reuses: blurred shadows and cached
// drawings, least recently used out first beyond a few megabytes. Main thread only, like painting.
class ImageCache {
public:
    const QImage* find(const ImageKey& key)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
        if (it == m_entries.end())
            return nullptr;
        std::rotate(m_entries.begin(), it, it + 1);
        return &m_entries.front().image;
    }

    void insert(ImageKey key, const QImage& image)
    {
        if (image.sizeInBytes() > QPainterSurface::imageCacheBudget / 4)
            return; // one image would push out everything else
        m_entries.insert(m_entries.begin(), Entry { std::move(key), image });
        m_bytes += image.sizeInBytes();
        while (m_bytes > QPainterSurface::imageCacheBudget && m_entries.size() > 1) {
            m_bytes -= m_entries.back().image.sizeInBytes();
            m_entries.pop_back();
        }
    }

    qsizetype bytes() const { return m_bytes; }
    void clear()
    {
        m_entries.clear();
        m_bytes = 0;
    }

private:
    struct Entry {
        ImageKey key;
        QImage image;
    };
    std::vector<Entry> m_entries;
    qsizetype m_bytes = 0;
};

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

// Draws an image pixel for pixel at a device position. With no scale left in the transform, even on a
// 2× device, and no smoothing asked for, Qt blends whole rows at once instead of resampling span by
// span (which it also spreads over threads, costing more than the blend).
void blitDevicePixels(QPainter& painter, QPointF devicePosition, QImage image, double opacity = 1)
{
    double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    image.setDevicePixelRatio(1);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(devicePosition, image);
    painter.restore();
}

int sixtyFourths(double v)
{
    return int(std::lround(v * 64));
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
struct QPainterSurface::ShadowShape {
    ImageKey key;
    QPointF origin;
};

qsizetype QPainterSurface::imageCacheBytes()
{
    return imageCache().bytes();
}

void QPainterSurface::clearImageCache()
{
    imageCache().clear();
}

QPainterSurface::QPainterSurface(QPainter& painter, double viewHeight)
    : m_painter(painter)
    , m_shadows { std::nullopt }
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
}

void QPainterSurface::restore()
{
    if (m_shadows.size() <= 1)
        return; // unbalanced: the state the surface started with stays
    m_painter.restore();
    m_shadows.pop_back();
}

void QPainterSurface::clip(const QPainterPath& path)
{
    m_painter.setClipPath(path, Qt::IntersectClip);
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

const QPainterSurface::DeviceFont& QPainterSurface::deviceFont(const QFont& font, const QPaintDevice* device)
{
    int dpi = device ? device->logicalDpiY() : 72;
    for (const auto& f : m_fonts)
        if (f.dpi == dpi && f.font == font)
            return f;
    if (m_fonts.size() >= 32)
        m_fonts.clear();
    // Font point sizes are view points; Qt converts points with the device's logical dpi, so undo that.
    QFont adjusted = font;
    if (dpi > 0 && dpi != 72)
        adjusted.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    double descent = QFontMetricsF(adjusted, device).descent();
    return m_fonts.emplace_back(DeviceFont { font, dpi, adjusted, descent });
}

template <typename Bounds, typename Draw>
void QPainterSurface::drawWithShadow(const ShadowShape* shape, Bounds viewBounds, Draw draw)
{
    const auto& shadow = m_shadows.back();
    if (shadow && shadow->color.alpha() > 0) {
        double dpr = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0;
        double sigma = std::max(shadow->blur, 0.0) / 2 * dpr;
        int margin = int(std::ceil(3 * sigma)) + 2;
        QTransform toDevice = m_painter.deviceTransform();
        QRect bounds = toDevice.mapRect(viewBounds()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
        if (!bounds.isEmpty() && qint64(bounds.width()) * bounds.height() <= largestShadowPixels) {
            const QTransform place = toDevice * QTransform::fromTranslate(-bounds.x(), -bounds.y());
            ImageKey key;
            const QImage* cached = nullptr;
            if (shape) {
                key = shape->key;
                key.width = bounds.width();
                key.height = bounds.height();
                QPointF at = place.map(shape->origin);
                key.fractionX = sixtyFourths(at.x());
                key.fractionY = sixtyFourths(at.y());
                setLinearPart(key, toDevice);
                key.sigma = sigma;
                key.shadow = shadow->color.rgba();
                cached = imageCache().find(key);
            }
            QImage layer;
            if (cached) {
                layer = *cached;
            } else {
                layer = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
                layer.fill(Qt::transparent);
                {
                    QPainter lp(&layer);
                    lp.setRenderHints(m_painter.renderHints());
                    lp.setTransform(place);
                    draw(lp);
                }
                // Outside the layer everything is transparent: it has a margin of 3σ around the shape.
                if (sigma >= 0.1)
                    layer = layers::gaussianBlurred(layer, sigma, layers::BlurEdges::Transparent);
                colourize(layer, shadow->color);
                if (shape)
                    imageCache().insert(std::move(key), layer);
            }
            // The offset lives in the view's unscaled y-up space: positive y moves the shadow up on screen.
            blitDevicePixels(
                m_painter, QPointF(bounds.x() + shadow->offset.x * dpr, bounds.y() - shadow->offset.y * dpr), layer);
        }
    }
    draw(m_painter);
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
    if (const QImage* cached = imageCache().find(k)) {
        image = *cached;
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
    blitDevicePixels(m_painter, pixels.topLeft(), image, std::min(opacity, 1.0));
}

void QPainterSurface::fillPath(const QPainterPath& path, const QColor& color)
{
    auto bounds = [&] { return path.boundingRect(); };
    auto draw = [&](QPainter& p) { p.fillPath(path, color); };
    if (!hasShadow()) {
        draw(m_painter);
        return;
    }
    ShadowShape shape { {}, bounds().topLeft() };
    shape.key.kind = ImageKey::fillKind;
    shape.key.color = color.rgba();
    shape.key.path = path.translated(-shape.origin);
    drawWithShadow(&shape, bounds, draw);
}

void QPainterSurface::fillPath(const QPainterPath& path, const LinearGradient& gradient)
{
    QLinearGradient g(QPointF(gradient.start.x, gradient.start.y), QPointF(gradient.end.x, gradient.end.y));
    setStops(g, gradient.stops, false);
    drawWithShadow(
        nullptr, [&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, g); });
}

void QPainterSurface::fillPath(const QPainterPath& path, const ConicGradient& gradient)
{
    // Under the flip Qt's conical gradient turns clockwise on screen; starting at the mirrored angle
    // with the stops reversed makes it turn with the view's angles again.
    double startDegrees = gradient.startAngle * 180.0 / std::numbers::pi;
    QConicalGradient g(QPointF(gradient.center.x, gradient.center.y), -startDegrees);
    setStops(g, gradient.stops, true);
    drawWithShadow(
        nullptr, [&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, g); });
}

void QPainterSurface::fillPath(const QPainterPath& path, const RadialGradient& gradient)
{
    // Qt's focal form covers two circles only when the start circle is a point or shares the centre;
    // both uses (glows and spots) start at radius 0 in the centre of the end circle.
    QRadialGradient g(QPointF(gradient.endCenter.x, gradient.endCenter.y), std::max(gradient.endRadius, 0.0),
        QPointF(gradient.startCenter.x, gradient.startCenter.y), std::max(gradient.startRadius, 0.0));
    setStops(g, gradient.stops, false);
    // Without extension nothing lies beyond the end circle: clip the fill to it.
    QPainterPath circle;
    double r = std::max(gradient.endRadius, 0.0);
    circle.addEllipse(QPointF(gradient.endCenter.x, gradient.endCenter.y), r, r);
    QPainterPath area = path.intersected(circle);
    drawWithShadow(
        nullptr, [&] { return area.boundingRect(); }, [&](QPainter& p) { p.fillPath(area, g); });
}

void QPainterSurface::strokePath(const QPainterPath& path, const Stroke& stroke)
{
    QPen pen(stroke.color, stroke.width, Qt::SolidLine, qtCap(stroke.cap), Qt::MiterJoin);
    double grow = stroke.width;
    auto bounds = [&] { return path.boundingRect().adjusted(-grow, -grow, grow, grow); };
    auto draw = [&](QPainter& p) { p.strokePath(path, pen); };
    if (!hasShadow()) {
        draw(m_painter);
        return;
    }
    ShadowShape shape { {}, bounds().topLeft() };
    shape.key.kind = ImageKey::strokeKind;
    shape.key.color = stroke.color.rgba();
    shape.key.lineWidth = stroke.width;
    shape.key.cap = int(stroke.cap);
    shape.key.path = path.translated(-shape.origin);
    drawWithShadow(&shape, bounds, draw);
}

void QPainterSurface::drawImage(const QImage& image, const RectF& dest, double opacity)
{
    if (image.isNull() || !(opacity > 0))
        return;
    RectF r = dest.standardized();
    ShadowShape shape { {}, QPointF(r.x, r.y) };
    shape.key.kind = ImageKey::imageKind;
    shape.key.image = image.cacheKey();
    shape.key.size = QSizeF(r.width, r.height);
    shape.key.opacity = opacity;
    drawWithShadow(
        hasShadow() ? &shape : nullptr, [&] { return QRectF(r.x, r.y, r.width, r.height); },
        [&](QPainter& p) {
            p.save();
            // Upright on screen: the image's first row goes to the top edge of dest.
            p.translate(r.minX(), r.maxY());
            p.scale(1, -1);
            p.setOpacity(p.opacity() * std::min(opacity, 1.0));
            p.drawImage(QRectF(0, 0, r.width, r.height), image);
            p.restore();
        });
}

void QPainterSurface::drawText(const QString& text, const QFont& font, const QColor& color, PointF origin)
{
    if (text.isEmpty())
        return;
    auto bounds = [&] {
        QFontMetricsF metrics(deviceFont(font, m_painter.device()).deviceFont, m_painter.device());
        return QRectF(origin.x - 2, origin.y - 2, metrics.horizontalAdvance(text) + 4, metrics.height() + 4);
    };
    ShadowShape shape { {}, QPointF(origin.x, origin.y) };
    if (hasShadow()) {
        shape.key.kind = ImageKey::textKind;
        shape.key.text = text;
        shape.key.font = font;
        shape.key.color = color.rgba();
    }
    drawWithShadow(hasShadow() ? &shape : nullptr, bounds, [&](QPainter& p) {
        const DeviceFont& f = deviceFont(font, p.device());
        p.save();
        p.translate(origin.x, origin.y);
        p.scale(1, -1);
        p.setFont(f.deviceFont);
        p.setPen(color);
        p.drawText(QPointF(0, -f.descent), text);
        p.restore();
    });
}
