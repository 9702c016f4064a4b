#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Small pictures for the photo wall, decoded at reduced size where the format allows it. Pure and
// safe on any thread.
namespace PhotoThumbnail {

// The longer side of a thumbnail, in pixels.
inline constexpr int maxPixels = 640;

// `size` shrunk to fit maxPixels on its longer side, aspect kept and each side at least 1; a size that
// already fits (or is empty) is returned as it is.
QSize fitted(QSize size);

// The picture at `path` with its orientation applied, its longer side at most maxPixels and device
// pixel ratio 1 (so its size in points is its size in pixels); a null image when it cannot be read.
// The file is read whole under Picture's size cap first (a FIFO or a sparse giant gives nothing at
// once), then HEIC and HEIF go through libheif (the primary image with its transformations), everything
// else through Picture::decode: a header claiming a gigantic picture fails before anything is allocated.
QImage make(const QString& path);

}
