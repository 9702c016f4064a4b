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
    void fillGrowingPath(const QPainterPath& path, const QColor& color, const QPainterPath& settled, double scale,
        PointF centre) override;
    void drawImage(const QImage& image, const RectF& dest, double opacity) override;
    void drawText(const QString& text, const QFont& font, const QColor& color, PointF origin) override;

    void drawCached(const QString& key, const RectF& rect, double margin, double opacity,
        const std::function<void(Surface&, double opacity)>& draw) override;

    // A surface may paint on any thread, into an image no other thread touches. Its caches below are
    // kept per thread; the functions that read or clear them act on the calling thread's.

    // Shadows and cached drawings are kept across paints, up to this many bytes of images in all; one
    // image may take a quarter of it, enough for a whole card or plate of a widget at 2×.
    static constexpr qsizetype imageCacheBudget = 12 << 20;
    static qsizetype imageCacheBytes();
    static void clearImageCache(); // the retained images below as well

    // Solid fills, strokes and lines of text drawn again unchanged are blitted from an image of their
    // own, up to this many bytes of images in all.
    static constexpr qsizetype retainedBudget = 8 << 20;
    static qsizetype retainedBytes();
    static int retainedCount();
    static void clearRetained();

    // Lines of text are shaped once and kept, by text, font and device resolution, up to this many.
    static constexpr int shapedTextCacheSize = 1024;
    static int shapedTextCount();
    static void clearShapedTextCache();

    // Empties every cache of the calling thread, fonts included; a worker that paints now and then
    // calls it after each job, so nothing of Qt's text machinery outlives the job on that thread.
    static void releaseThreadCaches();

private:
    struct ShadowShape;
    struct Growth;
    bool hasShadow() const;
    // Draws the current shadow of a drawing, not the drawing. With a shape it is kept as a mask of the
    // shape drawn opaque; without one (gradients) `draw` paints the drawing itself and nothing is kept.
    template <typename Bounds, typename Draw>
    void castShadow(const ShadowShape* shape, Bounds viewBounds, Draw draw, const Growth* growth = nullptr);
    void castFillShadow(const QPainterPath& path, const QColor& color, const Growth* growth);
    void fillWithoutShadow(const QPainterPath& path, const QColor& color);
    // The clips set through this surface in device pixels, or null when the painter came clipped.
    const std::vector<QPainterPath>* knownClip() const;

    QPainter& m_painter;
    std::vector<std::optional<Shadow>> m_shadows; // one per saved state, the last is the current one
    // The clips this surface set, in device pixels, one list per saved state; a clip the painter came
    // with is not known, and nothing is drawn around it.
    std::vector<std::vector<QPainterPath>> m_clips;
    bool m_clippedBefore = false;
};
