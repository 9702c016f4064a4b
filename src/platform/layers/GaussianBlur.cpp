#include "platform/layers/GaussianBlur.h"

#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

namespace layers {

namespace {

// Sigmas up to this use the exact kernel; its radius is 3·sigma.
constexpr double kExactSigmaLimit = 3.0;

struct Plan {
    bool exact = false;
    std::vector<float> kernel; // exact: weights for offsets −radius...radius
    int radius = 0;
    std::array<int, 3> boxRadii {}; // box passes
    int pad = 0;
};

Plan makePlan(double sigma)
{
    Plan plan;
    if (sigma <= kExactSigmaLimit) {
        plan.exact = true;
        plan.radius = std::max(1, int(std::ceil(3 * sigma)));
        plan.kernel.resize(size_t(2 * plan.radius + 1));
        double sum = 0;
        for (int i = -plan.radius; i <= plan.radius; ++i) {
            double w = std::exp(-(i * i) / (2 * sigma * sigma));
            plan.kernel[size_t(i + plan.radius)] = float(w);
            sum += w;
        }
        for (float& w : plan.kernel)
            w = float(w / sum);
        plan.pad = plan.radius;
        return plan;
    }
    // Three boxes whose variances add up to sigma² (widths wl or wl + 2).
    constexpr int n = 3;
    double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    int wu = wl + 2;
    int m = int(std::lround((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
    for (int i = 0; i < n; ++i) {
        plan.boxRadii[size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
        plan.pad += plan.boxRadii[size_t(i)];
    }
    plan.pad += 1;
    return plan;
}

inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplied pixels of one image, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> data;

    uint32_t* row(int y) { return data.data() + size_t(y) * size_t(width); }
    const uint32_t* row(int y) const { return data.data() + size_t(y) * size_t(width); }
};

// Rounded division by a box width through a fixed-point reciprocal.
struct Divider {
    uint64_t inverse;
    explicit Divider(uint32_t w)
        : inverse((uint64_t(1) << 32) / w + 1)
    {
    }
    uint32_t operator()(uint32_t sum, uint32_t half) const { return uint32_t(((sum + half) * inverse) >> 32); }
};

// One box pass along a row; `ext` holds the row with r repeated pixels on each side.
void boxRow(const uint32_t* ext, uint32_t* out, int n, int r)
{
    const uint32_t w = uint32_t(2 * r + 1), half = w / 2;
    const Divider div(w);
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = 0; i < 2 * r + 1; ++i) {
        uint32_t p = ext[i];
        sa += p >> 24;
        sr += (p >> 16) & 0xff;
        sg += (p >> 8) & 0xff;
        sb += p & 0xff;
    }
    for (int x = 0; x < n; ++x) {
        out[x] = pack(div(sa, half), div(sr, half), div(sg, half), div(sb, half));
        if (x + 1 == n)
            break;
        uint32_t add = ext[x + 2 * r + 1], sub = ext[x];
        sa += (add >> 24) - (sub >> 24);
        sr += ((add >> 16) & 0xff) - ((sub >> 16) & 0xff);
        sg += ((add >> 8) & 0xff) - ((sub >> 8) & 0xff);
        sb += (add & 0xff) - (sub & 0xff);
    }
}

void extend(const uint32_t* row, int n, int r, std::vector<uint32_t>& ext)
{
    ext.resize(size_t(n + 2 * r));
    std::fill(ext.begin(), ext.begin() + r, row[0]);
    std::memcpy(ext.data() + r, row, size_t(n) * sizeof(uint32_t));
    std::fill(ext.begin() + r + n, ext.end(), row[n - 1]);
}

[[maybe_unused]] uint32_t quantize(float a, float r, float g, float b)
{
    auto q = [](float v) { return uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
    uint32_t qa = q(a);
    // Rounding must not leave a colour above its alpha in premultiplied form.
    return pack(qa, std::min(q(r), qa), std::min(q(g), qa), std::min(q(b), qa));
}

// Workers started once and kept: starting threads for every blur cost more than a small blur itself.
QThreadPool& blurWorkers()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(3);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace

namespace {

int partsFor(int count, size_t pixels)
{
    // Below this, handing the parts to the workers costs more than it gains, above all on a busy machine.
    constexpr size_t kThreadedPixels = size_t(1) << 18;
    // Asked once: the C library reads the processor count from the system on every call.
    static const int most = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    int parts = 1;
    if (pixels >= kThreadedPixels)
        parts = most;
    return std::min(parts, std::max(count, 1));
}

// Runs body over `parts` parts, part i being [bounds(i), bounds(i + 1)), the first on the calling thread.
template <typename Bounds> void runParts(int parts, Bounds bounds, const std::function<void(int first, int end)>& body)
{
    std::latch done(parts - 1);
    for (int i = 1; i < parts; ++i)
        blurWorkers().start([&, i] {
            body(bounds(i), bounds(i + 1));
            done.count_down();
        });
    body(bounds(0), bounds(1));
    done.wait();
}

} // namespace

// Small images (shadows, badges) stay on the calling thread: handing them over costs more than it gains.
void runInParts(int count, size_t pixels, const std::function<void(int first, int end)>& body)
{
    const int parts = partsFor(count, pixels);
    if (parts == 1) {
        body(0, count);
        return;
    }
    runParts(parts, [&](int i) { return count * i / parts; }, body);
}

void runInEvenParts(const std::vector<size_t>& totals, const std::function<void(int first, int end)>& body)
{
    const int count = int(totals.size());
    const size_t pixels = totals.empty() ? 0 : totals.back();
    const int parts = partsFor(count, pixels);
    if (parts == 1) {
        body(0, count);
        return;
    }
    // Part i begins with the first item that ends beyond i/parts of the pixels.
    runParts(parts, [&](int i) {
        if (i == 0 || i == parts)
            return i == 0 ? 0 : count;
        const size_t share = pixels * size_t(i) / size_t(parts);
        return int(std::upper_bound(totals.begin(), totals.end(), share) - totals.begin());
    }, body);
}

namespace {

#ifdef __SSE2__
// The exact kernel works on one pixel's four channels at once, each unpacked a single time. Each channel
// is still the sum of weight × value taken tap by tap in order, so the result is the scalar loop's to
// the bit: without fused multiply-adds, four lanes round exactly as four separate floats.
inline __m128 unpacked(uint32_t pixel)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(pixel));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// quantize on lanes b, g, r, a, as the pixel's bytes lie in memory: rounded by truncating v + 0.5,
// held to 0...255 by the saturating packs, each colour then held to the alpha.
inline uint32_t quantized(__m128 sum)
{
    __m128i q = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
    q = _mm_packs_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(q));
    return uint32_t(_mm_cvtsi128_si32(_mm_min_epu8(q, _mm_set1_epi8(char(bytes >> 24)))));
}

// The kernel's weights, each in four lanes.
std::vector<float> wideKernel(const std::vector<float>& kernel)
{
    std::vector<float> wide;
    wide.reserve(kernel.size() * 4);
    for (float w : kernel)
        wide.insert(wide.end(), 4, w);
    return wide;
}

// Pixels unpacked to four floats each: b, g, r, a.
void unpackPixels(const uint32_t* in, float* out, int n)
{
    for (int x = 0; x < n; ++x)
        _mm_storeu_ps(out + 4 * size_t(x), unpacked(in[x]));
}

// One row of the exact kernel: `ext` holds n + taps − 1 pixels, the row with its padding.
void exactRow(const uint32_t* ext, uint32_t* out, int n, const float* wide, int taps, std::vector<float>& lanes)
{
    lanes.resize(4 * size_t(n + taps - 1));
    unpackPixels(ext, lanes.data(), n + taps - 1);
    for (int x = 0; x < n; ++x) {
        const float* p = lanes.data() + 4 * size_t(x);
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(wide + 4 * k), _mm_loadu_ps(p + 4 * k)));
        out[x] = quantized(sum);
    }
}
#endif

void horizontalRows(Pixels& image, const Plan& plan, int firstRow, int endRow)
{
    std::vector<uint32_t> ext, a(size_t(image.width)), b(size_t(image.width));
#ifdef __SSE2__
    std::vector<float> lanes;
    const std::vector<float> wide = plan.exact ? wideKernel(plan.kernel) : std::vector<float>();
#endif
    const int n = image.width;
    for (int y = firstRow; y < endRow; ++y) {
        uint32_t* row = image.row(y);
        if (plan.exact) {
            extend(row, n, plan.radius, ext);
            const int taps = 2 * plan.radius + 1;
#ifdef __SSE2__
            exactRow(ext.data(), a.data(), n, wide.data(), taps, lanes);
#else
            for (int x = 0; x < n; ++x) {
                float fa = 0, fr = 0, fg = 0, fb = 0;
                const uint32_t* p = ext.data() + x;
                for (int k = 0; k < taps; ++k) {
                    float w = plan.kernel[size_t(k)];
                    fa += w * float(p[k] >> 24);
                    fr += w * float((p[k] >> 16) & 0xff);
                    fg += w * float((p[k] >> 8) & 0xff);
                    fb += w * float(p[k] & 0xff);
                }
                a[size_t(x)] = quantize(fa, fr, fg, fb);
            }
#endif
            std::memcpy(row, a.data(), size_t(n) * sizeof(uint32_t));
            continue;
        }
        extend(row, n, plan.boxRadii[0], ext);
        boxRow(ext.data(), a.data(), n, plan.boxRadii[0]);
        extend(a.data(), n, plan.boxRadii[1], ext);
        boxRow(ext.data(), b.data(), n, plan.boxRadii[1]);
        extend(b.data(), n, plan.boxRadii[2], ext);
        boxRow(ext.data(), row, n, plan.boxRadii[2]);
    }
}

void horizontal(Pixels& image, const Plan& plan)
{
    runInParts(image.height, image.data.size(), [&](int from, int to) { horizontalRows(image, plan, from, to); });
}

// Column passes walk the rows in order, keeping one running sum per column, so memory is read
// sequentially rather than down columns.
void verticalBox(const Pixels& src, Pixels& dst, int r, int x0, int x1)
{
    const int h = src.height;
    if (r <= 0) {
        for (int y = 0; y < h; ++y)
            std::memcpy(dst.row(y) + x0, src.row(y) + x0, size_t(x1 - x0) * sizeof(uint32_t));
        return;
    }
    const int w = x1 - x0;
    const uint32_t width = uint32_t(2 * r + 1), half = width / 2;
    const Divider div(width);
    std::vector<uint32_t> sums(size_t(w) * 4, 0);
    auto accumulate = [&](const uint32_t* add, const uint32_t* sub) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = add[x];
            uint32_t* s = sums.data() + size_t(x) * 4;
            s[0] += p >> 24;
            s[1] += (p >> 16) & 0xff;
            s[2] += (p >> 8) & 0xff;
            s[3] += p & 0xff;
            if (sub) {
                uint32_t q = sub[x];
                s[0] -= q >> 24;
                s[1] -= (q >> 16) & 0xff;
                s[2] -= (q >> 8) & 0xff;
                s[3] -= q & 0xff;
            }
        }
    };
    for (int i = -r; i <= r; ++i)
        accumulate(src.row(std::clamp(i, 0, h - 1)) + x0, nullptr);
    for (int y = 0; y < h; ++y) {
        uint32_t* out = dst.row(y) + x0;
        for (int x = 0; x < w; ++x) {
            const uint32_t* s = sums.data() + size_t(x) * 4;
            out[x] = pack(div(s[0], half), div(s[1], half), div(s[2], half), div(s[3], half));
        }
        if (y + 1 < h)
            accumulate(src.row(std::min(y + r + 1, h - 1)) + x0, src.row(std::max(y - r, 0)) + x0);
    }
}

