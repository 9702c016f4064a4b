#pragma once

#include <QImage>
#include <cstddef>

// Application icons re-rendered once per size at twice their resolution, so drawing an icon every
// frame is a bitmap copy. Entries are keyed by the source image's identity (QImage::cacheKey): a new
// image object for the same application makes a new entry. Main thread only.
namespace IconCache {
inline constexpr std::size_t limit = 200;

// The image as a square of `size` points (rounded to the nearest 0.5) with device pixel ratio 2; the
// source itself, uncached, when the rounded size is below 1.
QImage image(const QImage& source, double size);

std::size_t count();
void clear();
}
