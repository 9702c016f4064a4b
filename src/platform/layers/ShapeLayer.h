#pragma once

#include "platform/layers/Layer.h"

#include <memory>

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
    // A stroke without a fill whose outline has long straight runs is drawn small and stretched (see
    // StretchedGlow).
    bool layGlowAlpha(QImage& alpha, QPoint origin, QSize size, const QTransform& toPixels,
        const LayerProperties& properties, double sigma, const QColor& tint, int hints) const override;

    ~ShapeLayer() override;

protected:
    ShapeLayer();
    std::shared_ptr<Layer> makeSameKind() const override { return create(); }

private:
    struct Kept;
    // The fill's and the stroke's pixels on the device last drawn on, kept while the path, its stroking
    // and the device transform stay: colours and opacity may change and still reuse them.
    mutable std::unique_ptr<Kept> m_kept;
};

} // namespace layers
