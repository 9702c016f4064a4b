#include "cat/CatArt.h"

#include "cat/CatPaint.h"

#include <QPainter>
#include <cmath>
#include <numbers>

using namespace CatPaint;

namespace CatArt {

namespace {

constexpr double pi = std::numbers::pi;
// Wider or taller images are not made: no part needs a fraction of it.
constexpr double maxImageSide = 16384;

QGradientStops stops(std::initializer_list<std::pair<double, QColor>> list)
{
    QGradientStops out;
    for (const auto& [at, color] : list)
        out.append({ at, color });
    return out;
}

QGradientStops fade(unsigned hex, double from, double to)
{
    return CatPaint::fade(rgb(hex), from, to);
}

void fill(QPainter& p, const QPainterPath& path, const QColor& color)
{
    p.fillPath(path, color);
}

QPainterPath ellipse(const QRectF& box)
{
    QPainterPath path;
    path.addEllipse(box);
    return path;
}

QPainterPath circle(QPointF centre, double radius)
{
    return ellipse({ centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius });
}

QPainterPath roundedRect(const QRectF& box, double radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

void clipTo(QPainter& p, const QPainterPath& path)
{
    p.setClipPath(path, Qt::IntersectClip);
}

QColor white(double alpha)
{
    return rgb(0xFFFFFF, alpha);
}

}

const QColorSpace& space()
{
    static const QColorSpace srgb(QColorSpace::SRgb);
    return srgb;
}

std::optional<QImage> image(double pointHeight, double scale, const std::function<void(QPainter&)>& draw)
{
    if (!std::isfinite(pointHeight) || !std::isfinite(scale) || pointHeight <= 0 || scale <= 0)
        return std::nullopt;
    double k = pointHeight / 100 * scale;
    // A hair below the whole number first: 84 points at scale 2 are 168 pixels, not 169.
    double width = std::ceil(designWidth * k - 1e-9);
    double height = std::ceil(designHeight * k - 1e-9);
    if (!(width >= 1 && height >= 1 && width <= maxImageSide && height <= maxImageSide))
        return std::nullopt;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(space());
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(k, k);
    draw(p);
    p.end();
    return image;
}

void spikes(QPainter& p)
{
    const double cx = 50, cy = 57.225, rx = 46, ry = 43.725;
    auto on = [&](double t, double f) { return QPointF(cx + std::cos(t) * f * rx, cy + std::sin(t) * f * ry); };
    QPainterPath triangles;
    for (int i = 0; i <= 12; ++i) {
        double a = (1.08 + 0.84 * i / 12) * pi;
        triangles.moveTo(on(a - 0.11, 0.9));
        triangles.lineTo(on(a, 1.16));
        triangles.lineTo(on(a + 0.11, 0.9));
        triangles.closeSubpath();
    }
    triangles.setFillRule(Qt::WindingFill);
    p.save();
    clipTo(p, triangles);
    linear(p, stops({ { 0, rgb(0xF6B060) }, { 1, rgb(0xE2702A) } }), { 50, 4 }, { 50, 60 });
    p.restore();
    stroke(p, triangles, rgb(0x8E3A0A, 0.3), 0.7);
}

QPainterPath earPath(bool left, bool inner)
{
    auto at = [left](double x, double y) { return QPointF(left ? 100 - x : x, y); };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (inner) {
        path.moveTo(at(85.49, 31.85));
        path.cubicTo(at(86.80, 26.24), at(86.58, 20.13), at(84.83, 16.15));
        path.quadTo(at(83.73, 13.50), at(81.54, 14.93));
        path.cubicTo(at(76.72, 15.95), at(72.12, 17.98), at(68.62, 20.63));
    } else {
        path.moveTo(at(89.87, 38.98));
        path.cubicTo(at(92.39, 29.81), at(92.17, 18.60), at(89.43, 13.30));
        path.quadTo(at(87.90, 8.40), at(83.30, 9.63));
        path.cubicTo(at(75.19, 11.26), at(66.87, 14.32), at(60.95, 19.11));
    }
    path.closeSubpath();
    return path;
}

void ears(QPainter& p, bool left)
{
    // The points are the left ear's; the right ear mirrors them about x = 50.
    auto at = [left](double x, double y) { return QPointF(left ? x : 100 - x, y); };
    QPainterPath outer = earPath(left, false);
    p.save();
    clipTo(p, outer);
    linear(p, stops({ { 0, rgb(0xF4A855) }, { 0.5, rgb(0xE8842C) }, { 1, rgb(0xD5631E) } }), at(17.14, 8.40),
        at(21.52, 36.94));
    // Clipped, only the stroke's inner half shows: a light rim.
    stroke(p, outer, rgb(0xFFD09A, 0.4), 1.4);
    linear(p, fade(0x8A3A08, 0, 0.35), { 50, 18.60 }, { 50, 32.87 });
    p.restore();

    p.save();
    clipTo(p, earPath(left, true));
    linear(p, stops({ { 0, rgb(0xF2AE84) }, { 0.55, rgb(0xE6875B) }, { 1, rgb(0xD06C46) } }), at(16.05, 13.5),
        at(23.71, 30.83));
    softEllipse(p, at(16.05, 24.71), 1.5, fade(0x9C4420, 0.28, 0), 0, 6, before);
    p.restore();
}

QPainterPath headPath()
{
    QPainterPath path({ 50, 13.5 });
    path.cubicTo({ 75.76, 13.5 }, { 96, 32.39 }, { 96, 56.43 });
    path.cubicTo({ 96, 76.91 }, { 75.76, 93 }, { 50, 93 });
    path.cubicTo({ 24.24, 93 }, { 4, 76.91 }, { 4, 56.43 });
    path.cubicTo({ 4, 32.39 }, { 24.24, 13.5 }, { 50, 13.5 });
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

void head(QPainter& p)
{
    const QPainterPath outline = headPath();
    withShadow(p, { { 0, -1.2 }, 3, rgb(0x000000, 0.35) }, [&](QPainter& q) { fill(q, outline, rgb(0xE07A2A)); });

    p.save();
    clipTo(p, outline);
    radial(p,
        stops({ { 0, rgb(0xF7B566) }, { 0.22, rgb(0xEFA14C) }, { 0.52, rgb(0xEA882F) }, { 0.8, rgb(0xE2702A) },
            { 1, rgb(0xC95A1E) } }),
        { 62.88, 27.81 }, 1, { 51.84, 54.84 }, 54, both);
    // The rim darkens.
    softEllipse(p, { 50, 54.84 }, 79.5 / 92, fade(0xA8400C, 0, 0.42), 30, 46, after);
    for (double x : { 26.08, 73.92 })
        softEllipse(p, { x, 72.33 }, 9.0 / 13, fade(0xF39A4C, 0.38, 0), 0, 13, before);
    // A warm chin.
    linear(p, stops({ { 0, rgb(0xF07E55, 0) }, { 1, rgb(0xF08A5E, 0.5) } }), { 50, 77.1 }, { 50, 93 });
    // A light crescent along the left and lower edges: the outline less itself moved up and right.
    transparencyLayer(p, [&](QPainter& q) {
        fill(q, outline, rgb(0xFFC890, 0.32));
        q.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        fill(q, outline.translated(1.5, -1.1), rgb(0x000000));
    });
    p.restore();
    stroke(p, outline, rgb(0x8E3A0A, 0.18), 0.8);
}

void spec(QPainter& p)
{
    p.save();
    clipTo(p, headPath());
    softEllipse(p, { 59.2, 24.63 }, 13.0 / 24, fade(0xFFFFFF, 0.14, 0), 0, 24, before);
    p.restore();
    softEllipse(p, { 69.1, 22.6 }, 0.7, fade(0xFFFFFF, 0.95, 0), 1.3, 4, before, -0.35);
    softEllipse(p, { 79.8, 31.6 }, 1, fade(0xFFFFFF, 0.85, 0), 0.5, 1.6, before);
}

void sclera(QPainter& p, bool wide)
{
    const double w = wide ? 1.12 : 1;
    for (double cx : eyeCenters) {
        const double width = 21 * w, height = 24.7 * w;
        const QRectF inner(cx - width / 2, eyeLine - height / 2, width, height);
        fill(p, ellipse(inner.adjusted(-0.9, -0.9, 0.9, 0.9)), rgb(0xB8561A, 0.45));
        p.save();
        clipTo(p, ellipse(inner));
        radial(p, stops({ { 0, rgb(0xFFFBE6) }, { 0.68, rgb(0xF8ECC2) }, { 1, rgb(0xEBCF99) } }),
            { cx + 1.5, 46.3 }, 1, { cx, eyeLine }, 12.5, both);
        // The upper lid's shade.
        linear(p, fade(0xA0521A, 0.32, 0), { cx, inner.top() }, { cx, inner.top() + 0.38 * height });
        p.restore();
        stroke(p, ellipse(inner), rgb(0xB86A2A, 0.55), 0.8);
    }
}

void pupils(QPainter& p, bool small)
{
    const double d = small ? 5.6 : 12;
    const double f = small ? 0.4 : 1;
    const double l = small ? 1.8 : 3.4;
    for (double px : { eyeCenters[0] + 3.7 * f, eyeCenters[1] - 3.7 * f }) {
        const double y = pupilLine;
        p.save();
        clipTo(p, circle({ px, y }, d / 2));
        radial(p, stops({ { 0, rgb(0x3C3631) }, { 0.6, rgb(0x1A1714) }, { 1, rgb(0x0E0C0B) } }),
            { px - 0.15 * d, y + 0.2 * d }, 0, { px, y }, d / 2, after);
        p.restore();
        fill(p, ellipse({ px + 0.12 * d, y - 0.36 * d, l, l }), white(0.96));
        fill(p, ellipse({ px - 0.3 * d, y + 0.18 * d, 0.42 * l, 0.42 * l }), white(0.5));
    }
}

void screenGlow(QPainter& p)
{
    p.save();
    clipTo(p, headPath());
    softEllipse(p, { 50, 70 }, 22.0 / 36, fade(0xA9DDFF, 0.55, 0), 0, 36, before);
    p.restore();
    // A thin bright band at the height of the lid's top edge.
    softEllipse(p, { 50, 66.5 }, 3.5 / 26, fade(0xC8ECFF, 0.7, 0), 0, 26, before);
}

void paw(QPainter& p, QPointF at)
{
    const double x = at.x(), y = at.y(), r = 5.4;
    softEllipse(p, { x, y + 4.05 }, 0.4783, fade(0x5A2006, 0.4, 0), 0, 6.21, before);
    p.save();
    clipTo(p, circle(at, r));
    radial(p,
        stops({ { 0, rgb(0xFFD7A6) }, { 0.35, rgb(0xF6A659) }, { 0.8, rgb(0xDE7A30) }, { 1, rgb(0xB85A1C) } }),
        { x + 1.62, y - 1.89 }, 0, at, 5.67, after);
    p.restore();
    stroke(p, circle(at, r), rgb(0x7E3408, 0.4), 0.6);
    fill(p, ellipse({ x + 1.188, y - 3.24, 2.16, 1.728 }), white(0.8));
}

void laptopBase(QPainter& p)
{
    softEllipse(p, { 50, 97 }, 0.0774, fade(0x000000, 0.45, 0), 0, 31, before);
    const QPainterPath base = roundedRect({ 23, 90.5, 54, 5.6 }, 2.2);
    p.save();
    clipTo(p, base);
    linear(p, stops({ { 0, rgb(0xF0F2F6) }, { 0.45, rgb(0xC9CED7) }, { 1, rgb(0x8C939F) } }), { 50, 90.5 },
        { 50, 96.1 });
    p.restore();
    stroke(p, base, rgb(0x4C525C, 0.55), 0.6);
    stroke(p, line({ 25, 92.4 }, { 75, 92.4 }), rgb(0x5A606B, 0.5), 0.5);
}

void laptopLid(QPainter& p)
{
    const QPainterPath lid = roundedRect({ 25, 66, 50, 25.5 }, 3);
    p.save();
    clipTo(p, lid);
    linear(p, stops({ { 0, rgb(0xDDE1E8) }, { 0.5, rgb(0xB4BAC4) }, { 1, rgb(0x8A919D) } }), { 50, 66 }, { 50, 91.5 });
    // A sheen across the lid.
    p.save();
    p.translate(40, 72);
    p.rotate(-0.5 * 180 / pi);
    linear(p, stops({ { 0, white(0) }, { 0.5, white(0.28) }, { 1, white(0) } }), { -6, 0 }, { 6, 0 });
    p.restore();
    linear(p, fade(0xFFFFFF, 0.6, 0), { 50, 66 }, { 50, 67.6 });
    p.restore();
    stroke(p, lid, rgb(0x4A505A, 0.55), 0.6);

    // The emblem: a small fish facing left, glowing.
    const double c = 79.25;
    QPainterPath emblem({ 45.5, c });
    emblem.cubicTo({ 47.3, c - 4.14 }, { 50.45, c - 4.14 }, { 51.98, c });
    emblem.lineTo(54.5, c - 2.277);
    emblem.lineTo(54.5, c + 2.277);
    emblem.lineTo(51.98, c);
    emblem.cubicTo({ 50.45, c + 4.14 }, { 47.3, c + 4.14 }, { 45.5, c });
    emblem.closeSubpath();
    emblem.setFillRule(Qt::WindingFill);
    withShadow(p, { { 0, 0 }, 2.5, white(0.9) }, [&](QPainter& q) { fill(q, emblem, white(0.92)); });
}

void fish(QPainter& p, QPointF at, double length, std::uint32_t color, bool dried)
{
    const double x = at.x(), y = at.y(), L = length, h = 0.46 * L;
    const QColor body = rgb(color & 0xFFFFFF);
    QPainterPath outline(at);
    outline.cubicTo({ x + 0.2 * L, y - h }, { x + 0.55 * L, y - h }, { x + 0.72 * L, y });
    outline.lineTo(x + L, y - 0.55 * h);
    outline.lineTo(x + L, y + 0.55 * h);
    outline.lineTo(x + 0.72 * L, y);
    outline.cubicTo({ x + 0.55 * L, y + h }, { x + 0.2 * L, y + h }, at);
    outline.closeSubpath();
    outline.setFillRule(Qt::WindingFill);

    withShadow(p, { { 0, -1 }, 2, rgb(0x000000, 0.45) }, [&](QPainter& q) { fill(q, outline, body); });
    p.save();
    clipTo(p, outline);
    linear(p,
        stops({ { 0, rgb(dried ? 0xF8E2B8 : 0xC4F0FF) }, { 0.5, body }, { 1, rgb(dried ? 0x9C6428 : 0x1B5F9E) } }),
        { x, y - h }, { x, y + h });
    softEllipse(p, { x + 0.35 * L, y - 0.45 * h }, 0.4182, fade(0xFFFFFF, 0.7, 0), 0, 0.22 * L, before);
    p.restore();
    stroke(p, outline, rgb(0x000000, 0.25), 0.7);
    fill(p, ellipse({ x + 0.15 * L, y - 0.24 * h, 0.1 * L, 0.1 * L }), rgb(0x111111));
    fill(p, ellipse({ x + 0.18 * L, y - 0.22 * h, 0.035 * L, 0.035 * L }), white(0.9));
    if (dried) {
        for (double rib : { 0.35, 0.45, 0.55 })
            stroke(p, line({ x + rib * L, y - 0.4 * h }, { x + rib * L, y + 0.4 * h }), rgb(0x8A5A2A, 0.7), 0.8);
    }
}

void bubble(QPainter& p, QPointF at)
{
    const double x = at.x(), y = at.y();
    QPainterPath shape = roundedRect({ x - 16, y - 12, 32, 22 }, 10);
    shape.moveTo(x - 10, y + 7);
    shape.lineTo(x - 18, y + 16);
    shape.lineTo(x - 3, y + 9);
    shape.closeSubpath();
    shape.setFillRule(Qt::WindingFill);
    withShadow(p, { { 0, -1.2 }, 2.4, rgb(0x000000, 0.45) }, [&](QPainter& q) { fill(q, shape, rgb(0x07C160)); });
    p.save();
    clipTo(p, shape);
    linear(p, stops({ { 0, rgb(0x6BE6A0) }, { 0.45, rgb(0x10C468) }, { 1, rgb(0x039A4C) } }), { x, y - 12 },
        { x, y + 16 });
    p.restore();
    for (double dx : { -7.0, 0.0, 7.0 }) {
        fill(p, circle({ x + dx, y - 0.2 }, 2.5), rgb(0x02703A, 0.35));
        fill(p, circle({ x + dx, y - 1 }, 2.5), white(1));
    }
}

void tomato(QPainter& p, QPointF at, double r)
{
    const double x = at.x(), y = at.y();
    const QPainterPath fruit = ellipse({ x - r, y - 0.9 * r, 2 * r, 1.8 * r });
    withShadow(p, { { 0, -1.2 }, 2.4, rgb(0x000000, 0.45) }, [&](QPainter& q) { fill(q, fruit, rgb(0xE0402A)); });
    p.save();
    clipTo(p, fruit);
    radial(p, stops({ { 0, rgb(0xFF8A6A) }, { 0.55, rgb(0xF2442E) }, { 1, rgb(0xB82716) } }),
        { x - 0.35 * r, y - 0.35 * r }, 0, at, 1.2 * r, after);
    p.restore();
    softEllipse(p, { x - 0.42 * r, y - 0.38 * r }, 0.6154, fade(0xFFFFFF, 0.75, 0), 0, 0.26 * r, before);

    fill(p, calyxPath(at, r), rgb(0x3DBB4E));
    const QPointF b(x, y - 0.82 * r);
    stroke(p, line(b, { b.x() + 0.12 * r, b.y() - 0.32 * r }), rgb(0x2E8F3B), 0.14 * r, Qt::RoundCap);
}

QPainterPath calyxPath(QPointF at, double r)
{
    const QPointF b(at.x(), at.y() - 0.82 * r);
    QPainterPath calyx;
    calyx.setFillRule(Qt::WindingFill);
    auto control = [&](double angle) {
        return QPointF(b.x() + 0.4 * r * std::cos(angle), b.y() + 0.3 * r * std::sin(angle) + 0.08 * r);
    };
    for (int k = 0; k < 5; ++k) {
        double t = -pi / 2 + 2 * pi * k / 5;
        calyx.moveTo(b);
        calyx.quadTo(control(t - 0.5), { b.x() + 0.62 * r * std::cos(t), b.y() + 0.42 * r * std::sin(t) + 0.12 * r });
        calyx.quadTo(control(t + 0.5), b);
    }
    return calyx;
}

void drop(QPainter& p, QPointF tip)
{
    const double x = tip.x(), y = tip.y();
    QPainterPath shape(tip);
    shape.cubicTo({ x + 6, y + 6 }, { x + 5, y + 11 }, { x, y + 11 });
    shape.cubicTo({ x - 5, y + 11 }, { x - 6, y + 6 }, tip);
    shape.closeSubpath();
    p.save();
    clipTo(p, shape);
    radial(p, stops({ { 0, rgb(0xE8F8FF) }, { 0.45, rgb(0x7FD3FF) }, { 1, rgb(0x2E8CD8) } }), { x - 1.5, y + 6 }, 0,
        { x, y + 7 }, 7, after);
    p.restore();
    fill(p, ellipse({ x - 2.4, y + 5, 2, 2.8 }), white(0.9));
}

QPainterPath textPath(const QString& text, QPointF at, double size, FontWeight weight)
{
    if (text.isEmpty() || !std::isfinite(size) || size <= 0)
        return {};
    // Outlines are taken at a fixed pixel size and scaled, so the screen's resolution plays no part.
    constexpr int outlineSize = 100;
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Symbols2") });
    font.setPixelSize(outlineSize);
    font.setWeight(qtWeight(weight));
    font.setKerning(true);
    QPainterPath outlines;
    outlines.addText(0, 0, font, text);
    QTransform place;
    place.translate(at.x(), at.y());
    place.scale(size / outlineSize, size / outlineSize);
    return place.map(outlines);
}

}