void verticalKernel(const Pixels& src, Pixels& dst, const Plan& plan, int x0, int x1)
{
    const int w = x1 - x0, h = src.height;
#ifdef __SSE2__
    // Each row of the stripe is unpacked once into a ring of the rows the kernel spans; row v (clamped
    // to the image) lies in slot v mod taps.
    const int r = plan.radius, taps = 2 * r + 1;
    const std::vector<float> wide = wideKernel(plan.kernel);
    std::vector<float> ring(size_t(taps) * size_t(w) * 4);
    auto slot = [&](int v) { return ring.data() + size_t(((v % taps) + taps) % taps) * size_t(w) * 4; };
    auto unpackRow = [&](int v) { unpackPixels(src.row(std::clamp(v, 0, h - 1)) + x0, slot(v), w); };
    for (int v = -r; v < r; ++v)
        unpackRow(v);
    std::vector<const float*> rows(static_cast<size_t>(taps));
    for (int y = 0; y < h; ++y) {
        unpackRow(y + r);
        for (int k = 0; k < taps; ++k)
            rows[size_t(k)] = slot(y - r + k);
        uint32_t* out = dst.row(y) + x0;
        for (int x = 0; x < w; ++x) {
            __m128 sum = _mm_setzero_ps();
            for (int k = 0; k < taps; ++k)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(wide.data() + 4 * k), _mm_loadu_ps(rows[size_t(k)] + 4 * size_t(x))));
            out[x] = quantized(sum);
        }
    }
