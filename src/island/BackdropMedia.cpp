/*
 * Decodes picture files into premultiplied frames with start times in seconds, and blurs images
 * for use behind other content. `decode` reads the file under its limits, then takes the still or
 * the animated path; both scale down first and blur afterwards. Most blurs run on a block-averaged
 * copy and return that smaller size, while `blurred` and `blurredCoverStill` keep the pixel size
 * they were given. A stop request is noticed after the file is read and between animation frames,
 * and yields no result.
 */
#include "island/BackdropMedia.h"

#include "platform/layers/GaussianBlur.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace BackdropMedia {

namespace {

// Past the colour table of a packed field whose top bit says one follows.
int colourTableBytes(unsigned char packed)
{
    // The low three bits n stand for 2^(n+1) colours of three bytes: 0x87 gives 768 bytes, 0x80
    // gives 6.
    return (packed & 0x80) ? 3 * (1 << ((packed & 0x07) + 1)) : 0;
}

// Past a chain of data sub-blocks (each a length byte and that many bytes, ended by a zero length).
qsizetype skipSubBlocks(const QByteArray& d, qsizetype pos)
{
    // In cut-off data the result can lie past the end; the caller's own position test then ends
    // its walk.
    while (pos < d.size()) {
        const auto n = static_cast<unsigned char>(d[pos++]);
        if (n == 0)
            break;
        pos += n;
    }
    return pos;
}

// The block shrink reads pixels as 32-bit words and needs this layout. Premultiplied values also
// keep transparent pixels from tinting a mean.
QImage premultiplied(QImage image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The factor that brings a frame to at most `limits.maxPixelSize` on its longer side.
double thumbnailFactor(QSize size, const Limits& limits)
{
    // A frame of 4000 × 3000 under a limit of 2000 gives 0.5. The result is at most 1, so small
    // frames are not enlarged.
    const int longer = std::max(size.width(), size.height());
    return longer > limits.maxPixelSize ? double(limits.maxPixelSize) / longer : 1.0;
}

// The image shrunk by a whole factor, each pixel the mean of its factor × factor block (edge blocks
// are cut short): a cheap shrink that does not alias, for images about to be blurred anyway.
QImage shrunkByBlocks(const QImage& source, int factor)
{
    if (factor <= 1)
        return source;
    const QImage image = premultiplied(source);
    // Division rounds down: 103 columns by 4 give 25 blocks, and the last 3 columns are not read.
    // The max keeps one block for an image smaller than the factor.
    const int w = std::max(1, image.width() / factor);
    const int h = std::max(1, image.height() / factor);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return image;
    // Each part writes only its own rows of `out` and merely reads `image`, so parts need no lock
    // between them.
    layers::runInParts(h, size_t(image.width()) * size_t(image.height()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* target = reinterpret_cast<quint32*>(out.scanLine(y));
            const int y0 = y * factor;
            const int y1 = std::min(image.height(), y0 + factor);
            for (int x = 0; x < w; ++x) {
                const int x0 = x * factor;
                const int x1 = std::min(image.width(), x0 + factor);
                // The sums fit 32 bits for blocks of up to about 16.8 million pixels, a factor of
                // roughly 4100.
                quint32 a = 0, r = 0, g = 0, b = 0;
                for (int sy = y0; sy < y1; ++sy) {
                    const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(sy));
                    for (int sx = x0; sx < x1; ++sx) {
                        const quint32 p = line[sx];
                        a += p >> 24;
                        r += (p >> 16) & 0xFF;
                        g += (p >> 8) & 0xFF;
                        b += p & 0xFF;
                    }
                }
                const quint32 n = quint32((y1 - y0) * (x1 - x0));
                // All four channels are divided by the same count and rounded down, so no colour
                // exceeds alpha and the result is still validly premultiplied.
                target[x] = ((a / n) << 24) | ((r / n) << 16) | ((g / n) << 8) | (b / n);
            }
        }
    });
    return out;
}

// A blur of sigma pixels worked on the image shrunk so that about two pixels of sigma remain; the
// result stays at the smaller size (the layer scales its contents to the cover anyway).
QImage blurredSmall(const QImage& image, double sigma)
{
    // A sigma of 20 gives a factor of 10 and leaves 2; below 3 the factor is 1 and nothing is
    // shrunk.
    const int factor = std::max(1, int(std::lround(sigma / 2)));
    const QImage small = shrunkByBlocks(image, factor);
    // The sigma follows the real width ratio, which differs from 1 / factor when the width does
    // not divide evenly.
    QImage out = layers::gaussianBlurred(small, sigma * small.width() / image.width(), layers::BlurEdges::Clamp);
    return out.isNull() ? small : out;
}

