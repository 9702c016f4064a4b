/*
 * Keeps drawing calls as a list of records that can be inspected, copied or drawn again. The
 * drawing methods go through record(), which appends a Call and notes the current shadow, and then
 * fill in the fields of their kind. A stack of shadows follows save() and restore() alongside.
 * replay() reads the same fields back by kind, so a change in how one is stored has to be made in
 * both places.
 */
#include "platform/RecordingSurface.h"

#include <QImage>

namespace {

// Rebuilt element by element: a copy of a QPainterPath shares its data, and with it the caches that
// filling and measuring write into.
QPainterPath deepCopy(const QPainterPath& path)
{
    QPainterPath copy;
    // The fill rule is not an element, so the loop alone would lose it.
    copy.setFillRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            copy.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            copy.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            // A curve takes three elements: its first control point, then two data elements for
            // the second control point and the end. For move, curve, data, data, line, the curve
            // at 1 reads 2 and 3, i becomes 3 and the loop goes on with the line at 4. A curve
            // lacking either data element is left out.
            if (i + 2 < path.elementCount()) {
                const QPainterPath::Element& c2 = path.elementAt(i + 1);
                const QPainterPath::Element& end = path.elementAt(i + 2);
                copy.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return copy;
}

RectF boundsOf(const QPainterPath& path)
{
    QRectF r = path.boundingRect();
    return { r.x(), r.y(), r.width(), r.height() };
}

}

RecordingSurface::Call& RecordingSurface::record(Kind kind)
{
    // The reference points into m_calls and holds only until the next record(), so callers fill it
    // in at once. m_shadows keeps at least one entry, which makes back() valid.
    Call& call = m_calls.emplace_back();
    call.kind = kind;
    call.shadow = m_shadows.back();
    return call;
}

void RecordingSurface::save()
{
    record(Kind::save);
    // The copied top lets a setShadow() inside the save change its own entry while the outer one
    // waits below.
    m_shadows.push_back(m_shadows.back());
}

void RecordingSurface::restore()
{
    // Recorded before the pop, so this call notes the shadow in effect inside the save. A restore
    // too many leaves the bottom entry in place.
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
    // The order matters: record() takes the top of the stack, so the call carries the new shadow,
    // which replay() passes on.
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
    c.dashes = stroke.dashes;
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
    // The origin travels as a rectangle of zero size; replay() uses only its x and y.
    c.bounds = { origin.x, origin.y, 0, 0 };
}

std::vector<RecordingSurface::Call> RecordingSurface::callsOf(Kind kind) const
{
    // These are copies, so the result stays valid after more calls are recorded or clear() is
    // called.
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

void RecordingSurface::replay(Surface& target) const
{
    // Counts the saves passed on and not yet undone. For restore, save, save, restore the first
    // restore is dropped at 0, the count goes 1, 2, 1, and the final loop adds one restore.
    int open = 0;
    for (const Call& c : m_calls) {
        switch (c.kind) {
        case Kind::save:
            target.save();
            ++open;
            break;
        case Kind::restore:
            if (open > 0) {
                target.restore();
                --open;
            }
            break;
        case Kind::clip:
            target.clip(c.path);
            break;
        case Kind::setShadow:
            target.setShadow(c.shadow);
            break;
        case Kind::fill:
            target.fillPath(c.path, c.color);
            break;
        case Kind::linearGradient:
            target.fillPath(c.path, LinearGradient { c.start, c.end, c.stops });
            break;
        case Kind::conicGradient:
            target.fillPath(c.path, ConicGradient { c.start, c.angle, c.stops });
            break;
        case Kind::radialGradient:
            target.fillPath(c.path, RadialGradient { c.start, c.startRadius, c.end, c.endRadius, c.stops });
            break;
        case Kind::stroke:
            target.strokePath(c.path, Stroke { c.color, c.lineWidth, c.cap, c.dashes });
            break;
        case Kind::image:
            target.drawImage(c.image, c.bounds, c.opacity);
            break;
        case Kind::text:
            target.drawText(c.text, c.font, c.color, { c.bounds.x, c.bounds.y });
            break;
        }
    }
    for (; open > 0; --open)
        target.restore();
}

RecordingSurface RecordingSurface::independentCopy() const
{
    RecordingSurface copy;
    copy.m_calls = m_calls;
    copy.m_shadows = m_shadows;
    // QFont(font, device) starts a font data of its own, with nothing resolved yet, whenever the
    // device's resolution differs from the font's; of two different ones, at least the second does.
    // Painting gives the font the target's resolution again, so these never show.
    auto probe = [](int dpi) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // The resolution is kept in whole dots per metre, and adding 0.5 rounds it: 71 / 0.0254 =
        // 2795.28 gives 2795, and 73 gives 2874.
        image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
        return image;
    };
    const QImage first = probe(71);
    const QImage second = probe(73);
    for (Call& c : copy.m_calls) {
        if (!c.path.isEmpty())
            c.path = deepCopy(c.path);
        // For a font at 71 dpi the first step still shares its data and the second, at 73, parts
        // from it; one at 96 parts at the first already. Only drawText() fills in a font, so other
        // kinds are passed over.
        if (c.kind == Kind::text)
            c.font = QFont(QFont(c.font, &first), &second);
    }
    return copy;
}
