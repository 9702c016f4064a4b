#include "platform/layers/GaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

void boxRow(const uint32_t* in, uint32_t* out, int n, int r)
{
    if (r <= 0) {
        std::memcpy(out, in, size_t(n) * sizeof(uint32_t));
        return;
    }
    const uint32_t w = uint32_t(2 * r + 1);
    auto at = [&](int i) { return in[std::clamp(i, 0, n - 1)]; };
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = -r; i <= r; ++i) {
        uint32_t p = at(i);
        sa += p >> 24;
        sr += (p >> 16) & 0xff;
        sg += (p >> 8) & 0xff;
        sb += p & 0xff;
    }
    const uint32_t half = w / 2;
    for (int x = 0; x < n; ++x) {
        out[x] = pack((sa + half) / w, (sr + half) / w, (sg + half) / w, (sb + half) / w);
        uint32_t add = at(x + r + 1), sub = at(x - r);
        sa += (add >> 24) - (sub >> 24);
        sr += ((add >> 16) & 0xff) - ((sub >> 16) & 0xff);
        sg += ((add >> 8) & 0xff) - ((sub >> 8) & 0xff);
        sb += (add & 0xff) - (sub & 0xff);
    }
}

void kernelRow(const uint32_t* in, uint32_t* out, int n, const std::vector<float>& kernel, int radius)
{
    for (int x = 0; x < n; ++x) {
        float a = 0, r = 0, g = 0, b = 0;
        for (int k = -radius; k <= radius; ++k) {
            uint32_t p = in[std::clamp(x + k, 0, n - 1)];
            float w = kernel[size_t(k + radius)];
            a += w * float(p >> 24);
            r += w * float((p >> 16) & 0xff);
            g += w * float((p >> 8) & 0xff);
            b += w * float(p & 0xff);
        }
        auto q = [](float v) { return uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
        uint32_t qa = q(a);
        // Rounding must not leave a colour above its alpha in premultiplied form.
        out[x] = pack(qa, std::min(q(r), qa), std::min(q(g), qa), std::min(q(b), qa));
    }
}

// Blurs every row of a width×height buffer and writes the result transposed (height×width), so two
// calls blur both directions and restore the orientation.
void blurRowsTransposed(
    const std::vector<uint32_t>& src, int width, int height, std::vector<uint32_t>& dst, const Plan& plan)
{
    std::vector<uint32_t> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
    dst.resize(src.size());
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = src.data() + size_t(y) * size_t(width);
        const uint32_t* result;
        if (plan.exact) {
            kernelRow(row, a.data(), width, plan.kernel, plan.radius);
            result = a.data();
        } else {
            boxRow(row, a.data(), width, plan.boxRadii[0]);
            boxRow(a.data(), b.data(), width, plan.boxRadii[1]);
            boxRow(b.data(), a.data(), width, plan.boxRadii[2]);
            result = a.data();
        }
        for (int x = 0; x < width; ++x)
            dst[size_t(x) * size_t(height) + size_t(y)] = result[x];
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
    std::vector<uint32_t> buffer(size_t(pw) * size_t(ph), 0);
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

    std::vector<uint32_t> transposed;
    blurRowsTransposed(buffer, pw, ph, transposed, plan);
    blurRowsTransposed(transposed, ph, pw, buffer, plan);

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < h; ++y)
        std::memcpy(result.scanLine(y), buffer.data() + size_t(y + pad) * size_t(pw) + size_t(pad),
            size_t(w) * sizeof(uint32_t));
    return result;
}

} // namespace layers
