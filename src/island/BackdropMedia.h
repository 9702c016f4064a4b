#pragma once

#include "platform/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <vector>

// Decoding and blurring of the island backdrop's media, apart from the backdrop's layers so that it can
// run on a worker: every function here is pure and touches no shared state.
namespace BackdropMedia {

// A decoded still or animation. An animation has two frames or more, each with its start time in
// seconds; `total` is the length of one loop. `error` is empty when something decoded.
struct Decoded {
    std::vector<QImage> frames;
    std::vector<double> starts;
    double total = 0;
    bool animated() const { return frames.size() >= 2; }
};

struct Limits {
    // Every decoded frame at most this long on its longer side.
    int maxPixelSize = 3000;
    // Animations look at no more frames than this.
    int maxFrames = 240;
    // No frame shows shorter than this.
    double minDelay = 0.02;
    // The largest cover rectangle the island can show, in pixels; animation frames are shrunk until
    // they just cover it. Empty means no such limit.
    QSize largestCover;
    // An animation stops taking frames once its decoded frames would pass this many bytes.
    std::size_t byteBudget = std::size_t(256) << 20;
    // The file and its header: a larger file or a larger claimed picture is refused before decoding.
    Picture::Limits picture;
};

// The delay of each image of a GIF file, in file order, as its Graphic Control Extension gives it in
// seconds; nothing for an image without one. Reads the blocks only; a truncated file gives the images
// seen so far. Not a GIF: empty.
std::vector<std::optional<double>> gifDelays(const QByteArray& data);

// Decodes a still (turned as the file says) or an animation's frames with their timing. With a
// `blurRadius` above 0 (pixels of a frame at most maxPixelSize long) every frame is blurred (sigma =
// radius × 0.5); a frame shrunk further for the cover gets the radius shrunk alike, so it looks the same
// on screen. A strong blur is worked on the frame shrunk by whole blocks and kept at that size: the
// layer fills the cover with it, and what the blur took away needs no pixels. Nothing when no frame
// decodes, when the file or its header is over `limits.picture`, or when `stop` is asked for: the
// decoder looks between frames, so a long animation never holds up the worker's owner.
std::optional<Decoded> decode(
    const QString& path, double blurRadius, const Limits& limits = {}, std::stop_token stop = {});

// The image blur of stills and animation frames: an edge-clamped Gaussian with sigma = radius × 0.5
// (pixels). A failed blur gives the image unchanged.
QImage blurred(const QImage& image, double radius);

// How decode blurs a frame: sigma = radius × 0.5 pixels, worked (and kept) at the reduced size a
// strong blur allows.
QImage blurredFrame(const QImage& image, double radius);

// A video frame blurred by `blurPoints` as it shows on a cover of `coverPoints` (the layer's frame,
// bleed included, aspect-filled), worked at reduced size like a strong still blur: the result is
// smaller than the frame and the layer scales it up. Gives the frame unchanged when it or the cover
// is empty.
QImage blurredVideoFrame(const QImage& frame, double blurPoints, QSizeF coverPoints);

// A cover still blurred like the live video layer: `blur` points on a cover of width × height points
// grown by ceil(3 × blur) on every side. A failed blur gives nothing.
std::optional<QImage> blurredCoverStill(const QImage& image, double blur, double width, double height);

// A file name that stays inside its folder: not empty, no "/", no NUL, not "." or "..".
bool plainFileName(const QString& name);

}
