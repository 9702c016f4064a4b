/*
 * Paints a path, fill first and stroke over it, and keeps the coverage so that a shape standing
 * still need not be rasterized each time. Setters pass a value to change() only when it differs,
 * while drawing reads the LayerProperties it is handed. Where blending is possible, the first draw
 * in a place goes through the painter and records its key, the second captures coverage, and later
 * ones just blend it in the current colours. A stroke without a fill can also have its glow's
 * alpha laid by StretchedGlow.
 */
#include "platform/layers/ShapeLayer.h"

#include "platform/layers/KeptCoverage.h"
#include "platform/layers/StretchedGlow.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace layers {

// The last drawn shape and place as a key, with the coverages that belong to it. Colours stay out
// of the key because they are applied only when blending.
struct ShapeLayer::Kept {
    // What decides where the fill and the stroke fall.
    QPainterPath path;
    double lineWidth = 0;
    LineJoin lineJoin = LineJoin::Miter;
    LineCap lineCap = LineCap::Butt;
    FillRule fillRule = FillRule::NonZero;
    QTransform device;
    QSize deviceSize;
    int hints = 0;
    // Rasterized the second time the same shape is drawn in the same place, not the first: a shape that
    // changes every frame would pay for a capture each time.
    std::optional<KeptCoverage> fill, stroke;

    // The comparison is exact, so even a tiny shift of the transform counts as another place. The
    // path comes last because its cost grows with the shape. The cast needs a painter on a QImage,
    // so drawContent asks canBlendOnto first.
    bool holds(const ShapeProperties& s, const QPainter& painter) const
    {
        return lineWidth == s.lineWidth && lineJoin == s.lineJoin && lineCap == s.lineCap && fillRule == s.fillRule
            && device == painter.deviceTransform() && deviceSize == static_cast<const QImage*>(painter.device())->size()
            && hints == int(painter.renderHints()) && path == s.path;
    }
};

namespace {

// The fill rule is held beside the path, so it has to be put on a copy before Qt fills it.
QPainterPath filledPath(const ShapeProperties& s)
{
    QPainterPath path = s.path;
    path.setFillRule(s.fillRule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return path;
}

QPen strokePen(const ShapeProperties& s, const QColor& color)
{
    QPen pen(color, s.lineWidth);
    pen.setJoinStyle(s.lineJoin == LineJoin::Round ? Qt::RoundJoin
            : s.lineJoin == LineJoin::Bevel        ? Qt::BevelJoin
                                                   : Qt::MiterJoin);
    // The platform's default miter limit.
    pen.setMiterLimit(10);
    pen.setCapStyle(s.lineCap == LineCap::Round ? Qt::RoundCap
            : s.lineCap == LineCap::Square      ? Qt::SquareCap
                                                : Qt::FlatCap);
    return pen;
}

QSize deviceSizeOf(const QPainter& painter)
{
    return static_cast<const QImage*>(painter.device())->size();
}

// A width of 0 must count as no stroke, since Qt draws a zero-width pen as a one-pixel cosmetic
// line.
bool strokes(const ShapeProperties& s)
{
    return s.strokeColor.isVisible() && s.lineWidth > 0;
}

// Whether Qt draws the stroke with its outline filled once: lines of a device pixel or thinner go
// through its cosmetic stroker instead, which may lay a pixel twice, so no coverage stands for them.
bool strokeIsFilledOnce(const ShapeProperties& s, const QTransform& device)
{
    // The larger stretch towards device x or y is the scale. At a uniform scale of 2, a width of
    // 0.5 gives 1.0 and fails, while 0.6 gives 1.2 and passes.
    const double scale = std::sqrt(std::max(device.m11() * device.m11() + device.m21() * device.m21(),
        device.m12() * device.m12() + device.m22() * device.m22()));
    return s.lineWidth * scale > 1.001;
}

} // namespace

// Defined here, where Kept is complete, because the unique_ptr needs the full type to destroy it.
ShapeLayer::ShapeLayer() = default;
ShapeLayer::~ShapeLayer() = default;

std::shared_ptr<ShapeLayer> ShapeLayer::create()
{
    return std::shared_ptr<ShapeLayer>(new ShapeLayer);
}

void ShapeLayer::setPath(const QPainterPath& path)
{
    if (model().shape.path == path)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.shape.path = path; });
}

void ShapeLayer::setFillColor(const Color& color)
{
    if (model().shape.fillColor == color)
        return;
    change(KeyPath::FillColor, [&](LayerProperties& p) { p.shape.fillColor = color; });
}

