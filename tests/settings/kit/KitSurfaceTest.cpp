#include "KitFixture.h"
#include "foundation/Palette.h"
#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/IconTile.h"

#include <QPainter>
#include <cmath>
#include <optional>
#include <vector>

using namespace kittest;

namespace {

// A surface of 100 × 60 points drawn 20 points in from the image's edges.
QImage surface(const CardSurfaceStyle& style, ColorScheme scheme)
{
    QImage image(280, 200, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CardSurfacePaint::paint(painter, QRectF(20, 20, 100, 60), style, scheme);
    return image;
}

QColor over(const QColor& top, const QColor& bottom)
{
    double a = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    auto channel
        = [&](double t, double b) { return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / a; };
    return QColor::fromRgbF(float(channel(top.redF(), bottom.redF())), float(channel(top.greenF(), bottom.greenF())),
        float(channel(top.blueF(), bottom.blueF())), float(a));
}

const QColor tint = QColor::fromRgbF(0.2f, 0.4f, 1.0f);

// A plain surface's fill over its own shadow, which is as faint as the fill.
QColor plainCentre(double fill, ColorScheme scheme)
{
    QColor shadow = scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::shadow();
    shadow.setAlphaF(shadow.alphaF() * fill);
    return over(QColor::fromRgbF(1, 1, 1, float(fill)), shadow);
}

} // namespace

class CardSurfaceTest : public KitTest { };

TEST_F(CardSurfaceTest, FillsBordersAndShadowsPerAppearance)
{
    struct Row {
        const char* name;
        CardSurfaceStyle style;
        ColorScheme scheme;
        QColor centre;
    };
    const Row rows[] = {
        { "dark plain", { 14, false, {} }, ColorScheme::dark, QColor::fromRgbF(1, 1, 1, 0.07f) },
        { "dark highlighted", { 14, true, {} }, ColorScheme::dark, QColor::fromRgbF(1, 1, 1, 0.10f) },
        { "light plain", { 14, false, {} }, ColorScheme::light, QColor::fromRgbF(1, 1, 1, 0.58f) },
        { "light highlighted", { 14, true, {} }, ColorScheme::light, QColor::fromRgbF(1, 1, 1, 0.78f) },
        // In light appearance a tint shows only in the border.
        { "light tinted", { 14, false, tint }, ColorScheme::light, QColor::fromRgbF(1, 1, 1, 0.58f) },
        { "dark tinted", { 14, false, tint }, ColorScheme::dark,
            over(QColor::fromRgbF(1, 1, 1, 0.07f), QColor::fromRgbF(0.2f, 0.4f, 1.0f, 0.12f)) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image = surface(row.style, row.scheme);
        // The shadow of a translucent surface is as faint as the surface, and shows through it.
        QColor shadow = row.scheme == ColorScheme::dark ? QColor::fromRgbF(0, 0, 0, 0.28f) : LightUI::shadow();
        shadow.setAlphaF(shadow.alphaF() * row.centre.alphaF());
        EXPECT_TRUE(near(pixelAt(image, 70, 50), over(row.centre, shadow), 4));
        // Outside the rounded corner only the shadow shows: black, faint.
        QColor corner = pixelAt(image, 20.5, 20.5);
        EXPECT_LT(corner.alphaF(), 0.1);
        // Below the surface the shadow falls, further when highlighted.
        QColor below = pixelAt(image, 70, 83);
        EXPECT_GT(below.alpha(), 0);
        EXPECT_LT(below.red(), 30);
    }
}

TEST_F(CardSurfaceTest, TintColoursTheBorder)
{
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        QImage tinted = surface({ 14, false, tint }, scheme);
        QImage plain = surface({ 14, false, {} }, scheme);
        // The left edge's stroke column, half a point in.
        QColor edgeTinted = pixelAt(tinted, 20.1, 50);
        QColor edgePlain = pixelAt(plain, 20.1, 50);
        EXPECT_GT(edgeTinted.blue() - edgeTinted.red(), 60);
        EXPECT_LT(std::abs(edgePlain.blue() - edgePlain.red()), 10);
    }
}

TEST_F(CardSurfaceTest, ShadowImagesAreMadeOncePerSizeAndColour)
{
    ShadowCache::clear();
    surface({ 14, false, {} }, ColorScheme::dark);
    surface({ 14, false, {} }, ColorScheme::dark);
    EXPECT_EQ(ShadowCache::count(), 1u);
    surface({ 14, true, {} }, ColorScheme::dark);
    surface({ 14, false, {} }, ColorScheme::light);
    EXPECT_EQ(ShadowCache::count(), 3u);
}

TEST_F(CardSurfaceTest, SurfaceWidgetFollowsTheTreesScheme)
{
    QWidget host;
    host.resize(140, 100);
    auto* card = new CardSurface({ 14, false, {} }, &host);
    card->setGeometry(20, 20, 100, 60);
    setSettingsContext(&host, { ColorScheme::dark });
    QImage dark = render(host);
    EXPECT_TRUE(near(pixelAt(dark, 70, 50), plainCentre(0.07, ColorScheme::dark), 4));
    // The shadow is painted on the parent, below the card.
    EXPECT_GT(pixelAt(dark, 70, 82).alpha(), 0);
    setSettingsContext(&host, { ColorScheme::light });
    EXPECT_TRUE(near(pixelAt(render(host), 70, 50), plainCentre(0.58, ColorScheme::light), 4));
}

// Live content inside a card (a moving cat) repaints small rectangles; there the surface fills flat
// rectangles, and the pixels must be those the whole rounded surface gives, at any pixel ratio.
TEST_F(CardSurfaceTest, SmallRepaintsInsideACardGiveTheWholeSurfacesPixels)
{
    struct Case {
        const char* name;
        ColorScheme scheme;
        std::optional<QColor> tint;
        double ratio;
    };
    const std::vector<Case> cases = {
        { "light", ColorScheme::light, std::nullopt, 1 },
        { "dark tinted", ColorScheme::dark, QColor(255, 140, 0), 2 },
        { "light at 1.5", ColorScheme::light, std::nullopt, 1.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(200, 140);
        auto* card = new CardSurface({ 14, false, c.tint }, &host);
        card->setGeometry(20, 20, 160, 100);
        setSettingsContext(&host, { c.scheme });
        auto paint = [&](const QRegion& area) {
            QImage image(int(160 * c.ratio), int(100 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(30, 60, 90));
            card->render(&image, area.boundingRect().topLeft(), area, QWidget::DrawWindowBackground);
            return image;
        };
        const QImage whole = paint(QRegion(card->rect()));
        const QRegion inside = QRegion(40, 30, 31, 21) | QRegion(91, 45, 25, 31);
        const QImage parts = paint(inside);
        for (const QRect& r : inside) {
            // The device pixels wholly inside the rectangle.
            const QRect pixels(QPoint(int(std::ceil(r.left() * c.ratio)), int(std::ceil(r.top() * c.ratio))),
                QPoint(
                    int(std::floor((r.right() + 1) * c.ratio)) - 1, int(std::floor((r.bottom() + 1) * c.ratio)) - 1));
            EXPECT_EQ(parts.copy(pixels), whole.copy(pixels));
            EXPECT_NE(parts.pixel(pixels.center()), QColor(30, 60, 90).rgba()) << "the surface was painted";
        }
    }
}

namespace {

QImage tile(double size, bool active)
{
    QImage image(int(size + 20) * 2, int(size + 20) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(10, 10);
    IconTile::paint(painter, "star.fill", QColor::fromRgbF(0.9f, 0.2f, 0.2f), size, active,
        Foreground::secondary(ColorScheme::light));
    return image;
}

} // namespace

TEST_F(CardSurfaceTest, IconTileCornersGlyphAndInactiveLook)
{
    const double size = 40;
    QImage active = tile(size, true);
    // Radius 0.28 × 40 = 11.2: a point 1.5 in on both axes lies outside the arc, one 12 along the top
    // edge inside.
    EXPECT_LT(pixelAt(active, 10 + 1.5, 10 + 1.5).alpha(), 100);
    EXPECT_GT(pixelAt(active, 10 + 12, 10 + 1.5).alpha(), 200);
    // The white glyph (0.46 × 40 = 18.4 points) covers the centre, not the tile's margin.
    QColor centre = pixelAt(active, 30, 30);
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(pixelAt(active, 10 + 4, 30).green(), 150);
    // The tinted shadow shows just below the tile.
    EXPECT_GT(pixelAt(active, 30, 10 + size + 1.5).alpha(), 0);

    QImage inactive = tile(size, false);
    QColor grey = pixelAt(inactive, 10 + 4, 30);
    EXPECT_TRUE(near(grey, QColor::fromRgbF(0, 0, 0, 0.5f * 0.18f), 4));
    EXPECT_EQ(pixelAt(inactive, 30, 10 + size + 1.5).alpha(), 0);
}

TEST_F(CardSurfaceTest, SettingsIconLeansOnlyWithMotion)
{
    SettingsIcon icon("gearshape.fill", Brand::orange(), 28);
    icon.resize(icon.sizeHint());
    QRectF tile = icon.tileRect();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&icon, &enter);
    EXPECT_TRUE(icon.hovered());
    EXPECT_EQ(icon.nudgeTarget(), 1);
    icon.settle();
    QImage leaned = render(icon);
    // Scaled by 1.08 the tile reaches 1.12 points past its edges; turned anticlockwise its top edge
    // rises on the right and sinks on the left (6 points from the centre: 0.21 points each way).
    double y = tile.top() - 1.2;
    int right = pixelAt(leaned, tile.right() - 8, y).alpha();
    int left = pixelAt(leaned, tile.left() + 8, y).alpha();
    EXPECT_GT(right, left + 60);
    EXPECT_GT(pixelAt(leaned, tile.left() - 0.7, tile.center().y()).alpha(), 100);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&icon, &leave);
    EXPECT_EQ(icon.nudgeTarget(), 0);
    icon.settle();
    EXPECT_LT(pixelAt(render(icon), tile.left() - 0.7, tile.center().y()).alpha(), 60);

    reduceMotion = true;
    SettingsIcon still("gearshape.fill", Brand::orange(), 28);
    QCoreApplication::sendEvent(&still, &enter);
    EXPECT_TRUE(still.hovered());
    EXPECT_EQ(still.nudgeTarget(), 0);
    EXPECT_EQ(still.nudge(), 0);
}

// The shadow of a card thousands of points long is a short one stretched: its corners and its edges
// match those of a shadow made whole, and no image of the long card's size is made.
TEST_F(CardSurfaceTest, AVeryLongShadowMatchesOneMadeWholeAtItsCornersAndEdges)
{
    const DropShadow shadow { QColor::fromRgbF(0, 0, 0, 0.5f), 10, 2 };
    auto draw = [&](double height) {
        QImage image(2 * 140, int(2 * (height + 40)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shadow.paint(painter, QRectF(20, 20, 100, height), 14);
        return image;
    };
    ShadowCache::clear();
    const QImage whole = draw(1000);
    const QImage sliced = draw(20000);
    EXPECT_EQ(ShadowCache::count(), 2u);
    // Rows in device pixels: near the top corner, at the middle of the long edge, near the bottom.
    struct Pair {
        int wholeRow;
        int slicedRow;
    };
    const int wholeEnd = whole.height();
    const int slicedEnd = sliced.height();
    const Pair rows[] = { { 10, 10 }, { 40, 40 }, { 70, 70 }, { wholeEnd / 2, slicedEnd / 2 },
        { wholeEnd - 70, slicedEnd - 70 }, { wholeEnd - 30, slicedEnd - 30 } };
    for (const Pair& row : rows) {
        for (int x : { 4, 30, 40, 140, 250, 276 }) {
            const int a = qAlpha(whole.pixel(x, row.wholeRow));
            const int b = qAlpha(sliced.pixel(x, row.slicedRow));
            EXPECT_NEAR(a, b, 2) << "at x " << x << ", row " << row.wholeRow << " / " << row.slicedRow;
        }
    }
    // Something is drawn along the long edge, not only at the ends.
    EXPECT_GT(qAlpha(sliced.pixel(30, slicedEnd / 2)), 0);
}
