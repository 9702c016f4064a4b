#include "platform/layers/KeptCoverage.h"

#include "platform/layers/RasterBlend.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace layers {

namespace {

// The premultiplied colour Qt's raster engine fills with for `color` at a painter opacity: asked of the
// engine itself on one pixel, so its rounding is the engine's. The last few answers are kept.
uint32_t solidColor(const QColor& color, double opacity)
{
    struct Answer {
        QRgba64 color;
        double opacity = -1;
        uint32_t pixel = 0;
    };
    thread_local Answer answers[4];
    thread_local int next = 0;
    const QRgba64 wanted = color.rgba64();
    for (const Answer& a : answers)
        if (a.opacity == opacity && a.color == wanted)
            return a.pixel;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter p(&probe);
        p.setOpacity(opacity);
        p.fillRect(QRect(0, 0, 1, 1), color);
    }
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(probe.constScanLine(0));
    answers[next] = { wanted, opacity, pixel };
    next = (next + 1) % 4;
    return pixel;
}

// Qt's solid source-over of one span at a coverage of 0...255.
void blendSpan(uint32_t* out, int length, uint32_t color, const uint8_t* coverage)
{
    if (!coverage) {
        const uint32_t rest = 255 - (color >> 24);
        if (rest == 0) {
            std::fill(out, out + length, color);
            return;
        }
        for (int i = 0; i < length; ++i)
            out[i] = color + rasterByteMul(out[i], rest);
        return;
    }
    int i = 0;
#ifdef __SSE2__
    // Four pixels at a time, each at its own coverage; the same arithmetic (a coverage of 255 leaves the
    // colour as it is, as rasterByteMul by 255 does).
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    auto byteMul = [&](__m128i lanes, __m128i alpha) {
        const __m128i t = _mm_mullo_epi16(lanes, alpha);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    auto alphaOf = [](__m128i lanes) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xff), 0xff); };
    for (; i + 4 <= length; i += 4) {
        uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        const __m128i pairs = _mm_unpacklo_epi16(c16, c16);
        const __m128i cLo = _mm_unpacklo_epi32(pairs, pairs), cHi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i sLo = byteMul(colour, cLo), sHi = byteMul(colour, cHi);
        const __m128i dLo = byteMul(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alphaOf(sLo)));
        const __m128i dHi = byteMul(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, alphaOf(sHi)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_add_epi16(sLo, dLo), _mm_add_epi16(sHi, dHi)));
    }
#endif
    for (; i < length; ++i) {
        const uint32_t c = coverage[i] == 255 ? color : rasterByteMul(color, coverage[i]);
        out[i] = c + rasterByteMul(out[i], 255 - (c >> 24));
    }
}

} // namespace

KeptCoverage KeptCoverage::capture(
    QSize deviceSize, const QTransform& deviceTransform, int hints, const std::function<void(QPainter&)>& draw)
{
    KeptCoverage kept;
    // The device's own size and transform, so the rasterizer sees the very coordinates and clip it
    // would see drawing there.
    QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return kept;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::RenderHints(hints));
        p.setTransform(deviceTransform);
        draw(p);
    }
    kept.take(image, image.rect(), QPoint(0, 0));
    return kept;
}

KeptCoverage KeptCoverage::captureEach(QSize deviceSize, const QRect& area, const QTransform& deviceTransform,
    int hints, int count, const std::function<QRect(QPainter&, int)>& draw, QRect* touched)
{
    KeptCoverage kept;
    // Only the device's pixels under `area` are drawn on, moved by whole pixels to an image of their
    // own: the rasterizer lays a glyph the same wherever whole pixels move it, and a line's box is a
    // small fraction of a window-sized image, which a thread would otherwise hold for good.
    const QRect bounds = area & QRect(QPoint(0, 0), deviceSize);
    if (bounds.isEmpty())
        return kept;
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return kept;
    image.fill(Qt::transparent);
    const QPoint origin = bounds.topLeft();
    QRect all;
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::RenderHints(hints));
        p.setTransform(deviceTransform * QTransform::fromTranslate(-origin.x(), -origin.y()));
        for (int i = 0; i < count; ++i) {
            const QRect piece = draw(p, i).translated(origin) & bounds;
            // The piece is on the image once the painter has laid it: the raster engine draws at once.
            // Taking it clears it, so the next piece is kept apart from it.
            kept.take(image, piece.translated(-origin), origin);
            all |= piece;
        }
    }
    if (touched)
        *touched |= all;
    return kept;
}

void KeptCoverage::take(QImage& image, const QRect& area, QPoint origin)
{
    // Opaque white at a coverage c is c in every channel: the alpha is the coverage.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        int x = area.left();
        const int end = area.right() + 1;
        while (x < end) {
            while (x < end && row[x] == 0)
                ++x;
            if (x == end)
                break;
            const int start = x;
            const bool solid = (row[x] >> 24) == 255;
            while (x < end && row[x] != 0 && ((row[x] >> 24) == 255) == solid)
                ++x;
            if (solid) {
                m_spans.push_back({ y + origin.y(), start + origin.x(), x - start, -1 });
                m_solidPixels += size_t(x - start);
            } else {
                m_spans.push_back({ y + origin.y(), start + origin.x(), x - start, int(m_coverage.size()) });
                for (int i = start; i < x; ++i)
                    m_coverage.push_back(uint8_t(row[i] >> 24));
            }
            std::fill(row + start, row + x, 0u);
        }
    }
}

bool KeptCoverage::canBlendOnto(const QPainter& painter)
{
    if (!painter.isActive() || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !painter.device()
        || painter.device()->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(painter.device());
    return image->format() == QImage::Format_ARGB32_Premultiplied;
}

void KeptCoverage::blendOnto(QPainter& painter, const QColor& color, QPoint origin) const
{
    auto& target = *static_cast<QImage*>(painter.device());
    const uint32_t pixel = solidColor(color, painter.opacity());
    if (pixel == 0)
        return;
    // The buffer the painter writes: bits() would detach a shared image from it.
    auto* bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    const int width = target.width(), height = target.height();
    // Laid on the device it was captured for (whose size its owner keeps), every span lies inside.
    const bool whole = origin.isNull();
    for (const Span& span : m_spans) {
        const uint8_t* coverage = span.offset < 0 ? nullptr : m_coverage.data() + span.offset;
        int x = span.x - origin.x(), length = span.length;
        const int y = span.y - origin.y();
        if (!whole) {
            if (y < 0 || y >= height)
                continue;
            const int skip = std::max(0, -x);
            x += skip;
            length = std::min(length - skip, width - x);
            if (length <= 0)
                continue;
            if (coverage)
                coverage += skip;
        }
        auto* row = reinterpret_cast<uint32_t*>(bits + y * stride);
        blendSpan(row + x, length, pixel, coverage);
    }
}

} // namespace layers
