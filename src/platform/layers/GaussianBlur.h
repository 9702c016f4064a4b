#pragma once

#include <QImage>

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

} // namespace layers
