#pragma once

#include "platform/Surface.h"

namespace testsupport {

// Passes every call on to another surface but keeps nothing: cached drawings are drawn call by call,
// as a surface without a cache draws them. Frames drawn through it are the reference that cached
// frames must match.
class UncachedSurface final : public Surface {
public:
    explicit UncachedSurface(Surface& target)
        : m_target(target)
    {
    }

    void save() override { m_target.save(); }
    void restore() override { m_target.restore(); }
    void clip(const QPainterPath& path) override { m_target.clip(path); }
    void setShadow(std::optional<Shadow> shadow) override { m_target.setShadow(shadow); }
    void fillPath(const QPainterPath& path, const QColor& color) override { m_target.fillPath(path, color); }
    void fillPath(const QPainterPath& path, const LinearGradient& gradient) override
    {
        m_target.fillPath(path, gradient);
    }
    void fillPath(const QPainterPath& path, const ConicGradient& gradient) override
    {
        m_target.fillPath(path, gradient);
    }
    void fillPath(const QPainterPath& path, const RadialGradient& gradient) override
    {
        m_target.fillPath(path, gradient);
    }
    void strokePath(const QPainterPath& path, const Stroke& stroke) override { m_target.strokePath(path, stroke); }
    void drawImage(const QImage& image, const RectF& dest, double opacity) override
    {
        m_target.drawImage(image, dest, opacity);
    }
    void drawText(const QString& text, const QFont& font, const QColor& color, PointF origin) override
    {
        m_target.drawText(text, font, color, origin);
    }

private:
    Surface& m_target;
};

} // namespace testsupport