#else
    std::vector<float> acc(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        for (int k = -plan.radius; k <= plan.radius; ++k) {
            const uint32_t* in = src.row(std::clamp(y + k, 0, h - 1)) + x0;
            float wgt = plan.kernel[size_t(k + plan.radius)];
            for (int x = 0; x < w; ++x) {
                uint32_t p = in[x];
                float* a = acc.data() + size_t(x) * 4;
                a[0] += wgt * float(p >> 24);
                a[1] += wgt * float((p >> 16) & 0xff);
                a[2] += wgt * float((p >> 8) & 0xff);
                a[3] += wgt * float(p & 0xff);
            }
        }
        uint32_t* out = dst.row(y) + x0;
        for (int x = 0; x < w; ++x) {
            const float* a = acc.data() + size_t(x) * 4;
            out[x] = quantize(a[0], a[1], a[2], a[3]);
        }
    }
#endif
}

void vertical(Pixels& image, const Plan& plan)
{
    Pixels other { image.width, image.height, std::vector<uint32_t>(image.data.size()) };
    // Stripes of columns are independent: each keeps its own running sums.
    if (plan.exact) {
        runInParts(
            image.width, image.data.size(), [&](int from, int to) { verticalKernel(image, other, plan, from, to); });
        std::swap(image.data, other.data);
        return;
    }
    for (int r : plan.boxRadii) {
        runInParts(image.width, image.data.size(), [&](int from, int to) { verticalBox(image, other, r, from, to); });
        std::swap(image.data, other.data);
    }
}

} // namespace

