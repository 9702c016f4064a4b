#include "platform/QPainterSurface.h"

#include "platform/layers/GaussianBlur.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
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

template <typename Bounds, typename Draw> void QPainterSurface::drawWithShadow(Bounds viewBounds, Draw draw)
{
    const auto& shadow = m_shadows.back();
    if (shadow && shadow->color.alpha() > 0) {
        double dpr = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0;
        double sigma = std::max(shadow->blur, 0.0) / 2 * dpr;
        int margin = int(std::ceil(3 * sigma)) + 2;
        QTransform toDevice = m_painter.deviceTransform();
        QRect bounds = toDevice.mapRect(viewBounds()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
        if (!bounds.isEmpty() && qint64(bounds.width()) * bounds.height() <= largestShadowPixels) {
            QImage layer(bounds.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter lp(&layer);
                lp.setRenderHints(m_painter.renderHints());
                lp.setTransform(toDevice * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
                draw(lp);
            }
            // Outside the layer everything is transparent: it has a margin of 3σ around the shape.
            if (sigma >= 0.1)
                layer = layers::gaussianBlurred(layer, sigma, layers::BlurEdges::Transparent);
            colourize(layer, shadow->color);
            layer.setDevicePixelRatio(dpr);
            // The offset lives in the view's unscaled y-up space: positive y moves the shadow up on screen.
            QPointF at((bounds.x() + shadow->offset.x * dpr) / dpr, (bounds.y() - shadow->offset.y * dpr) / dpr);
            m_painter.save();
            m_painter.setWorldTransform(QTransform());
            m_painter.drawImage(at, layer);
            m_painter.restore();
        }
    }
    draw(m_painter);
}

void QPainterSurface::fillPath(const QPainterPath& path, const QColor& color)
{
    drawWithShadow([&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, color); });
}

void QPainterSurface::fillPath(const QPainterPath& path, const LinearGradient& gradient)
{
    QLinearGradient g(QPointF(gradient.start.x, gradient.start.y), QPointF(gradient.end.x, gradient.end.y));
    setStops(g, gradient.stops, false);
    drawWithShadow([&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, g); });
}

void QPainterSurface::fillPath(const QPainterPath& path, const ConicGradient& gradient)
{
    // Under the flip Qt's conical gradient turns clockwise on screen; starting at the mirrored angle
    // with the stops reversed makes it turn with the view's angles again.
    double startDegrees = gradient.startAngle * 180.0 / std::numbers::pi;
    QConicalGradient g(QPointF(gradient.center.x, gradient.center.y), -startDegrees);
    setStops(g, gradient.stops, true);
    drawWithShadow([&] { return path.boundingRect(); }, [&](QPainter& p) { p.fillPath(path, g); });
}

void QPainterSurface::strokePath(const QPainterPath& path, const Stroke& stroke)
{
    QPen pen(stroke.color, stroke.width, Qt::SolidLine, qtCap(stroke.cap), Qt::MiterJoin);
    double grow = stroke.width;
    drawWithShadow([&] { return path.boundingRect().adjusted(-grow, -grow, grow, grow); },
        [&](QPainter& p) { p.strokePath(path, pen); });
}

void QPainterSurface::drawImage(const QImage& image, const RectF& dest, double opacity)
{
    if (image.isNull() || !(opacity > 0))
        return;
    RectF r = dest.standardized();
    drawWithShadow([&] { return QRectF(r.x, r.y, r.width, r.height); },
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
    drawWithShadow(bounds, [&](QPainter& p) {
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
