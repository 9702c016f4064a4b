/*
 * Forwards drawing calls to the target after moving their geometry through the map() overloads.
 * Points and rectangles are computed directly, while paths go through an equivalent QTransform.
 * Gradients, strokes and fonts are copied before they are changed, so the caller's objects stay as
 * they were. Saved state and clips live in the target, so save() and restore() must be paired just
 * as there.
 */
#include "platform/ScaledSurface.h"

#include <QTransform>
#include <cmath>

// A zero, negative, infinite or NaN scale becomes 1, which leaves sizes and positions unchanged.
// The target is held by reference and must outlive this object.
ScaledSurface::ScaledSurface(Surface& target, double scale, PointF center)
    : m_target(target)
    , m_scale(std::isfinite(scale) && scale > 0 ? scale : 1)
    , m_center(center)
{
}

PointF ScaledSurface::map(PointF p) const
{
    // With centre x 100 and scale 0.5, x 140 lands on 120, and 100 stays put.
    return { m_center.x + (p.x - m_center.x) * m_scale, m_center.y + (p.y - m_center.y) * m_scale };
}

RectF ScaledSurface::map(const RectF& r) const
{
    PointF o = map(PointF { r.x, r.y });
    return { o.x, o.y, r.width * m_scale, r.height * m_scale };
}

QPainterPath ScaledSurface::map(const QPainterPath& path) const
{
    // QTransform applies the last call first: centre to origin, scale, then back.
    QTransform t;
    t.translate(m_center.x, m_center.y);
    t.scale(m_scale, m_scale);
    t.translate(-m_center.x, -m_center.y);
    return t.map(path);
}

void ScaledSurface::save() { m_target.save(); }

void ScaledSurface::restore() { m_target.restore(); }

void ScaledSurface::clip(const QPainterPath& path) { m_target.clip(map(path)); }

void ScaledSurface::setShadow(std::optional<Shadow> shadow) { m_target.setShadow(shadow); }

void ScaledSurface::fillPath(const QPainterPath& path, const QColor& color) { m_target.fillPath(map(path), color); }

void ScaledSurface::fillPath(const QPainterPath& path, const LinearGradient& gradient)
{
    LinearGradient g = gradient;
    g.start = map(g.start);
    g.end = map(g.end);
    m_target.fillPath(map(path), g);
}

void ScaledSurface::fillPath(const QPainterPath& path, const ConicGradient& gradient)
{
    ConicGradient g = gradient;
    g.center = map(g.center);
    m_target.fillPath(map(path), g);
}

void ScaledSurface::fillPath(const QPainterPath& path, const RadialGradient& gradient)
{
    RadialGradient g = gradient;
    g.startCenter = map(g.startCenter);
    g.endCenter = map(g.endCenter);
    g.startRadius *= m_scale;
    g.endRadius *= m_scale;
    m_target.fillPath(map(path), g);
}

void ScaledSurface::strokePath(const QPainterPath& path, const Stroke& stroke)
{
    Stroke s = stroke;
    s.width *= m_scale;
    m_target.strokePath(map(path), s);
}

void ScaledSurface::drawImage(const QImage& image, const RectF& dest, double opacity)
{
    m_target.drawImage(image, map(dest), opacity);
}

void ScaledSurface::drawText(const QString& text, const QFont& font, const QColor& color, PointF origin)
{
    QFont scaled = font;
    // A font sized in pixels reports -1 here, which setPointSizeF() can't take.
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * m_scale);
    m_target.drawText(text, scaled, color, map(origin));
}
