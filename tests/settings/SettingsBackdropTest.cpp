#include "settings/SettingsBackdrop.h"

#include "settings/kit/KitContext.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QColor at(const QImage& image, double x, double y)
{
    const double scale = image.devicePixelRatio();
    return QColor::fromRgba(qUnpremultiply(image.pixel(int(x * scale), int(y * scale))));
}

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
    EXPECT_TRUE(SettingsBackdrop::image({ NAN, 720 }, 2, ColorScheme::dark).isNull());
    EXPECT_TRUE(SettingsBackdrop::image({ 980, 720 }, 0, ColorScheme::dark).isNull());
}

TEST(SettingsBackdropTest, ItIsRenderedOncePerSizeAndScheme)
{
    SettingsBackdrop backdrop;
    backdrop.resize(400, 300);
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 1);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 1);
    expectNear(at(target, 0, 0), 0.90, 0.94, 0.99, "light corner");

    setSettingsContext(&backdrop, { ColorScheme::dark });
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 2);
    expectNear(at(target, 0, 0), 0.07, 0.09, 0.16, "dark corner");

    backdrop.resize(500, 300);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 3);

    backdrop.resize(0, 0);
    backdrop.render(&target);
    EXPECT_EQ(backdrop.renders(), 3);
}

} // namespace
