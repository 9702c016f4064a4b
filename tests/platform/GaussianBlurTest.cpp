/*
 * Checks the two blurs and the work splitter of the layers code against results worked out by
 * independent means: flat colours, the error-function curve of a blurred step, and a slow
 * convolution in double precision. The same pictures are blurred at several deviations, since the
 * code may take another route for a narrow blur than for a wide one. The exact blur is first
 * pinned to that reference within one level; the soft blur is then measured against the exact one
 * with a looser limit. Pixels are compared in premultiplied form, where no colour may exceed its
 * alpha.
 */
#include "platform/layers/GaussianBlur.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace layers;

namespace {

struct SigmaCase {
    const char* name;
    double sigma;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SigmaCase. Without it a failing case would be reported as the raw bytes of the struct.
void PrintTo(const SigmaCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inside this namespace the fixture's name hides the type of the same name in layers, which is why
// the tests below spell out layers::BlurEdges for the edge mode.
class BlurEdges : public ::testing::TestWithParam<SigmaCase> { };

// The green channel climbs in whole steps from left to right: with w = 10 the last column gets 120
// + 9 * 40 / 10 = 156, with w = 1 the single pixel gets 120. The picture is opaque, so its
// premultiplied values equal the plain colours.
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(200, 120 + (x * 40) / w, 60, 255));
    return image;
}

// A flat picture must survive to the exact level: when taps beyond the border repeat the edge
// pixel, each weighted mean is a mean of equal values. A kernel whose rounded weights fell short
// of one would show here as a drop of a level.
TEST_P(BlurEdges, ClampedEdgesAreNotDarkened)
{
    QImage still(48, 32, QImage::Format_ARGB32_Premultiplied);
    still.fill(QColor(30, 160, 220));
    QImage blurred = gaussianBlurred(still, GetParam().sigma);
    ASSERT_EQ(blurred.size(), still.size());
    // The four corners run out of pixels on two sides at once, (24, 0) on one side, and (24, 16)
    // is the middle of the picture.
    for (QPoint p : { QPoint(0, 0), QPoint(47, 0), QPoint(0, 31), QPoint(47, 31), QPoint(24, 0), QPoint(24, 16) }) {
        QColor c = blurred.pixelColor(p);
        EXPECT_EQ(c.alpha(), 255) << p.x() << "," << p.y();
        EXPECT_EQ(c.red(), 30);
        EXPECT_EQ(c.green(), 160);
        EXPECT_EQ(c.blue(), 220);
    }
}

TEST_P(BlurEdges, TransparentEdgesFadeOutward)
{
    QImage still(48, 32, QImage::Format_ARGB32_Premultiplied);
    still.fill(QColor(30, 160, 220));
    QImage blurred = gaussianBlurred(still, GetParam().sigma, layers::BlurEdges::Transparent);
    // About half the kernel falls outside on each axis, so a corner keeps little more than a
    // quarter of its alpha: near 91 for a deviation of 2, well under the limit.
    EXPECT_LT(blurred.pixelColor(0, 0).alpha(), 200);
    EXPECT_LT(blurred.pixelColor(0, 16).alpha(), 255);
}

TEST_P(BlurEdges, StepFollowsTheGaussianCurve)
{
    const double sigma = GetParam().sigma;
    QImage step(200, 4, QImage::Format_ARGB32_Premultiplied);
    step.fill(Qt::black);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the blur reads the image.
    QPainter(&step).fillRect(100, 0, 100, 4, Qt::white);
    QImage blurred = gaussianBlurred(step, sigma);
    for (double offset : { -2.0, -1.0, -0.5, 0.5, 1.0, 2.0 }) {
        // Offsets are in deviations, so one list probes the same points of the curve at each
        // width. For sigma 2 and offset 1, x is 102, its centre lies 2.5 pixels or 1.25 deviations
        // past the edge, and about 228 is expected.
        int x = 100 + int(std::lround(offset * sigma));
        // Pixel x covers [x, x + 1); its centre is x + 0.5, the edge is at 100.
        double expected = 255 * 0.5 * std::erfc(-(x + 0.5 - 100) / (sigma * std::sqrt(2.0)));
        EXPECT_NEAR(blurred.pixelColor(x, 2).red(), expected, 8) << "offset " << offset;
    }
    // Even at sigma 24 the outermost pixels lie over four deviations from the step, where the
    // curve rounds to 0 and 255. The white end also depends on clamped edges: fading ones would
    // darken it.
    EXPECT_EQ(blurred.pixelColor(0, 2).red(), 0);
    EXPECT_EQ(blurred.pixelColor(199, 2).red(), 255);
}

// No name generator is given, so the tests are numbered and the names reach the output through
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Sigmas, BlurEdges,
    ::testing::Values(SigmaCase { "ExactKernel", 2 }, SigmaCase { "BoxPasses", 9 }, SigmaCase { "Wide", 24 }));

