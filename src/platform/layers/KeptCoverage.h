#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <vector>

class QImage;
class QPainter;

namespace layers {

// What one antialiased fill covers on a device: the spans Qt's rasterizer produces, each pixel with its
// coverage. Drawing it again in any colour and at any painter opacity gives the very pixels Qt's solid
// fill of the same path would, without flattening, stroking and rasterizing the path again: the island's
// outlines span the whole open island and cost milliseconds a frame to rasterize, for a few thousand
// pixels of edge.
class KeptCoverage {
public:
    // Rasterizes what `draw` paints on a device of `deviceSize`, through `deviceTransform` with `hints`;
    // `draw` must paint in opaque white with a solid brush or pen (only where it paints matters).
    static KeptCoverage capture(
        QSize deviceSize, const QTransform& deviceTransform, int hints, const std::function<void(QPainter&)>& draw);

    // As capture, for drawings made of pieces that may overlap (the glyphs of a line): `draw` paints
    // piece i of `count` and returns the rectangle of the painter's device it may touch (`touched`
    // gathers them, in the device's pixels). Each
    // piece's pixels are kept apart and laid in turn, as Qt lays one glyph over the one before.
    // Only pixels inside `area` (device pixels, where the pieces lie) are kept; the capture draws on an
    // image of that size, whatever the device's.
    static KeptCoverage captureEach(QSize deviceSize, const QRect& area, const QTransform& deviceTransform,
        int hints, int count, const std::function<QRect(QPainter&, int)>& draw, QRect* touched = nullptr);

    // Whether `painter` draws straight onto a premultiplied image with nothing between (no clip, source
    // over), so that blendOnto may stand in for its fill.
    static bool canBlendOnto(const QPainter& painter);

    // Lays the kept pixels in `color` over the painter's image, at the painter's opacity, exactly as its
    // solid fill would. Only where canBlendOnto holds.
    // `origin` is the device pixel that lands on the image's (0, 0), for laying them on a piece of it.
    void blendOnto(QPainter& painter, const QColor& color, QPoint origin = QPoint()) const;

    size_t pixels() const { return m_coverage.size() + m_solidPixels; }

private:
    // Keeps the pixels of `area` of a capture image and clears them there; `origin` is the device pixel
    // at the image's (0, 0).
    void take(QImage& image, const QRect& area, QPoint origin);

    // A run of pixels of one row; `offset` indexes its coverages, or is -1 where every pixel is covered.
    struct Span {
        int y, x, length;
        int offset;
    };
    std::vector<Span> m_spans;
    std::vector<uint8_t> m_coverage;
    size_t m_solidPixels = 0;
};

} // namespace layers