QImage gaussianBlurred(const QImage& image, double sigma, BlurEdges edges)
{
    if (image.isNull())
        return {};
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!std::isfinite(sigma) || sigma < 0.2)
        return src;
    // Beyond a few image sizes more blur changes nothing visible; the cap keeps the padding bounded.
    sigma = std::min(sigma, 4.0 * std::max(src.width(), src.height()) + 1);

    const Plan plan = makePlan(sigma);
    const int w = src.width(), h = src.height(), pad = plan.pad;
    const int pw = w + 2 * pad, ph = h + 2 * pad;
    Pixels pixels { pw, ph, std::vector<uint32_t>(size_t(pw) * size_t(ph), 0) };
    std::vector<uint32_t>& buffer = pixels.data;
    for (int y = 0; y < ph; ++y) {
        int sy = y - pad;
        if (edges == BlurEdges::Transparent && (sy < 0 || sy >= h))
            continue;
        sy = std::clamp(sy, 0, h - 1);
        const auto* line = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
        uint32_t* out = buffer.data() + size_t(y) * size_t(pw);
        if (edges == BlurEdges::Clamp) {
            std::fill(out, out + pad, line[0]);
            std::fill(out + pad + w, out + pw, line[w - 1]);
        }
        std::memcpy(out + pad, line, size_t(w) * sizeof(uint32_t));
    }

    horizontal(pixels, plan);
    vertical(pixels, plan);

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < h; ++y)
        std::memcpy(result.scanLine(y), buffer.data() + size_t(y + pad) * size_t(pw) + size_t(pad),
            size_t(w) * sizeof(uint32_t));
    return result;
}

} // namespace layers

namespace layers {

namespace {

// Each `factor` × `factor` block of a premultiplied image averaged into one pixel (the blocks at the
// right and bottom edges hold what is left; missing pixels count as transparent).
QImage shrunk(const QImage& image, int factor)
{
    const int w = image.width(), h = image.height();
    const int sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
    QImage small(sw, sh, QImage::Format_ARGB32_Premultiplied);
    const uint32_t area = uint32_t(factor * factor);
    runInParts(sh, size_t(w) * size_t(h), [&](int first, int end) {
        std::vector<uint32_t> sums(size_t(sw) * 4);
        for (int sy = first; sy < end; ++sy) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = sy * factor; y < std::min(h, (sy + 1) * factor); ++y) {
                const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const uint32_t px = line[x];
                    if (!px)
                        continue;
                    uint32_t* s = sums.data() + size_t(x / factor) * 4;
                    s[0] += px & 0xff;
                    s[1] += (px >> 8) & 0xff;
                    s[2] += (px >> 16) & 0xff;
                    s[3] += px >> 24;
                }
            }
            auto* out = reinterpret_cast<uint32_t*>(small.scanLine(sy));
            for (int sx = 0; sx < sw; ++sx) {
                const uint32_t* s = sums.data() + size_t(sx) * 4;
                auto avg = [&](uint32_t v) { return (v + area / 2) / area; };
                out[sx] = avg(s[0]) | avg(s[1]) << 8 | avg(s[2]) << 16 | avg(s[3]) << 24;
            }
        }
    });
    return small;
}