TEST(GaussianBlur, LargeImagesSplitIntoPartsBlurAlike)
{
    // Over a million pixels the passes run in parts; a horizontal step must come out the same in every
    // column, whichever part blurred it.
    for (double sigma : { 2.0, 9.0 }) {
        QImage step(1100, 1000, QImage::Format_ARGB32_Premultiplied);
        step.fill(Qt::black);
        QPainter(&step).fillRect(0, 500, 1100, 500, Qt::white);
        QImage blurred = gaussianBlurred(step, sigma);
        // The rows on both sides of the step are where the blurred values change, so a part that
        // was shifted or read stale rows would differ from column 0 here.
        for (int y = 490; y < 510; ++y) {
            QRgb first = blurred.pixel(0, y);
            for (int x = 1; x < 1100; ++x)
                ASSERT_EQ(blurred.pixel(x, y), first) << "sigma " << sigma << " at " << x << "," << y;
        }
        EXPECT_EQ(qRed(blurred.pixel(10, 0)), 0);
        EXPECT_EQ(qRed(blurred.pixel(10, 999)), 255);
    }
}

TEST(GaussianBlur, NothingToBlur)
{
    EXPECT_TRUE(gaussianBlurred(QImage(), 4).isNull());
    QImage still = photo(10, 10);
    EXPECT_EQ(gaussianBlurred(still, 0), still.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // NaN makes every ordered comparison false, so a guard written as sigma <= 0 would let it
    // through; it has to count as no blur.
    EXPECT_EQ(gaussianBlurred(still, NAN), still.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The kernel is far wider than the picture, so all taps clamp to the same pixel and must give
    // it back unchanged.
    QImage pixel = photo(1, 1);
    EXPECT_EQ(gaussianBlurred(pixel, 30).pixelColor(0, 0), pixel.pixelColor(0, 0));
}

TEST(GaussianBlur, KeepsDevicePixelRatioAndConvertsFormat)
{
    QImage still = photo(20, 10).convertToFormat(QImage::Format_RGB32);
    still.setDevicePixelRatio(2);
    QImage blurred = gaussianBlurred(still, 3);
    EXPECT_EQ(blurred.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(blurred.devicePixelRatio(), 2);
}

TEST(GaussianBlur, WorkerThreadGivesTheSameResult)
{
    QImage still = photo(120, 80);
    QImage here = gaussianBlurred(still, 6);
    QImage there;
    std::thread worker([&] { there = gaussianBlurred(still, 6); });
    // The join must come before the comparison: it ends the worker's use of both images and makes
    // its result visible to this thread.
    worker.join();
    EXPECT_EQ(here, there);
}

// Premultiplied pixels whose four channels all differ and change from pixel to pixel: a pass that
// mixes channels, misses a tap or slips by one pixel shows against the reference below.
QImage speckled(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    uint32_t state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps at 32 bits by definition, and the fixed seed gives the same
        // sequence on each run. The value is taken from bits 16 to 23 because the low bits of such
        // a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0xff;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha is drawn first because the colours are scaled by it: a draw of 200 under alpha
            // 128 becomes 200 * 128 / 255 = 100. No colour can exceed its alpha, which keeps the
            // pixel valid as premultiplied.
            const uint32_t a = next();
            image.setPixel(x, y, qRgba(int(next() * a / 255), int(next() * a / 255), int(next() * a / 255), int(a)));
        }
    return image;
}

// The Gaussian of `sigma` taken as a plain separable convolution in double precision, the kernel cut at
// three sigmas, beyond the edges the edge pixel (clamp) or nothing.
std::vector<double> referenceBlur(const QImage& image, double sigma, bool clamp)
{
    // The radius rounds up, so sigma 0.8 gives 3 and a kernel of 7 taps, sigma 3 gives 9 and 19
    // taps.
    const int w = image.width(), h = image.height(), r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> weights;
    double total = 0;
    for (int i = -r; i <= r; ++i)
        total += weights.emplace_back(std::exp(-(i * i) / (2 * sigma * sigma)));
    // Channel 0 is the top byte, alpha, followed by red, green and blue. The test that reads the
    // result must use the same order.
    auto channel = [](QRgb p, int c) { return double((p >> (8 * (3 - c))) & 0xff); };
    std::vector<double> across(size_t(w) * size_t(h) * 4), out(across.size());
    auto at = [w](std::vector<double>& v, int x, int y, int c) -> double& { return v[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int i = -r; i <= r; ++i) {
                    const int sx = x + i;
                    // A skipped tap adds nothing, yet its weight stays in total, so the sum comes
                    // out smaller near the border. That is the fading edge; dividing by the
                    // weights actually used would cancel it.
                    if (!clamp && (sx < 0 || sx >= w))
                        continue;
                    sum += weights[size_t(i + r)] * channel(image.pixel(std::clamp(sx, 0, w - 1), y), c);
                }
                // The first pass is stored unrounded, so the result carries no rounding until the
                // caller turns it into whole levels.
                at(across, x, y, c) = sum / total;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int i = -r; i <= r; ++i) {
                    const int sy = y + i;
                    if (!clamp && (sy < 0 || sy >= h))
                        continue;
                    sum += weights[size_t(i + r)] * at(across, x, std::clamp(sy, 0, h - 1), c);
                }
                at(out, x, y, c) = sum / total;
            }
    return out;
}

TEST(GaussianBlur, ExactKernelMatchesAPlainConvolutionInEveryChannel)
{
    struct Case {
        const char* name;
        double sigma;
        layers::BlurEdges edges;
    };
    const Case cases[] = {
        { "narrow, clamped", 0.8, layers::BlurEdges::Clamp },
        { "two pixels, clamped", 2, layers::BlurEdges::Clamp },
        { "the widest exact one, clamped", 3, layers::BlurEdges::Clamp },
        { "the widest exact one, spreading outward", 3, layers::BlurEdges::Transparent },
    };
    // Large enough that the passes run in parts on the workers.
    const QImage image = speckled(600, 460);
    for (const Case& c : cases) {
        const QImage blurred = gaussianBlurred(image, c.sigma, c.edges);
        const std::vector<double> expected = referenceBlur(image, c.sigma, c.edges == layers::BlurEdges::Clamp);
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // For this format pixel() returns the stored premultiplied value, which is what
                // the reference was computed from.
                const QRgb p = blurred.pixel(x, y);
                const int alpha = qAlpha(p);
                for (int ch = 0; ch < 4; ++ch) {
                    const int got = int((p >> (8 * (3 - ch))) & 0xff);
                    // The literal 600 is the row length of the reference and must change together
                    // with the width of the image above.
                    const int off = std::abs(got - int(std::lround(expected[(size_t(y) * 600 + size_t(x)) * 4 + size_t(ch)])));
                    if (off > worst) {
                        worst = off;
                        worstAt = QPoint(x, y);
                    }
                    // Alpha is channel 0 and is skipped. A colour rounded up past its alpha would
                    // pass the one-level limit below and still be an invalid premultiplied pixel.
                    if (ch > 0)
                        ASSERT_LE(got, alpha) << c.name << ": a colour above its alpha at " << x << "," << y;
                }
            }
        EXPECT_LE(worst, 1) << c.name << ": worst at " << worstAt.x() << "," << worstAt.y();
    }
}

} // namespace