void ShapeLayer::setStrokeColor(const Color& color)
{
    if (model().shape.strokeColor == color)
        return;
    change(KeyPath::StrokeColor, [&](LayerProperties& p) { p.shape.strokeColor = color; });
}

void ShapeLayer::setLineWidth(double width)
{
    if (model().shape.lineWidth == width)
        return;
    // NaN equals nothing, so it gets past the test above and is dropped here, as infinities are;
    // the old width stays.
    if (std::isfinite(width))
        change(KeyPath::LineWidth, [&](LayerProperties& p) { p.shape.lineWidth = width; });
}

void ShapeLayer::setLineJoin(LineJoin join)
{
    if (model().shape.lineJoin == join)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.shape.lineJoin = join; });
}

void ShapeLayer::setLineCap(LineCap cap)
{
    if (model().shape.lineCap == cap)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.shape.lineCap = cap; });
}

void ShapeLayer::setFillRule(FillRule rule)
{
    if (model().shape.fillRule == rule)
        return;
    change(KeyPath::Unknown, [&](LayerProperties& p) { p.shape.fillRule = rule; });
}

// Gives 0 to 2 by the same tests drawContent paints by, so the two must change together. A visible
// fill with a line width of 0 counts 1.
int ShapeLayer::contentPieces(const LayerProperties& p) const
{
    if (p.shape.path.isEmpty())
        return 0;
    return (p.shape.fillColor.isVisible() ? 1 : 0) + (p.shape.strokeColor.isVisible() && p.shape.lineWidth > 0 ? 1 : 0);
}

void ShapeLayer::drawContent(QPainter& painter, const LayerProperties& p, double) const
{
    const ShapeProperties& s = p.shape;
    if (s.path.isEmpty())
        return;
    // A stroke too thin for coverage sends the fill to the painter too, and leaves the kept record
    // as it was.
    if (KeptCoverage::canBlendOnto(painter) && (!strokes(s) || strokeIsFilledOnce(s, painter.deviceTransform()))) {
        if (m_kept && m_kept->holds(s, painter)) {
            const QSize size = m_kept->deviceSize;
            const QTransform device = m_kept->device;
            const int hints = m_kept->hints;
            if (s.fillColor.isVisible()) {
                // Captured on demand, as the fill may become visible only after the record was
                // made. Opaque white records plain coverage; blendOnto brings the colour.
                if (!m_kept->fill)
                    m_kept->fill = KeptCoverage::capture(
                        size, device, hints, [&](QPainter& q) { q.fillPath(filledPath(s), Qt::white); });
                m_kept->fill->blendOnto(painter, s.fillColor.toQColor());
            }
            if (strokes(s)) {
                if (!m_kept->stroke)
                    m_kept->stroke = KeptCoverage::capture(size, device, hints,
                        [&](QPainter& q) { q.strokePath(filledPath(s), strokePen(s, Qt::white)); });
                m_kept->stroke->blendOnto(painter, s.strokeColor.toQColor());
            }
            return;
        }
        // For a new shape or place, the empty coverages replace the old ones and this draw goes on
        // to the painter below.
        if (!m_kept)
            m_kept = std::make_unique<Kept>();
        *m_kept = Kept { s.path, s.lineWidth, s.lineJoin, s.lineCap, s.fillRule, painter.deviceTransform(),
            deviceSizeOf(painter), int(painter.renderHints()), {}, {} };
    }
    if (s.fillColor.isVisible())
        painter.fillPath(filledPath(s), s.fillColor.toQColor());
    if (strokes(s))
        painter.strokePath(filledPath(s), strokePen(s, s.strokeColor.toQColor()));
}

bool ShapeLayer::layGlowAlpha(QImage& alpha, QPoint origin, QSize size, const QTransform& toPixels,
    const LayerProperties& p, double sigma, const QColor& tint, int hints) const
{
    const ShapeProperties& s = p.shape;
    // GlowStroke describes a stroke alone, so a visible fill is declined here. On false, alpha is
    // untouched.
    if (s.path.isEmpty() || s.fillColor.isVisible() || !strokes(s))
        return false;
    const GlowStroke glow { filledPath(s), strokePen(s, s.strokeColor.toQColor()), toPixels, size, sigma, tint,
        QPainter::RenderHints(hints) };
    const std::optional<StretchedGlow> stretched = StretchedGlow::plan(glow);
    if (!stretched)
        return false;
    stretched->layAlpha(alpha, origin);
    return true;
}

} // namespace layers
