#include "settings/SettingsBackdrop.h"

#include "platform/layers/GaussianBlur.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// A small row widened eight times: full pixel x mixes small pixels x / 8 and x / 8 + 1.
void widenRow(const uint32_t* src, uint32_t* out, int w)
{
    int x = 0;
#ifdef __SSE2__
    // Eight outputs per small pixel pair; each 16-bit lane holds one channel of two pixels, so a pair
    // of outputs costs two multiplies. Same arithmetic as mix8, channel by channel.
    const __m128i zero = _mm_setzero_si128();
    __m128i wa[4], wb[4];
    for (int k = 0; k < 4; ++k) {
        const short f0 = short(2 * k), f1 = short(2 * k + 1);
        wa[k] = _mm_setr_epi16(short(8 - f0), short(8 - f0), short(8 - f0), short(8 - f0), short(8 - f1),
            short(8 - f1), short(8 - f1), short(8 - f1));
        wb[k] = _mm_setr_epi16(f0, f0, f0, f0, f1, f1, f1, f1);
    }
    for (; x + 8 <= w; x += 8) {
        const __m128i a = _mm_unpacklo_epi8(_mm_set1_epi32(int(src[x >> 3])), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_set1_epi32(int(src[(x >> 3) + 1])), zero);
        __m128i r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa[k]), _mm_mullo_epi16(b, wb[k])), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(r[0], r[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_packus_epi16(r[2], r[3]));
    }
#endif
    for (; x < w; ++x)
        out[x] = mix8(src[x >> 3], src[(x >> 3) + 1], uint32_t(x & 7));
}

// Two rows mixed pixel by pixel with weights (8 − f) and f.
void mixRows(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int w)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i fv = _mm_set1_epi16(short(f));
    const __m128i gv = _mm_set1_epi16(short(8 - f));
    for (; x + 4 <= w; x += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), gv),
                                              _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), fv)),
            3);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), gv),
                                              _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), fv)),
            3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < w; ++x)
        out[x] = mix8(a[x], b[x], f);
}

// An uninitialised image. A large one is placed on huge pages where the kernel offers them on request:
// a fresh backdrop of a large window at scale 2 is some 37 MB, and faulting it in 4 KiB pages cost more
// than computing its pixels.
QImage freshImage(QSize pixels)
{
    constexpr size_t hugePage = size_t(2) << 20;
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(pixels.height());
    if (bytes < 4 * hugePage)
        return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* data = std::aligned_alloc(hugePage, rounded);
    if (!data)
        return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    madvise(data, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(data), pixels.width(), pixels.height(), bytesPerLine,
        QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, data);
}

// The small image scaled up eight times with linear interpolation between pixel centres: small pixel
// (i, j) stands for the full pixel (8 i, 8 j), so the small image is one pixel larger than an eighth.
QImage scaledUp(const QImage& small, QSize pixels)
{
    QImage image = freshImage(pixels);
    const int w = pixels.width();
    // Rows of the small image widened first, then every output row mixed from two of them.
    // Left uninitialised: every element is written before it is read.
    const std::unique_ptr<uint32_t[]> wideRows(new uint32_t[size_t(small.height()) * size_t(w)]);
    uint32_t* const wide = wideRows.get();
    layers::runInParts(small.height(), size_t(small.height()) * size_t(w), [&](int first, int end) {
        for (int j = first; j < end; ++j)
            widenRow(reinterpret_cast<const uint32_t*>(small.constScanLine(j)), wide + size_t(j) * size_t(w), w);
    });
    layers::runInParts(pixels.height(), size_t(pixels.height()) * size_t(w), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint32_t* a = wide + size_t(y >> 3) * size_t(w);
            const uint32_t f = uint32_t(y & 7);
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
            if (f == 0)
                std::copy(a, a + w, out);
            else
                mixRows(a, a + w, f, out, w);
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
