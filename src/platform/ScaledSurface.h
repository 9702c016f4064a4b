#pragma once

#include "platform/Surface.h"

// Passes every call on to another surface, scaled by a factor about a fixed view point: paths, images,
// gradient ends and text origins move toward (or away from) the point, and text sizes and gradient radii
// scale with them. Shadows are passed unchanged, as the platform's shadows ignore the drawing's scale.
// Used for a press that shrinks a whole group of drawings about its centre.
//
//   surface.save();
//   ScaledSurface shrunk(surface, 0.985, plate.center());
//   drawEverything(shrunk);
//   surface.restore();
class ScaledSurface final : public Surface {
public:
    ScaledSurface(Surface& target, double scale, PointF center);

    void save() override;
    void restore() override;
    void clip(const QPainterPath& path) override;
    void setShadow(std::optional<Shadow> shadow) override;
    void fillPath(const QPainterPath& path, const QColor& color) override;
    void fillPath(const QPainterPath& path, const LinearGradient& gradient) override;
    void fillPath(const QPainterPath& path, const ConicGradient& gradient) override;
    void fillPath(const QPainterPath& path, const RadialGradient& gradient) override;
    void strokePath(const QPainterPath& path, const Stroke& stroke) override;
    void drawImage(const QImage& image, const RectF& dest, double opacity) override;
    void drawText(const QString& text, const QFont& font, const QColor& color, PointF origin) override;

    PointF map(PointF p) const;
    RectF map(const RectF& r) const;
    QPainterPath map(const QPainterPath& path) const;

private:
    Surface& m_target;
    double m_scale;
    PointF m_center;
};
