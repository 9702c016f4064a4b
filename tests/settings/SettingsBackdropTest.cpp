/*
 * Renders the settings backdrop to images and checks it by reading pixels: the gradient's two
 * corners, the tint of a blob, sizes that give no image, and smoothness across whole images. The
 * static image function is tested directly at a chosen size, scale and scheme. The widget is
 * tested through its render counter, which shows when a cached picture is reused and when a new
 * one is made.
 */
#include "settings/SettingsBackdrop.h"

#include "settings/kit/KitContext.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Takes a position in logical units and scales it to a pixel by the image's own ratio, cutting off
// fractions. At ratio 2, 979.5 becomes column 1959, the last of 1960, whereas 980 would lie
// outside. The colour is unpremultiplied so that it can be compared with plain colour values.
QColor at(const QImage& image, double x, double y)
{
    const double scale = image.devicePixelRatio();
    return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * scale), int(y * scale))));
}

// The tolerance of 0.01 is about two and a half steps of an 8-bit channel, which leaves room for
// rounding. Alpha gets no tolerance: the backdrop must be fully opaque.
void expectNear(const QColor& c, double r, double g, double b, const char* name)
{
    EXPECT_NEAR(c.redF(), r, 0.01) << name;
    EXPECT_NEAR(c.greenF(), g, 0.01) << name;
    EXPECT_NEAR(c.blueF(), b, 0.01) << name;
    EXPECT_EQ(c.alpha(), 255) << name;
}

TEST(SettingsBackdropTest, TheGradientRunsFromTopLeadingToBottomTrailingInBothSchemes)
{
    struct Case {
        const char* name;
        ColorScheme scheme;
        double first[3];
        double second[3];
    };
    const Case cases[] = {
        { "dark", ColorScheme::dark, { 0.07, 0.09, 0.16 }, { 0.10, 0.08, 0.14 } },
        { "light", ColorScheme::light, { 0.90, 0.94, 0.99 }, { 0.96, 0.93, 0.97 } },
    };
    for (const Case& c : cases) {
        QImage image = SettingsBackdrop::image({ 980, 720 }, 2, c.scheme, SettingsBackdrop::Layers::gradientOnly);
        // Stops on a wrong size, because the corner positions below assume 1960 by 1440 pixels.
        ASSERT_EQ(image.size(), QSize(1960, 1440)) << c.name;
        expectNear(at(image, 0, 0), c.first[0], c.first[1], c.first[2], c.name);
        expectNear(at(image, 979.5, 719.5), c.second[0], c.second[1], c.second[2], c.name);
    }
}

TEST(SettingsBackdropTest, TheFirstBlobMakesItsCentreBluerThanTheGradient)
{
    for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        QImage plain = SettingsBackdrop::image({ 980, 720 }, 2, scheme, SettingsBackdrop::Layers::gradientOnly);
        QImage full = SettingsBackdrop::image({ 980, 720 }, 2, scheme);
        // Blob 1 sits at 0.04 W, 0.82 H.
        QColor g = at(plain, 0.04 * 980, 0.82 * 720);
        QColor b = at(full, 0.04 * 980, 0.82 * 720);
        // Blue minus red is compared rather than blue alone, so a blob that merely brightened the
        // spot evenly would not pass. The margin of 0.05 is about 13 steps of 255.
        EXPECT_GT(b.blueF() - b.redF(), g.blueF() - g.redF() + 0.05);
        EXPECT_EQ(b.alpha(), 255);
        // Blobs are soft: halfway between the first blob's rim and its blurred edge it still tints.
        QColor rim = at(full, 0.04 * 980 + 0.31 * 980, 0.82 * 720);
        QColor rimPlain = at(plain, 0.04 * 980 + 0.31 * 980, 0.82 * 720);
        EXPECT_NE(rim.rgb(), rimPlain.rgb());
    }
}

TEST(SettingsBackdropTest, AnEmptyOrBrokenSizeRendersNothing)
{
    EXPECT_TRUE(SettingsBackdrop::image({ 0, 720 }, 2, ColorScheme::dark).isNull());
    EXPECT_TRUE(SettingsBackdrop::image({ 980, 0 }, 2, ColorScheme::dark).isNull());
    // NaN answers false to every ordered comparison, so a test for sizes at or below zero would
    // not catch it.
    EXPECT_TRUE(SettingsBackdrop::image({ NAN, 720 }, 2, ColorScheme::dark).isNull());
    EXPECT_TRUE(SettingsBackdrop::image({ 980, 720 }, 0, ColorScheme::dark).isNull());
}

TEST(SettingsBackdropTest, ItIsRenderedOncePerSizeAndScheme)
{
    SettingsBackdrop backdrop;
    backdrop.resize(400, 300);
    // 800 by 600 pixels at ratio 2 cover exactly the widget's 400 by 300.
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 1);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 1);
    // No settings context has been set yet, so the widget paints the light scheme.
    expectNear(at(target, 0, 0), 0.90, 0.94, 0.99, "light corner");

    // The size is unchanged here, so the extra render is due to the scheme alone; the resize below
    // then changes the size alone.
    setSettingsContext(&backdrop, { ColorScheme::dark });
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 2);
    expectNear(at(target, 0, 0), 0.07, 0.09, 0.16, "dark corner");

    backdrop.resize(500, 300);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 3);

    backdrop.resize(0, 0);
    backdrop.render(&target);
    // An empty widget paints without counting another render.
    EXPECT_EQ(backdrop.renders(), 3);
}

} // namespace

// The backdrop is composed small and widened in blocks of pixels; a block placed or weighted wrongly
// shows as a step between neighbours, anywhere in the image. Sizes cover widths that are no multiple
// of a block and a large window whose pixels live in a buffer of their own.
TEST(SettingsBackdropTest, NeighbouringPixelsNeverStep)
{
    struct Case {
        QSizeF size;
        double scale;
    };
    // The first case is fractional in both senses: 333.5 times 1.5 is 500.25, which is rounded up
    // to 501 columns. The last one gives 3840 by 2400 pixels.
    const Case cases[] = { { { 333.5, 201 }, 1.5 }, { { 77, 1001 }, 2 }, { { 1920, 1200 }, 2 } };
    for (const Case& c : cases) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            const QImage image = SettingsBackdrop::image(c.size, c.scale, scheme);
            ASSERT_EQ(image.width(), int(std::ceil(c.size.width() * c.scale)));
            int worst = 0;
            bool opaque = true;
            for (int y = 0; y < image.height(); ++y) {
                // Reading scan lines as QRgb relies on the image having a 32-bit format, and
                // avoids a pixel() call for each of millions of pixels.
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                // The last row is compared with itself, which gives a step of zero and keeps the
                // read inside the image.
                const auto* below = y + 1 < image.height() ? reinterpret_cast<const QRgb*>(image.constScanLine(y + 1)) : row;
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = row[x];
                    opaque = opaque && qAlpha(p) == 255;
                    // Looking right and down is enough, since the left and upper neighbours have
                    // already made the same comparison. The last column falls back to the pixel
                    // itself.
                    for (QRgb q : { x + 1 < image.width() ? row[x + 1] : p, below[x] }) {
                        worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q)) });
                    }
                }
            }
            EXPECT_TRUE(opaque) << c.size.width() << "×" << c.size.height();
            // The worst step is collected over the whole image and checked once, so a bad image
            // gives one failure instead of thousands. Four steps of 255 in a channel are allowed.
            EXPECT_LE(worst, 4) << c.size.width() << "×" << c.size.height() << " at " << c.scale;
        }
    }
}
