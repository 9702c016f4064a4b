#pragma once

#include <cstdint>

class QImage;
class QPainter;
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

} // namespace layers
