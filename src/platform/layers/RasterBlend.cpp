#include "platform/layers/RasterBlend.h"

#include "platform/layers/GaussianBlur.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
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
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        if (_mm256_testz_si256(d, d)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
            continue;
        }
        const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLo = byteMulLanes(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, alphaLanes(sLo)));
        const __m256i dHi = byteMulLanes(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, alphaLanes(sHi)));
        // The sums stay within a byte: a premultiplied source leaves room for the rest.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
            _mm256_packus_epi16(_mm256_add_epi16(sLo, dLo), _mm256_add_epi16(sHi, dHi)));
    }
    blendRow(out + i, in + i, length - i);
}
#endif

// Qt's source-over of one pixel, over and over: a run of equal pixels needs no reading of the image.
void blendConstant(uint32_t* out, int length, uint32_t pixel)
{
    if (pixel == 0)
        return;
    const uint32_t rest = 255 - (pixel >> 24);
    if (rest == 0) {
        std::fill(out, out + length, pixel);
        return;
    }
    for (int i = 0; i < length; ++i)
        out[i] = pixel + rasterByteMul(out[i], rest);
}

#ifdef TARNLIGHT_BLEND_AVX2
__attribute__((target("avx2"))) void blendConstantAvx2(uint32_t* out, int length, uint32_t pixel)
{
    const uint32_t rest = 255 - (pixel >> 24);
    if (pixel == 0 || rest == 0) {
        blendConstant(out, length, pixel);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(int(pixel));
    const __m256i restLanes = _mm256_set1_epi16(short(rest));
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
        // Over nothing (a frame's first layer on its cleared image) the pixel is laid as it is.
        if (_mm256_testz_si256(d, d)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), colour);
            continue;
        }
        const __m256i kept = _mm256_packus_epi16(byteMulLanes(_mm256_unpacklo_epi8(d, zero), restLanes),
            byteMulLanes(_mm256_unpackhi_epi8(d, zero), restLanes));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(colour, kept));
    }
    blendConstant(out + i, length - i, pixel);
}
#endif

// A large kept image split, row by row, into runs of one repeated pixel and the stretches between
// them: the backdrop's body is one colour across most of its rows, so most of it is laid without
// reading the image at all.
struct Runs {
    struct Run {
        int x, length;
        uint32_t pixel;
        bool repeated;
    };
    std::vector<Run> runs;
    std::vector<size_t> rowStart;
};

constexpr int kRepeatedRun = 32;

std::shared_ptr<const Runs> runsOf(const QImage& image)
{
    auto runs = std::make_shared<Runs>();
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        runs->rowStart.push_back(runs->runs.size());
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        int varied = 0;
        for (int x = 0; x < w;) {
            int end = x + 1;
            while (end < w && row[end] == row[x])
                ++end;
            if (end - x >= kRepeatedRun) {
                if (x > varied)
                    runs->runs.push_back({ varied, x - varied, 0, false });
                runs->runs.push_back({ x, end - x, row[x], true });
                varied = end;
            }
            x = end;
        }
        if (w > varied)
            runs->runs.push_back({ varied, w - varied, 0, false });
    }
    runs->rowStart.push_back(runs->runs.size());
    return runs;
}

// The runs of images large enough to gain from them, found once per image and kept while a few such
// images come and go.
std::shared_ptr<const Runs> keptRunsOf(const QImage& image)
{
    static std::mutex lock;
    static std::unordered_map<qint64, std::shared_ptr<const Runs>> kept;
    {
        std::lock_guard guard(lock);
        if (auto it = kept.find(image.cacheKey()); it != kept.end())
            return it->second;
    }
    auto runs = runsOf(image);
    std::lock_guard guard(lock);
    if (kept.size() >= 32)
        kept.clear();
    kept.emplace(image.cacheKey(), runs);
    return runs;
}

constexpr qint64 kRunsWorthFinding = qint64(1) << 16;

