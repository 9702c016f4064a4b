#pragma once

#include "platform/Surface.h"

#include <QFont>
#include <vector>

class QPainter;
class QPaintDevice;

// The Surface over a QPainter. Constructing it applies the one y-flip of this paint (view y = height −
// Qt y) on top of whatever the painter already has; destroying it gives the painter back as it was.
// Text and images are turned upright locally, so they read the right way up on screen.
//
// Paint into an offscreen QImage with setDevicePixelRatio(2) to get a 2× bitmap of a view measured in
// points; the painter's device scale is left to Qt.
class QPainterSurface final : public Surface {
public:
    QPainterSurface(QPainter& painter, double viewHeight);
    ~QPainterSurface() override;

    QPainterSurface(const QPainterSurface&) = delete;
    QPainterSurface& operator=(const QPainterSurface&) = delete;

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

    void drawCached(const QString& key, const RectF& rect, double margin, double opacity,
        const std::function<void(Surface&, double opacity)>& draw) override;

    // Shadows and cached drawings are kept across paints, up to this many bytes of images in all.
    static constexpr qsizetype imageCacheBudget = 6 << 20;
    static qsizetype imageCacheBytes();
    static void clearImageCache();

private:
    struct ShadowShape;
    bool hasShadow() const;
    template <typename Bounds, typename Draw>
    void drawWithShadow(const ShadowShape* shape, Bounds viewBounds, Draw draw);

    // The font asked for, as the device needs it so its point size stays a view point, and its descent.
    struct DeviceFont {
        QFont font;
        int dpi = 0;
        QFont deviceFont;
        double descent = 0;
    };
    const DeviceFont& deviceFont(const QFont& font, const QPaintDevice* device);

    QPainter& m_painter;
    std::vector<std::optional<Shadow>> m_shadows; // one per saved state, the last is the current one
    std::vector<DeviceFont> m_fonts; // the few fonts of this paint
};