QImage scaledBy(const QImage& image, double factor)
{
    if (factor >= 1)
        return image;
    const QSize size(std::max(1, int(std::lround(image.width() * factor))),
        std::max(1, int(std::lround(image.height() * factor))));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<Decoded> decodeStill(QImageReader& reader, double blurRadius, const Limits& limits)
{
    const QSize size = reader.size();
    // Must precede the read. The box is square, so a quarter turn applied while reading cannot
    // push a side over the limit.
    if (size.isValid() && thumbnailFactor(size, limits) < 1)
        reader.setScaledSize(size.scaled(limits.maxPixelSize, limits.maxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A reader that cannot scale while decoding gave the full size.
    image = premultiplied(scaledBy(image, thumbnailFactor(image.size(), limits)));
    // The sigma is half the radius, in pixels of the already reduced image.
    if (blurRadius > 0)
        image = blurredSmall(image, blurRadius * 0.5);
    Decoded out;
    out.frames.push_back(std::move(image));
    out.starts.push_back(0);
    return out;
}

std::optional<Decoded> decodeAnimation(
    Picture::Reader& picture, int count, double blurRadius, const Limits& limits, const std::stop_token& stop)
{
    QImageReader& reader = picture.qt();
    std::vector<std::optional<double>> delays;
    if (reader.format() == "gif")
        delays = gifDelays(picture.bytes());
    Decoded out;
    std::size_t bytes = 0;
    double time = 0;
    const int frames = std::min(count, limits.maxFrames);
    for (int i = 0; i < frames; ++i) {
        if (stop.stop_requested())
            return std::nullopt;
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) {
            // A frame that does not decode takes no time; a reader that cannot go on ends the loop.
            if (!reader.canRead())
                break;
            continue;
        }
        const double thumb = thumbnailFactor(frame.size(), limits);
        double factor = thumb;
        // A frame need not be larger than it takes to fill the largest cover: 800 × 600 for 400 ×
        // 400 scales by 2/3 to 533 × 400, not by 1/2.
        if (limits.largestCover.isValid() && !limits.largestCover.isEmpty()) {
            const double cover = std::max(double(limits.largestCover.width()) / frame.width(),
                double(limits.largestCover.height()) / frame.height());
            factor = std::min(factor, cover);
        }
        frame = premultiplied(scaledBy(frame, factor));
        const std::size_t size = std::size_t(frame.sizeInBytes());
        // The first frame is kept even when it alone exceeds the budget; a later one that does not
        // fit ends the animation early. Sizes are counted before the blur.
        if (!out.frames.empty() && bytes + size > limits.byteBudget)
            break;
        // The radius is meant for the thumbnail's pixels, so it shrinks along when the cover made
        // the frame smaller: a thumb of 0.5 and a factor of 0.25 halve it.
        if (blurRadius > 0)
            frame = blurredSmall(frame, blurRadius * 0.5 * factor / thumb);
        // `i` also counts frames that failed to decode, which keeps it in step with the file's
        // delay list. Unknown delays count as 0.1 s, and a stated 0 is raised to `minDelay`.
        const double delay = i < int(delays.size()) && delays[size_t(i)] ? *delays[size_t(i)] : 0.1;
        out.frames.push_back(std::move(frame));
        out.starts.push_back(time);
        bytes += size;
        time += std::max(delay, limits.minDelay);
    }
    if (out.frames.empty())
        return std::nullopt;
    out.total = time;
    // A single surviving frame is a still: a total of 0 leaves nothing to play.
    if (out.frames.size() < 2) {
        out.starts = { 0 };
        out.total = 0;
    }
    return out;
}

} // namespace

// Walks the blocks without decoding pixels and returns one entry per image block, empty where no
// delay was stated. Damaged or cut-off data ends the walk and keeps the entries found so far.
std::vector<std::optional<double>> gifDelays(const QByteArray& d)
{
    std::vector<std::optional<double>> delays;
    if (d.size() < 13 || !d.startsWith("GIF8"))
        return delays;
    qsizetype pos = 13 + colourTableBytes(static_cast<unsigned char>(d[10]));
    std::optional<double> pending;
    while (pos < d.size()) {
        const auto block = static_cast<unsigned char>(d[pos++]);
        if (block == 0x21) {
            if (pos >= d.size())
                break;
            const auto label = static_cast<unsigned char>(d[pos++]);
            // `pos` stays on the length byte, so the skip below passes this block like any other
            // extension. The delay is stored low byte first: 0x0A 0x00 is 10 hundredths, or 0.1 s.
            if (label == 0xF9 && pos + 5 <= d.size() && d[pos] == 4) {
                const int hundredths
                    = static_cast<unsigned char>(d[pos + 2]) | (static_cast<unsigned char>(d[pos + 3]) << 8);
                pending = hundredths / 100.0;
            }
            pos = skipSubBlocks(d, pos);
        } else if (block == 0x2C) {
            if (pos + 9 > d.size())
                break;
            const auto packed = static_cast<unsigned char>(d[pos + 8]);
            pos += 9 + colourTableBytes(packed) + 1; // and the LZW code size
            pos = skipSubBlocks(d, pos);
            delays.push_back(pending);
            // A delay belongs to the next image only; without the reset, later images would
            // inherit it.
            pending.reset();
        } else {
            break; // the trailer, or something that is no GIF block
        }
    }
    return delays;
}

std::optional<Decoded> decode(const QString& path, double blurRadius, const Limits& limits, std::stop_token stop)
{
    std::optional<QByteArray> bytes = Picture::readFile(path, limits.picture);
    if (!bytes || stop.stop_requested())
        return std::nullopt;
    // `reader` refers into `picture`, which has to stay alive until decoding is done.
    Picture::Reader picture(std::move(*bytes), limits.picture);
    QImageReader& reader = picture.qt();
    reader.setAutoTransform(true);
    if (!reader.canRead() || !picture.fits())
        return std::nullopt;
    const int count = reader.supportsAnimation() ? reader.imageCount() : 1;
    // A count of 0, from a reader that cannot tell, takes the still path too.
    if (count < 2)
        return decodeStill(reader, blurRadius, limits);
    return decodeAnimation(picture, count, blurRadius, limits, stop);
}

QImage blurredFrame(const QImage& image, double radius)
{
    if (image.isNull() || !(radius > 0))
        return image;
    return blurredSmall(image, radius * 0.5);
}

QImage blurred(const QImage& image, double radius)
{
    if (image.isNull() || !(radius > 0))
        return image;
    // Works at full size, unlike `blurredFrame`; if the blur fails, the sharp image is returned.
    QImage out = layers::gaussianBlurred(image, radius * 0.5, layers::BlurEdges::Clamp);
    return out.isNull() ? image : out;
}

QImage blurredVideoFrame(const QImage& frame, double blurPoints, QSizeF coverPoints)
{
    if (frame.isNull() || !(coverPoints.width() > 0) || !(coverPoints.height() > 0) || !(blurPoints > 0))
        return frame;
    // Points per frame pixel once the frame fills the cover.
    const double pointsPerPixel
        = std::max(coverPoints.width() / frame.width(), coverPoints.height() / frame.height());
    // A 1920 × 1080 frame over 960 × 540 points has 0.5 points per pixel, so a blur of 10 points
    // is a sigma of 20 pixels and the result comes out at 192 × 108.
    const double sigma = blurPoints / pointsPerPixel;
    return blurredSmall(frame, sigma);
}

std::optional<QImage> blurredCoverStill(const QImage& image, double blur, double width, double height)
{
    if (image.isNull())
        return std::nullopt;
    // The cover reaches three sigmas past each edge. A blur of 10 over 400 × 300 makes it 460 ×
    // 360; a 920 × 720 image then has 0.5 points per pixel and gets a sigma of 20.
    const double bleed = std::ceil(3 * blur);
    const double pointsPerPixel
        = std::max((width + 2 * bleed) / image.width(), (height + 2 * bleed) / image.height());
    if (!(pointsPerPixel > 0) || !std::isfinite(pointsPerPixel))
        return std::nullopt;
    QImage out = layers::gaussianBlurred(premultiplied(image), blur / pointsPerPixel, layers::BlurEdges::Clamp);
    if (out.isNull())
        return std::nullopt;
    return out;
}

bool plainFileName(const QString& name)
{
    // Without separators or dot names, the name stays one entry of the folder it is joined to; a
    // zero character would end the path early in C calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}
