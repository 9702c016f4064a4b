#include "platform/layers/ShapeLayer.h"

#include <QPainter>
#include <cmath>

namespace layers {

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
    QPainterPath path = s.path;
    path.setFillRule(s.fillRule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (s.fillColor.isVisible())
        painter.fillPath(path, s.fillColor.toQColor());
    if (s.strokeColor.isVisible() && s.lineWidth > 0) {
        QPen pen(s.strokeColor.toQColor(), s.lineWidth);
        pen.setJoinStyle(s.lineJoin == LineJoin::Round ? Qt::RoundJoin
                : s.lineJoin == LineJoin::Bevel        ? Qt::BevelJoin
                                                       : Qt::MiterJoin);
        // The platform's default miter limit.
        pen.setMiterLimit(10);
        pen.setCapStyle(s.lineCap == LineCap::Round ? Qt::RoundCap
                : s.lineCap == LineCap::Square      ? Qt::SquareCap
                                                    : Qt::FlatCap);
        painter.strokePath(path, pen);
    }
}

} // namespace layers