TEST(GaussianBlur, EvenPartsCoverEveryItemOnceAndShareThePixels)
{
    // A glow's band: long rows at its top and bottom, many short runs between. Every run must be
    // visited exactly once, and no part may be left with most of the pixels.
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
    };
    // The band holds 906000 pixels in 1800 items. Four parts of 450 items each would give the
    // first one 367500 pixels against an average of 226500, so splitting by item count fails the
    // check below.
    std::vector<size_t> band(200, 1600);
    band.insert(band.end(), 1400, 190);
    band.insert(band.end(), 200, 1600);
    const std::vector<Case> cases = { { "none", {} }, { "small", { 3, 5, 7 } }, { "band", band },
        { "one huge item", { 10, 1 << 20, 10 } } };
    for (const Case& c : cases) {
        std::vector<size_t> totals;
        size_t pixels = 0;
        // The splitter takes running sums, not sizes: 3, 5, 7 becomes 3, 8, 15. The last sum is
        // the whole amount of work, and an empty list stays empty.
        for (size_t size : c.sizes)
            totals.push_back(pixels += size);
        // Parts may run at the same time, so the counters are atomic. Atomics cannot be moved,
        // hence the vector gets its full size at once.
        std::vector<std::atomic<int>> visits(c.sizes.size());
        std::mutex lock;
        std::vector<size_t> shares;
        // Each call gets a half-open range, from first up to but not including end. The checks
        // after the call rely on it returning once all parts are done, as the callback refers to
        // locals of this loop.
        layers::runInEvenParts(totals, [&](int first, int end) {
            size_t share = 0;
            for (int i = first; i < end; ++i) {
                ++visits[size_t(i)];
                share += c.sizes[size_t(i)];
            }
            // Each part sums into its own local and takes the lock once, at its end, so shares
            // come in the order of finishing.
            std::lock_guard guard(lock);
            shares.push_back(share);
        });
        for (size_t i = 0; i < visits.size(); ++i)
            EXPECT_EQ(visits[i].load(), 1) << c.name << ", item " << i;
        // A cut can fall only between items, so a part may overshoot the average by up to one long
        // row of 1600. The huge item cannot be divided, which rules out such a bound for that
        // case.
        if (std::string(c.name) == "band")
            for (size_t share : shares)
                EXPECT_LT(share, pixels / shares.size() + 1600) << c.name << ": parts of " << shares.size();
    }
}

