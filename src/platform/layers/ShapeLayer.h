#pragma once

#include "platform/layers/Layer.h"

namespace layers {

// A path in the layer's coordinates (y up), filled and then stroked.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create();

    const QPainterPath& path() const { return model().shape.path; }
    void setPath(const QPainterPath& path);
    Color fillColor() const { return model().shape.fillColor; }
    void setFillColor(const Color& color);
    Color strokeColor() const { return model().shape.strokeColor; }
    void setStrokeColor(const Color& color);
    double lineWidth() const { return model().shape.lineWidth; }
    void setLineWidth(double width);
    LineJoin lineJoin() const { return model().shape.lineJoin; }
    void setLineJoin(LineJoin join);
    LineCap lineCap() const { return model().shape.lineCap; }
    void setLineCap(LineCap cap);
    FillRule fillRule() const { return model().shape.fillRule; }
    void setFillRule(FillRule rule);

    void drawContent(QPainter& painter, const LayerProperties& properties, double parentTime) const override;
    int contentPieces(const LayerProperties& properties) const override;

protected:
    ShapeLayer() = default;
    std::shared_ptr<Layer> makeSameKind() const override { return create(); }
};

} // namespace layers
