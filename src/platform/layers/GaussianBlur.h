#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace layers {

// What lies beyond the image's edges while blurring: Clamp repeats the edge pixels (so an opaque image
// stays opaque and its borders do not darken), Transparent is empty (a blur that spreads outward).
enum class BlurEdges { Clamp, Transparent };

// A Gaussian blur with standard deviation `sigma` in pixels: the image is padded (by replicating its
// edge pixels, or with transparency), blurred, and cropped back to its own size. The result is
// premultiplied ARGB32 with the source's device pixel ratio. Small sigmas use an exact kernel, larger
// ones three box passes, which stay within a few percent of the true curve at any size.
//
// Pure: safe to call on a worker thread on images no other thread writes.
QImage gaussianBlurred(const QImage& image, double sigma, BlurEdges edges = BlurEdges::Clamp);

// A blur for soft effects (shadows, glows, layer blurs) with transparent edges. Wide ones are blurred at
// a quarter or half size and scaled back with bilinear reads: at those radii the result stays within a
// few levels of the full-size blur, and it costs a tenth. With a valid `tint`, the image's alpha takes
// that colour first (a shadow of the image's shape).
QImage softBlurred(const QImage& image, double sigma, const QColor& tint = QColor());

// How far, in pixels, a pixel of softBlurred's result reads its source: content further away than this
// does not change it. Drawings that are stretched after blurring keep their cuts this far from anything
// that is not the same along the cut.
int softBlurReach(double sigma);
// The step, in pixels, at which softBlurred's result repeats along a source that is the same everywhere:
// the size of the blocks a wide blur is shrunk by (1 when it is not shrunk). A cut out of such a source
// keeps the result's pixels on both sides only when it is a whole number of steps wide.
int softBlurStep(double sigma);

// Runs body(first, end) over parts of [0, count), on the blur's workers (started once and kept) and the
// calling thread together, when `pixels` is large enough to gain from it; otherwise on the calling
// thread alone. Returns when every part is done. Other per-pixel passes over large images use it too.
void runInParts(int count, size_t pixels, const std::function<void(int first, int end)>& body);

// runInParts over items of uneven size, such as the row runs of a glow's band (long rows along its top
// and bottom, short pairs between them): `totals[i]` is the pixels of items 0...i, and the parts are cut
// where the running total divides evenly, so that no part is left holding every long row.
void runInEvenParts(const std::vector<size_t>& totals, const std::function<void(int first, int end)>& body);

// One premultiplied pixel scaled by an alpha of 0...255, rounded.
inline uint32_t scaledPixel(uint32_t pixel, uint32_t alpha)
{
    uint32_t rb = (pixel & 0x00ff00ff) * alpha + 0x00800080;
    uint32_t ag = ((pixel >> 8) & 0x00ff00ff) * alpha + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    return rb | ag;
}

// Asks for the cache lines of the first bytes of a span ahead of their use. A glow's band is many short
// runs far apart in large images: too short for the processor to notice a stream and fetch ahead, so
// without this every run starts by waiting on memory.
inline void prefetchSpan(const void* at, size_t bytes, bool forWriting)
{
    constexpr size_t line = 64, most = 16 * line;
    const auto* p = static_cast<const char*>(at);
    bytes = std::min(bytes, most);
    for (size_t offset = 0; offset < bytes + line; offset += line) {
        if (forWriting)
            __builtin_prefetch(p + offset, 1, 3);
        else
            __builtin_prefetch(p + offset, 0, 3);
    }
}

#ifdef __SSE2__
// scaledPixel on colour channels unpacked to 16-bit lanes (0...255), each scaled by its own alpha lane
// (0...255). For t = x·a + 128 below 2^16, (t·257) >> 16 equals scaledPixel's (t + (t >> 8)) >> 8, in
// one multiply instead of two shifts and an add.
inline __m128i scaledLanes(__m128i lanes, __m128i alpha)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(lanes, alpha), _mm_set1_epi16(0x80));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
#endif

} // namespace layers