// A premultiplied image scaled up by `factor` to w × h, each pixel read between the four nearest
// source pixel centres.
QImage grown(const QImage& small, int factor, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const int sw = small.width(), sh = small.height();
    struct Sample {
        int first, second;
        uint32_t weight; // of the second, in 256ths
    };
    auto sampleOf = [&](int at, int size) {
        const double source = (at + 0.5) / factor - 0.5;
        const int first = int(std::floor(source));
        const auto weight = uint32_t(std::lround((source - first) * 256));
        return Sample { std::clamp(first, 0, size - 1), std::clamp(first + 1, 0, size - 1), weight };
    };
    // Neighbouring target pixels read between the same two source columns form a group: where both
    // are transparent (most of a glow's inside) the group is filled with nothing at once.
    struct Group {
        int begin, end, first, second;
    };
    std::vector<Group> groups;
    std::vector<uint32_t> weights(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const Sample c = sampleOf(x, sw);
        weights[size_t(x)] = c.weight;
        if (!groups.empty() && groups.back().first == c.first && groups.back().second == c.second)
            groups.back().end = x + 1;
        else
            groups.push_back({ x, x + 1, c.first, c.second });
    }
    auto mix = [](uint32_t a, uint32_t b, uint32_t t) {
        const uint32_t rb = (((a & 0x00ff00ff) * (256 - t) + (b & 0x00ff00ff) * t) >> 8) & 0x00ff00ff;
        const uint32_t ag = (((a >> 8) & 0x00ff00ff) * (256 - t) + ((b >> 8) & 0x00ff00ff) * t) & 0xff00ff00;
        return rb | ag;
    };
    runInParts(h, size_t(w) * size_t(h), [&](int first, int end) {
        std::vector<uint32_t> row(static_cast<size_t>(sw));
        for (int y = first; y < end; ++y) {
            const Sample r = sampleOf(y, sh);
            const auto* top = reinterpret_cast<const uint32_t*>(small.constScanLine(r.first));
            const auto* bottom = reinterpret_cast<const uint32_t*>(small.constScanLine(r.second));
            for (int x = 0; x < sw; ++x)
                row[size_t(x)] = (top[x] | bottom[x]) ? mix(top[x], bottom[x], r.weight) : 0;
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (const Group& g : groups) {
                const uint32_t a = row[size_t(g.first)], b = row[size_t(g.second)];
                if ((a | b) == 0) {
                    std::fill(out + g.begin, out + g.end, 0u);
                } else if (a == b) {
                    std::fill(out + g.begin, out + g.end, a);
                } else {
                    for (int x = g.begin; x < g.end; ++x)
                        out[x] = mix(a, b, weights[size_t(x)]);
                }
            }
        }
    });
    return image;
}

} // namespace

int softBlurStep(double sigma)
{
    if (!(sigma >= 3))
        return 1;
    // At least three pixels of the blur's deviation stay in the small image.
    return std::clamp(int(sigma / 3), 2, 4);
}

int softBlurReach(double sigma)
{
    if (!std::isfinite(sigma) || sigma < 0.2)
        return 0;
    if (sigma < 3)
        return makePlan(sigma).pad;
    // A pixel reads two neighbouring small pixels, each of which reads the small blur's padding on either
    // side, each of those a block of the source.
    const int factor = softBlurStep(sigma);
    return (makePlan(sigma / factor).pad + 2) * factor + 1;
}

QImage softBlurred(const QImage& image, double sigma, const QColor& tint)
{
    auto tinted = [&](QImage& shape) {
        if (!tint.isValid())
            return;
        QPainter painter(&shape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), tint);
    };
    if (sigma < 3 || image.isNull()) {
        QImage shape = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        tinted(shape);
        return gaussianBlurred(shape, sigma, BlurEdges::Transparent);
    }
    const int factor = softBlurStep(sigma);
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage small = shrunk(source, factor);
    // Tinting commutes with averaging: it scales every pixel by its own alpha.
    tinted(small);
    small = gaussianBlurred(small, sigma / factor, BlurEdges::Transparent);
    QImage result = grown(small, factor, image.width(), image.height());
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

} // namespace layers
