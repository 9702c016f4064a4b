#pragma once

#include <cstdint>

class QImage;
class QPainter;
class QPoint;
class QRect;
class QRectF;

namespace layers {

// A premultiplied pixel times an alpha of 0...255, rounded as Qt's raster engine rounds it (which now
// and then differs by one from the exact rounding of scaledPixel).
inline uint32_t rasterByteMul(uint32_t pixel, uint32_t alpha)
{
    uint64_t t = ((uint64_t(pixel) | (uint64_t(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * alpha;
    t = ((t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8) & 0x00ff00ff00ff00ffULL;
    return uint32_t(t) | uint32_t(t >> 24);
}

// Draws `source` of a premultiplied `image` into `target` (the painter's coordinates) with the very
// pixels QPainter::drawImage gives when the image lands pixel for pixel on a premultiplied image with
// nothing between (no clip, source over, full opacity): large images are laid by several threads, and
// runs of transparent pixels are skipped. (Below full opacity Qt's rounding is its own; those stay
// with the painter.) False, having drawn nothing, where it does not
// land so; the caller then draws through the painter.
bool blendImageOnto(QPainter& painter, const QRectF& target, const QImage& image, const QRect& source);

// The same with no painter: `source` of `image` laid with its top left on pixel `at` of `device`, both
// premultiplied, as QPainter::drawImage(at, image, source) lays it at full opacity with no clip. False,
// having drawn nothing, for other formats or a source reaching outside the image.
bool blendImageAt(QImage& device, QPoint at, const QImage& image, const QRect& source);

} // namespace layers
