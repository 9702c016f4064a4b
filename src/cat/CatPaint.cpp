#include "cat/CatPaint.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/GaussianBlur.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace CatPaint {

namespace {

// The device's whole area in user space, a little larger: a gradient fills it and the clip cuts it.
QRectF userCover(const QPainter& p)
{
    const QPaintDevice* device = p.device();
    QRectF pixels(-2, -2, device->width() + 4, device->height() + 4);
    bool invertible = false;
    QTransform toUser = p.combinedTransform().inverted(&invertible);
    return invertible ? toUser.mapRect(pixels) : QRectF();
}

QImage deviceImage(const QPainter& p)
{
    QImage image(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws into an image of the device's size with the painter's transform and hints.
QImage paintedAside(const QPainter& p, const std::function<void(QPainter&)>& draw)
{
    QImage image = deviceImage(p);
    if (image.isNull())
        return image;
    QPainter aside(&image);
    aside.setRenderHints(p.renderHints());
    aside.setTransform(p.combinedTransform());
    draw(aside);
    return image;
}

// Puts an image down at a pixel offset, under the painter's clip.
void putDown(QPainter& p, const QImage& image, QPointF pixelOffset = {})
{
    p.save();
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(pixelOffset, image);
    p.restore();
}

}

QColor rgb(unsigned hex, double alpha)
{
    QColor color((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff);
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QGradientStops fade(const QColor& color, double from, double to)
{
    QColor a = color, b = color;
    a.setAlphaF(static_cast<float>(std::clamp(from, 0.0, 1.0)));
    b.setAlphaF(static_cast<float>(std::clamp(to, 0.0, 1.0)));
    return { { 0, a }, { 1, b } };
}

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap,
    Qt::PenJoinStyle join)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    p.strokePath(path, pen);
}

double unitScale(const QPainter& p)
{
    QTransform t = p.combinedTransform();
    return std::hypot(t.m11(), t.m12());
}

void linear(QPainter& p, const QGradientStops& stops, QPointF start, QPointF end, unsigned extend)
{
    QPointF along = end - start;
    double length = std::hypot(along.x(), along.y());
    QRectF cover = userCover(p);
    if (length == 0 || !std::isfinite(length) || cover.isEmpty())
        return;
    QLinearGradient gradient(start, end);
    gradient.setStops(stops);
    p.save();
    if (extend != both) {
        // Qt always pads past the ends: cut the fill down to the band between the end lines, and past
        // one end where only the other extends.
        double reach = std::hypot(cover.width(), cover.height()) + std::hypot(cover.center().x() - start.x(),
                                                                       cover.center().y() - start.y());
        QPointF unit = along / length;
        QPointF across(-unit.y(), unit.x());
        double from = (extend & before) ? -reach : 0;
        double to = (extend & after) ? length + reach : length;
        QPolygonF band;
        band << start + unit * from - across * reach << start + unit * to - across * reach
             << start + unit * to + across * reach << start + unit * from + across * reach;
        QPainterPath bandPath;
        bandPath.addPolygon(band);
        bandPath.closeSubpath();
        p.setClipPath(bandPath, Qt::IntersectClip);
    }
    p.fillRect(cover, QBrush(gradient));
    p.restore();
}

void radial(QPainter& p, const QGradientStops& stops, QPointF startCentre, double startRadius, QPointF endCentre,
    double endRadius, unsigned extend)
{
    QRectF cover = userCover(p);
    if (cover.isEmpty() || !(endRadius > 0))
        return;
    // Qt's two-circle gradient puts colour 0 on its focal circle: that is the start circle here.
    QRadialGradient gradient(endCentre, endRadius, startCentre, std::max(0.0, startRadius));
    gradient.setStops(stops);
    p.save();
    if (!(extend & after)) {
        QPainterPath inside;
        inside.addEllipse(endCentre, endRadius, endRadius);
        p.setClipPath(inside, Qt::IntersectClip);
    }
    if (!(extend & before) && startRadius > 0) {
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(cover);
        outside.addEllipse(startCentre, startRadius, startRadius);
        p.setClipPath(outside, Qt::IntersectClip);
    }
    p.fillRect(cover, QBrush(gradient));
    p.restore();
}

void softEllipse(QPainter& p, QPointF at, double verticalScale, const QGradientStops& stops, double startRadius,
    double endRadius, unsigned extend, double radians)
{
    p.save();
    p.translate(at);
    if (radians != 0)
        p.rotate(radians * 180 / std::numbers::pi);
    p.scale(1, verticalScale);
    radial(p, stops, { 0, 0 }, startRadius, { 0, 0 }, endRadius, extend);
    p.restore();
}

void withShadow(QPainter& p, const Shadow& shadow, const std::function<void(QPainter&)>& draw)
{
    QImage content = paintedAside(p, draw);
    if (content.isNull())
        return;
    // Only the drawn area and the blur's reach around it are worked on.
    QRect drawn = layers::Compositor::inkBounds(content);
    if (drawn.isEmpty())
        return;
    double s = unitScale(p);
    double sigma = shadow.blur * s / 2;
    int reach = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) + 2 : 0;
    QRect area = drawn.adjusted(-reach, -reach, reach, reach);
    // The shadow's colour wherever the drawing has alpha, in proportion.
    QImage silhouette(area.size(), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    const QRgb tint = shadow.color.rgba();
    const uint32_t premultiplied = qPremultiply(tint);
    if (qAlpha(tint) != 0) {
        for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(content.constScanLine(y));
            auto* out = reinterpret_cast<uint32_t*>(silhouette.scanLine(y - area.top()));
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                out[x - area.left()] = layers::scaledPixel(premultiplied, qAlpha(in[x]));
        }
    }
    QImage blurred = sigma > 0 ? layers::gaussianBlurred(silhouette, sigma, layers::BlurEdges::Transparent) : silhouette;
    putDown(p, blurred, QPointF(area.topLeft()) + QPointF(shadow.offset.x() * s, -shadow.offset.y() * s));
    putDown(p, content.copy(drawn), drawn.topLeft());
}

void transparencyLayer(QPainter& p, const std::function<void(QPainter&)>& draw)
{
    QImage layer = paintedAside(p, draw);
    if (!layer.isNull())
        putDown(p, layer);
}

}