// Lays `source` of `image` with its top left on pixel `at` of `device`, whose pixels are `bits`.
void blendOnto(uchar* bits, const QImage& device, QPoint at, const QImage& image, const QRect& source);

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
    // A scale that maps the image pixel for pixel (a 2x image in a box of half its size at scale 2)
    // is what Qt lays as a copy too; a mirroring one is not.
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0
        || (toDevice.type() == QTransform::TxScale && painter.testRenderHint(QPainter::SmoothPixmapTransform)))
        return false;
    const QRectF pixels = toDevice.mapRect(target);
    const QPoint at(int(std::lround(pixels.x())), int(std::lround(pixels.y())));
    if (pixels.x() != at.x() || pixels.y() != at.y() || pixels.width() != source.width()
        || pixels.height() != source.height() || !image.rect().contains(source))
        return false;
    // The buffer the painter writes: bits() would detach a shared image from it.
    blendOnto(const_cast<uchar*>(device.constBits()), device, at, image, source);
    return true;
}

bool blendImageAt(QImage& device, QPoint at, const QImage& image, const QRect& source)
{
    if (device.format() != QImage::Format_ARGB32_Premultiplied || image.format() != QImage::Format_ARGB32_Premultiplied
        || !image.rect().contains(source))
        return false;
    if (!(QRect(at, source.size()) & device.rect()).isEmpty())
        blendOnto(device.bits(), device, at, image, source);
    return true;
}

namespace {

void blendOnto(uchar* bits, const QImage& device, QPoint at, const QImage& image, const QRect& source)
{
    const QRect area = QRect(at, source.size()) & device.rect();
    if (area.isEmpty())
        return;
    const QPoint from = source.topLeft() + (area.topLeft() - at);
    const qsizetype stride = device.bytesPerLine();
#ifdef TARNLIGHT_BLEND_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    auto blend = [&](uint32_t* out, const uint32_t* in, int length) {
#ifdef TARNLIGHT_BLEND_AVX2
        if (avx2)
            return blendRowAvx2(out, in, length);
#endif
        blendRow(out, in, length);
    };
    auto repeat = [&](uint32_t* out, int length, uint32_t pixel) {
#ifdef TARNLIGHT_BLEND_AVX2
        if (avx2)
            return blendConstantAvx2(out, length, pixel);
#endif
        blendConstant(out, length, pixel);
    };
    // Finding an image's runs reads all of it: only a large area laid gains from them, not a small
    // part of a large image (a changed stretch of a glow, laid over and over from a picture that changes
    // with each step).
    const qint64 size = qint64(area.width()) * area.height();
    const std::shared_ptr<const Runs> runs = size >= kRunsWorthFinding ? keptRunsOf(image) : nullptr;
    const int left = from.x(), right = from.x() + area.width();
    runInParts(area.height(), size_t(area.width()) * size_t(area.height()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Both rows indexed by the image's columns.
            uint32_t* out = reinterpret_cast<uint32_t*>(bits + (area.y() + y) * stride) + area.x();
            const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(from.y() + y));
            // The next row of the target is a page away: asked for now, it arrives while this one blends.
            if (y + 1 < end)
                for (int x = 0; x < area.width(); x += 16)
                    __builtin_prefetch(out + stride / 4 + x, 1);
            if (!runs) {
                blend(out, in + left, right - left);
                continue;
            }
            const size_t row = size_t(from.y() + y);
            for (size_t i = runs->rowStart[row]; i < runs->rowStart[row + 1]; ++i) {
                const Runs::Run& run = runs->runs[i];
                const int x = std::max(run.x, left), stop = std::min(run.x + run.length, right);
                if (stop <= x)
                    continue;
                if (run.repeated)
                    repeat(out + (x - left), stop - x, run.pixel);
                else
                    blend(out + (x - left), in + x, stop - x);
            }
        }
    });
}

} // namespace

} // namespace layers
