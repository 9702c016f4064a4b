#include "settings/SettingsBackdrop.h"

#include "platform/layers/GaussianBlur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Blob {
    QColor color;
    double size;      // fraction of the width
    double x, y;      // centre, fractions of the width and the height
    double darkAlpha;
    double lightAlpha;
};

const std::array<Blob, 4>& blobs()
{
    static const std::array<Blob, 4> list = { {
        { QColor::fromRgbF(0.30f, 0.52f, 0.98f), 0.62, 0.04, 0.82, 0.50, 0.60 },
        { QColor::fromRgbF(0.55f, 0.80f, 1.00f), 0.48, 0.88, 0.12, 0.30, 0.55 },
        { QColor::fromRgbF(0.98f, 0.72f, 0.62f), 0.42, 0.97, 0.88, 0.22, 0.50 },
        { QColor::fromRgbF(0.74f, 0.66f, 0.98f), 0.40, 0.42, 0.38, 0.26, 0.45 },
    } };
    return list;
}

// Everything here is far smoother than a pixel: the gradient is linear and the blobs are blurred by a
// seventh of their size. So the backdrop is composed at an eighth of the pixel size and scaled up once;
// the result cannot be told apart from a full-size rendering, and a resize costs milliseconds.
constexpr int reduction = 8;

// A blob's blur radius is 0.28 of its size and the engine takes half a radius as the standard
// deviation, so every blob is the same shape at a different size. That shape is blurred once, at a
// size where the blur is exact enough, and scaled to each blob.
constexpr double canonicalDiameter = 64;
constexpr double sigmaPerDiameter = 0.28 / 2;

// The blurred blob in a colour and opacity, on a transparent square with room for the blur's tails
// (three standard deviations on each side). Kept for the program's life: eight small images at most.
const QImage& blobImage(const Blob& blob, bool dark)
{
    static std::array<QImage, 8> cache;
    const size_t index = size_t(&blob - blobs().data()) * 2 + (dark ? 1 : 0);
    QImage& image = cache[index];
    if (image.isNull()) {
        const double sigma = sigmaPerDiameter * canonicalDiameter;
        const int side = int(std::ceil(canonicalDiameter + 6 * sigma));
        QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            p.setRenderHint(QPainter::Antialiasing);
            QColor c = blob.color;
            c.setAlphaF(float(dark ? blob.darkAlpha : blob.lightAlpha));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(side / 2.0, side / 2.0), canonicalDiameter / 2, canonicalDiameter / 2);
        }
        image = layers::gaussianBlurred(disc, sigma, layers::BlurEdges::Transparent);
    }
    return image;
}

// The gradient runs from (0, 0) to (w, h); `area` may reach past it, where the end colours continue.
void paintGradient(QPainter& p, double w, double h, bool dark, const QRectF& area)
{
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, dark ? QColor::fromRgbF(0.07f, 0.09f, 0.16f) : QColor::fromRgbF(0.90f, 0.94f, 0.99f));
    gradient.setColorAt(1, dark ? QColor::fromRgbF(0.10f, 0.08f, 0.14f) : QColor::fromRgbF(0.96f, 0.93f, 0.97f));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, gradient);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Two premultiplied pixels mixed with weights (8 − f) and f. Every channel field has room for 255 · 8.
inline uint32_t mix8(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t g = 8 - f;
    const uint32_t rb = (((a & 0x00ff00ff) * g + (b & 0x00ff00ff) * f) >> 3) & 0x00ff00ff;
    const uint32_t ag = ((((a >> 8) & 0x00ff00ff) * g + ((b >> 8) & 0x00ff00ff) * f) << 5) & 0xff00ff00;
    return rb | ag;
}

// The small image scaled up eight times with linear interpolation between pixel centres: small pixel
// (i, j) stands for the full pixel (8 i, 8 j), so the small image is one pixel larger than an eighth.
QImage scaledUp(const QImage& small, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    const int w = pixels.width();
    // Rows of the small image widened first, then every output row mixed from two of them.
    std::vector<uint32_t> wide(size_t(small.height()) * size_t(w));
    layers::runInParts(small.height(), size_t(small.height()) * size_t(w), [&](int first, int end) {
        for (int j = first; j < end; ++j) {
            const auto* src = reinterpret_cast<const uint32_t*>(small.constScanLine(j));
            uint32_t* out = wide.data() + size_t(j) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = mix8(src[x >> 3], src[(x >> 3) + 1], uint32_t(x & 7));
        }
    });
    layers::runInParts(pixels.height(), size_t(pixels.height()) * size_t(w), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* a = wide.data() + size_t(y >> 3) * size_t(w);
            const uint32_t* b = a + w;
            const uint32_t f = uint32_t(y & 7);
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
            if (f == 0) {
                std::copy(a, a + w, out);
                continue;
            }
            for (int x = 0; x < w; ++x)
                out[x] = mix8(a[x], b[x], f);
        }
    });
    return image;
}

} // namespace

SettingsBackdrop::SettingsBackdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QImage SettingsBackdrop::image(QSizeF size, double scale, ColorScheme scheme, Layers layers)
{
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0) || !(scale > 0) || !std::isfinite(w * h * scale))
        return {};
    const QSize pixels(int(std::ceil(w * scale)), int(std::ceil(h * scale)));
    const bool dark = scheme == ColorScheme::dark;
    if (layers == Layers::gradientOnly) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        QPainter p(&image);
        paintGradient(p, w, h, dark, QRectF(0, 0, w, h));
        return image;
    }

    // Composed small: small pixel centre (i + 0.5) lies on full pixel 8 i.
    const QSize smallPixels(pixels.width() / reduction + 2, pixels.height() / reduction + 2);
    QImage small(smallPixels, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        p.translate(0.5, 0.5);
        p.scale(scale / reduction, scale / reduction);
        paintGradient(p, w, h, dark, QRectF(-reduction, -reduction, w + 4 * reduction / scale, h + 4 * reduction / scale));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(QRectF(0, 0, w + reduction / scale, h + reduction / scale));
        for (const Blob& blob : blobs()) {
            const QImage& b = blobImage(blob, dark);
            // The canonical image's side relative to its disc, at this blob's size.
            const double side = b.width() * (blob.size * w) / canonicalDiameter;
            p.drawImage(QRectF(blob.x * w - side / 2, blob.y * h - side / 2, side, side), b);
        }
    }
    QImage image = scaledUp(small, pixels);
    image.setDevicePixelRatio(scale);
    return image;
}

void SettingsBackdrop::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0)
        return;
    const double scale = devicePixelRatioF();
    const ColorScheme scheme = settingsContext(this).scheme;
    if (m_cache.isNull() || m_cache.devicePixelRatio() != scale || m_cachedScheme != scheme
        || m_cache.deviceIndependentSize() != QSizeF(std::ceil(width() * scale) / scale, std::ceil(height() * scale) / scale)) {
        m_cache = image(size(), scale, scheme);
        m_cachedScheme = scheme;
        ++m_renders;
    }
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * scale, QSizeF(event->rect().size()) * scale));
}
