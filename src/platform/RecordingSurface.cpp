#include "platform/RecordingSurface.h"

namespace {

RectF boundsOf(const QPainterPath& path)
{
    QRectF r = path.boundingRect();
    return { r.x(), r.y(), r.width(), r.height() };
}

}

RecordingSurface::Call& RecordingSurface::record(Kind kind)
{
    Call& call = m_calls.emplace_back();
    call.kind = kind;
    call.shadow = m_shadows.back();
    return call;
}

void RecordingSurface::save()
{
    record(Kind::save);
    m_shadows.push_back(m_shadows.back());
}

void RecordingSurface::restore()
{
    record(Kind::restore);
    if (m_shadows.size() > 1)
        m_shadows.pop_back();
}

void RecordingSurface::clip(const QPainterPath& path)
{
    Call& c = record(Kind::clip);
    c.path = path;
    c.bounds = boundsOf(path);
}

void RecordingSurface::setShadow(std::optional<Shadow> shadow)
{
    m_shadows.back() = shadow;
    record(Kind::setShadow);
}

void RecordingSurface::fillPath(const QPainterPath& path, const QColor& color)
{
    Call& c = record(Kind::fill);
    c.path = path;
    c.bounds = boundsOf(path);
    c.color = color;
}

void RecordingSurface::fillPath(const QPainterPath& path, const LinearGradient& gradient)
{
    Call& c = record(Kind::linearGradient);
    c.path = path;
    c.bounds = boundsOf(path);
    c.start = gradient.start;
    c.end = gradient.end;
    c.stops = gradient.stops;
}

void RecordingSurface::fillPath(const QPainterPath& path, const ConicGradient& gradient)
{
    Call& c = record(Kind::conicGradient);
    c.path = path;
    c.bounds = boundsOf(path);
    c.start = gradient.center;
    c.angle = gradient.startAngle;
    c.stops = gradient.stops;
}

void RecordingSurface::fillPath(const QPainterPath& path, const RadialGradient& gradient)
{
    Call& c = record(Kind::radialGradient);
    c.path = path;
    c.bounds = boundsOf(path);
    c.start = gradient.startCenter;
    c.end = gradient.endCenter;
    c.startRadius = gradient.startRadius;
    c.endRadius = gradient.endRadius;
    c.stops = gradient.stops;
}

void RecordingSurface::strokePath(const QPainterPath& path, const Stroke& stroke)
{
    Call& c = record(Kind::stroke);
    c.path = path;
    c.bounds = boundsOf(path);
    c.color = stroke.color;
    c.lineWidth = stroke.width;
    c.cap = stroke.cap;
}

void RecordingSurface::drawImage(const QImage& image, const RectF& dest, double opacity)
{
    Call& c = record(Kind::image);
    c.image = image;
    c.bounds = dest;
    c.opacity = opacity;
}

void RecordingSurface::drawText(const QString& text, const QFont& font, const QColor& color, PointF origin)
{
    Call& c = record(Kind::text);
    c.text = text;
    c.font = font;
    c.color = color;
    c.bounds = { origin.x, origin.y, 0, 0 };
}

std::vector<RecordingSurface::Call> RecordingSurface::callsOf(Kind kind) const
{
    std::vector<Call> out;
    for (const auto& c : m_calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

std::vector<RecordingSurface::Call> RecordingSurface::drawings() const
{
    std::vector<Call> out;
    for (const auto& c : m_calls)
        switch (c.kind) {
        case Kind::fill:
        case Kind::linearGradient:
        case Kind::conicGradient:
        case Kind::radialGradient:
        case Kind::stroke:
        case Kind::image:
        case Kind::text:
            out.push_back(c);
            break;
        default:
            break;
        }
    return out;
}
