/*
 * Checks how the preview is painted, first as plain values and then as pixels. PreviewLook::of()
 * is compared row by row for pairs of background and style, while the gradient and the rounded
 * path are drawn into off-screen images and sampled through probe(). Those images have a device
 * pixel ratio of 2, so drawing uses logical points and reading uses doubled coordinates.
 */
#include "settings/PreviewLook.h"

#include "foundation/Prefs.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Material = PreviewLook::Material;

TEST(PreviewLookTest, BackgroundAndStyleChooseMaterialRimAndShadow)
{
    struct Case {
        const char* background;
        IslandStyle style;
        Material material;
        double rim;
        bool shadow;
    };
    // The style alone decides the shadow. "classic", an empty name and an unknown one leave
    // material and rim to the style too. "black" and "blur" replace only the material, and both
    // liquid rows also set the rim to 0.54, whether the style's own rim is 0.16 or 0.
    const Case cases[] = {
        { "classic", IslandStyle::classic, Material::none, 0, false },
        { "classic", IslandStyle::frosted, Material::regular, 0.1, false },
        { "classic", IslandStyle::glass, Material::thin, 0.26, true },
        { "classic", IslandStyle::ios, Material::none, 0.16, true },
        { "unknown", IslandStyle::glass, Material::thin, 0.26, true },
        { "", IslandStyle::frosted, Material::regular, 0.1, false },
        { "black", IslandStyle::glass, Material::none, 0.26, true },
        { "blur", IslandStyle::classic, Material::regular, 0, false },
        { "liquid", IslandStyle::ios, Material::thin, 0.54, true },
        { "simulatedLiquid", IslandStyle::classic, Material::thin, 0.54, false },
    };
    for (const Case& c : cases) {
        PreviewLook look = PreviewLook::of(QString::fromLatin1(c.background), c.style);
        const std::string name = std::string(c.background) + "/" + IslandStyles::rawValue(c.style).toStdString();
        EXPECT_EQ(look.material, c.material) << name;
        EXPECT_DOUBLE_EQ(look.rim, c.rim) << name;
        EXPECT_EQ(look.shadow, c.shadow) << name;
    }
}

// Takes logical points; the result is truncated, so 99.5 reads pixel 199, the last of 200. The
// stored colour is premultiplied and must be divided by its alpha before it is compared.
QColor probe(const QImage& image, double x, double y)
{
    return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * 2), int(y * 2))));
}

TEST(PreviewLookTest, TheGlowRunsClockwiseFromThreeOClock)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        p.fillRect(QRectF(0, 0, 100, 100), PreviewDrawing::clockwiseGradient({ 50, 50 }, PreviewDrawing::glowStops()));
    }
    // A quarter turn clockwise from 3 o'clock is 6 o'clock: three quarters of the way from purple to blue.
    QColor six = probe(image, 50, 90);
    EXPECT_NEAR(six.redF(), 0.62 + 0.75 * (0.30 - 0.62), 0.03);
    EXPECT_NEAR(six.greenF(), 0.38 + 0.75 * (0.60 - 0.38), 0.03);
    // Three quarters round is 12 o'clock: a quarter of the way from pink back to purple.
    QColor twelve = probe(image, 50, 10);
    EXPECT_NEAR(twelve.redF(), 0.95 + 0.25 * (0.62 - 0.95), 0.03);
    EXPECT_NEAR(twelve.blueF(), 0.85 + 0.25 * (1.0 - 0.85), 0.03);
}

TEST(PreviewLookTest, EachCornerKeepsItsOwnRadius)
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Square top, 20 at the bottom right, 2 at the bottom left; 80 asked for is held to half the height.
        p.fillPath(PreviewDrawing::roundedPath(QRectF(0, 0, 100, 60), 0, 0, 80, 2), Qt::black);
    }
    EXPECT_EQ(probe(image, 0.5, 0.5).alpha(), 255);
    EXPECT_EQ(probe(image, 99.5, 0.5).alpha(), 255);
    EXPECT_EQ(probe(image, 99, 59).alpha(), 0);
    // Tells the held radius apart from a smaller one. With radius 30 the corner's centre is (70,
    // 30), and this point lies about 31.1 away, just outside the curve.
    EXPECT_EQ(probe(image, 92, 52).alpha(), 0);
    EXPECT_EQ(probe(image, 1.5, 58.5).alpha() > 0, true);
    EXPECT_EQ(probe(image, 0.2, 59.8).alpha() < 128, true);
}

} // namespace
