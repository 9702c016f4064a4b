#include "platform/layers/RasterBlend.h"

#include "platform/layers/GaussianBlur.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARNLIGHT_BLEND_AVX2 1
#endif

namespace layers {

namespace {

// Qt's source-over of an image row.
void blendRow(uint32_t* out, const uint32_t* in, int length)
{
    for (int i = 0; i < length; ++i) {
        const uint32_t s = in[i];
        if (s >= 0xff000000)
            out[i] = s;
        else if (s != 0)
            out[i] = s + rasterByteMul(out[i], 255 - (s >> 24));
    }
}

#ifdef TARNLIGHT_BLEND_AVX2
// rasterByteMul on 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i byteMulLanes(__m256i lanes, __m256i alpha)
{
    const __m256i t = _mm256_mullo_epi16(lanes, alpha);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Each pixel's alpha spread over its four 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i alphaLanes(__m256i lanes)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lanes, 0xff), 0xff);
}

// blendRow eight pixels at a time; the same arithmetic, so the same pixels.
__attribute__((target("avx2"))) void blendRowAvx2(uint32_t* out, const uint32_t* in, int length)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(0xff);
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000));
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        if (_mm256_testz_si256(s, s))
            continue;
        if (_mm256_testc_si256(s, opaque)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
            continue;
        }
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        const __m256i dLo = byteMulLanes(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, alphaLanes(sLo)));
        const __m256i dHi = byteMulLanes(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, alphaLanes(sHi)));
        // The sums stay within a byte: a premultiplied source leaves room for the rest.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
            _mm256_packus_epi16(_mm256_add_epi16(sLo, dLo), _mm256_add_epi16(sHi, dHi)));
    }
    blendRow(out + i, in + i, length - i);
}
#endif

} // namespace

bool blendImageOnto(QPainter& painter, const QRectF& target, const QImage& image, const QRect& source)
{
    if (!painter.isActive() || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || !painter.device()
        || painter.device()->devType() != QInternal::Image || image.format() != QImage::Format_ARGB32_Premultiplied
        || painter.opacity() != 1)
        return false;
    auto& device = *static_cast<QImage*>(painter.device());
    if (device.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform& toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate)
        return false;
    const QRectF pixels = toDevice.mapRect(target);
    const QPoint at(int(std::lround(pixels.x())), int(std::lround(pixels.y())));
    if (pixels.x() != at.x() || pixels.y() != at.y() || pixels.width() != source.width()
        || pixels.height() != source.height() || !image.rect().contains(source))
        return false;
    const QRect area = QRect(at, source.size()) & device.rect();
    if (area.isEmpty())
        return true;
    const QPoint from = source.topLeft() + (area.topLeft() - at);
    // The buffer the painter writes: bits() would detach a shared image from it.
    auto* bits = const_cast<uchar*>(device.constBits());
    const qsizetype stride = device.bytesPerLine();
#ifdef TARNLIGHT_BLEND_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    runInParts(area.height(), size_t(area.width()) * size_t(area.height()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(bits + (area.y() + y) * stride) + area.x();
            const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(from.y() + y)) + from.x();
#ifdef TARNLIGHT_BLEND_AVX2
            if (avx2) {
                blendRowAvx2(out, in, area.width());
                continue;
            }
#endif
            blendRow(out, in, area.width());
        }
    });
    return true;
}

} // namespace layers