namespace {

// A glow's shape: the outline of an island stroked with a line of `line` pixels, in an image with room
// for the blur around it.
QImage strokedOutline(QSize island, double radius, double line, int margin)
{
    // New image memory is uninitialised, hence the fill that follows. The margin is added on both
    // sides: an island of 332 × 38 with margin 13 gives 358 × 64.
    QImage image(island.width() + 2 * margin, island.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(margin, margin, island.width(), island.height()), radius, radius);
    return image;
}

struct SoftCase {
    const char* name;
    QSize island; // device pixels
    double radius, line, sigma;
    QColor tint;
    int levels = 3; // the largest difference allowed in any channel of any pixel, of 255
};

void PrintTo(const SoftCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoftBlur : public ::testing::TestWithParam<SoftCase> { };

} // namespace

// The soft blur works at a reduced size; against the exact full-size blur it may differ by what a wide
// blur cannot show: at most 3 levels of 255 in any channel of any pixel, 5 for the narrowest blurs
// (a deviation of 3 to 6 pixels, made at half size).
TEST_P(SoftBlur, StaysWithinAFewLevelsOfTheFullSizeBlur)
{
    const SoftCase& c = GetParam();
    const QImage shape = strokedOutline(c.island, c.radius, c.line, int(std::ceil(3 * c.sigma)) + 4);
    QImage exactShape = shape;
    // softBlurred receives the tint as an argument, while the exact blur needs it painted in
    // beforehand. SourceIn keeps the shape's coverage and replaces its white with the tint, so a
    // fully covered pixel gets the tint's own alpha. The block ends the painter before the image
    // is blurred.
    if (c.tint.isValid()) {
        QPainter painter(&exactShape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(exactShape.rect(), c.tint);
    }
    const QImage exact = gaussianBlurred(exactShape, c.sigma, layers::BlurEdges::Transparent);
    const QImage soft = softBlurred(shape, c.sigma, c.tint);
    // Both assertions guard the raw reads below: a smaller image or another pixel size would send
    // the row pointers out of range.
    ASSERT_EQ(soft.size(), exact.size());
    ASSERT_EQ(soft.format(), QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    QPoint at;
    for (int y = 0; y < exact.height(); ++y) {
        const auto* e = reinterpret_cast<const uint32_t*>(exact.constScanLine(y));
        const auto* s = reinterpret_cast<const uint32_t*>(soft.constScanLine(y));
        for (int x = 0; x < exact.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8) {
                // The bytes are subtracted as signed ints, since an unsigned difference would wrap
                // when the soft value is the larger one.
                const int d = std::abs(int((e[x] >> shift) & 0xff) - int((s[x] >> shift) & 0xff));
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
    }
    EXPECT_LE(worst, c.levels) << "at " << at.x() << "," << at.y();
}

// The names become part of the test names, where GoogleTest accepts letters and digits but no
// spaces. The 2x ripple and closed halo double all lengths of their 1x cases, the deviation
// included, so the same shape is tried at two reductions or depths of blur.
INSTANTIATE_TEST_SUITE_P(GaussianBlur, SoftBlur,
    ::testing::Values(SoftCase { "rippleClosedAt1x", { 332, 38 }, 10, 2, 3, QColor(), 5 },
        SoftCase { "rippleOpenAt1x", { 800, 500 }, 24, 2, 3, QColor(), 5 },
        SoftCase { "rippleAt2x", { 664, 76 }, 20, 4, 6, QColor() },
        SoftCase { "haloClosedAt1x", { 332, 38 }, 10, 4, 7, QColor() },
        SoftCase { "haloClosedAt2x", { 664, 76 }, 20, 8, 14, QColor() },
        SoftCase { "bloomOpeningAt2x", { 900, 400 }, 36, 20, 28, QColor() },
        SoftCase { "bloomOpenAt1x", { 800, 500 }, 24, 10, 14, QColor() },
        SoftCase { "tintedShadowAt2x", { 300, 120 }, 20, 6, 16, QColor(255, 176, 32, 140) }),
    [](const auto& info) { return std::string(info.param.name); });
