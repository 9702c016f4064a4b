#include "platform/layers/StretchedGlow.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/ShapeLayer.h"
#include "support/ImageDifference.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <ostream>

using namespace layers;

namespace {

// The stretched pixels are the whole drawing's; rounding in the last bits of the shifted outline points
// could tip an antialiased edge pixel by a level. A cut that is not whole steps of the blur, or that
// reaches too near a corner, is off by three levels or more.
constexpr int kLevels = 1;

// The largest difference of any channel between two images, which must be of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    return a.size() == b.size() ? testsupport::largestDifference(a, b) : 255;
}

// An island-like outline in y-up points: a rectangle with its bottom corners rounded by `bottom` and its
// top ones by `top` (square at 0), drawn with quarter circles as four cubic curves.
QPainterPath outline(QRectF r, double bottom, double top)
{
    constexpr double k = 0.5522847498307936;
    QPainterPath path;
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    auto corner = [&](QPointF at, QPointF end) {
        const QPointF from = path.currentPosition();
        path.cubicTo(from + k * (at - from), end + k * (at - end), end);
    };
    path.moveTo(minX, maxY - top);
    if (top > 0)
        corner({ minX, maxY }, { minX + top, maxY });
    path.lineTo(maxX - top, maxY);
    if (top > 0)
        corner({ maxX, maxY }, { maxX, maxY - top });
    path.lineTo(maxX, minY + bottom);
    corner({ maxX, minY }, { maxX - bottom, minY });
    path.lineTo(minX + bottom, minY);
    corner({ minX, minY }, { minX, minY + bottom });
    path.closeSubpath();
    return path;
}

// A glow as the compositor hands it over for an image of `area` (points, y up) at `scale`: the stroke
// of `width` points and a shadow of `radius` points in white.
GlowStroke glowOf(const QPainterPath& path, QRectF area, double scale, double width, double radius)
{
    QPen pen(Qt::white, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    pen.setCapStyle(Qt::FlatCap);
    const QTransform toPixels(scale, 0, 0, -scale, -area.left() * scale, area.bottom() * scale);
    const QSize size(int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale)));
    return { path, pen, toPixels, size, radius / 2 * scale, Qt::white,
        QPainter::Antialiasing | QPainter::SmoothPixmapTransform };
}

struct GlowCase {
    const char* name;
    QRectF island; // points, y up
    double bottom, top; // corner radii
    double scale;
    double width, radius; // the stroke and the shadow, as the island's glows set them
    // How far the image reaches beyond the island on each side but the top, and above its top edge.
    double margin, above;
    bool cutsColumns, cutsRows;
};

void PrintTo(const GlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class StretchedGlowCases : public ::testing::TestWithParam<GlowCase> { };

const GlowCase kGlows[] = {
    // The bloom round the open island, the image cut off at the screen's top edge as the panel cuts it.
    { "OpenBloomAtScale2", { 356.3, 418.7, 800.4, 500.2 }, 24, 0, 2, 10, 28, 49, 0, true, true },
    // Odd sizes and places: no side lands on a whole pixel.
    { "OddHaloAtScale2", { 401.37, 600.11, 613.9, 317.3 }, 17.3, 0, 2, 4, 14, 23.5, 0, true, true },
    { "OddAuraAtScale1", { 100.5, 200.25, 421.75, 263.5 }, 13, 0, 1, 7, 20, 35.5, 0, true, true },
    { "RippleAtScale1_5", { 50.2, 70.3, 510.1, 300.9 }, 20, 0, 1.5, 2, 6, 12, 0, true, true },
    // The closed island, 38 points tall: too short for rows to be left out, but not its width.
    { "ClosedBloomAtScale2", { 582, 880, 332, 38 }, 10, 0, 2, 10, 28, 49, 0, true, false },
    // The smallest island (a 20-point capsule's corners), its top edge rounded as well.
    { "SmallCapsuleRipple", { 700.6, 880.4, 110.3, 32 }, 10, 10, 2, 2, 6, 12, 12, true, false },
    // The whole glow inside the image, every edge away from the image's edges.
    { "FreeHaloAtScale2", { 300.25, 300.75, 400.5, 250.25 }, 18, 6, 2, 4, 14, 40, 40, true, true },
};

TEST_P(StretchedGlowCases, EqualsTheWholeDrawing)
{
    const GlowCase& c = GetParam();
    const QRectF area(c.island.left() - c.margin, c.island.top() - c.margin, c.island.width() + 2 * c.margin,
        c.island.height() + c.margin + c.above);
    const GlowStroke glow = glowOf(outline(c.island, c.bottom, c.top), area, c.scale, c.width, c.radius);
    const std::optional<StretchedGlow> stretched = StretchedGlow::plan(glow);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->columns().count > 0, c.cutsColumns);
    EXPECT_EQ(stretched->rows().count > 0, c.cutsRows);
    EXPECT_EQ(stretched->small().size, glow.size - QSize(stretched->columns().count, stretched->rows().count));

    const QImage whole = StretchedGlow::drawn(glow);
    EXPECT_LE(largestDifference(stretched->stretched(), whole), kLevels);

    // Laid as alpha into a larger image at an offset: the whole drawing's alpha there, the rest untouched.
    QImage alpha(glow.size + QSize(9, 5), QImage::Format_Alpha8);
    alpha.fill(7);
    const QPoint origin(6, 3);
    stretched->layAlpha(alpha, origin);
    QImage expected(alpha.size(), QImage::Format_Alpha8);
    expected.fill(7);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            expected.scanLine(y + origin.y())[x + origin.x()] = uchar(qAlpha(whole.pixel(x, y)));
    EXPECT_LE(largestDifference(alpha, expected), kLevels);
}

INSTANTIATE_TEST_SUITE_P(Glows, StretchedGlowCases, ::testing::ValuesIn(kGlows),
    [](const ::testing::TestParamInfo<GlowCase>& info) { return std::string(info.param.name); });

// Outlines whose glow has no run of alike columns or rows; only the whole drawing gives their pixels.
TEST(StretchedGlow, OnlyStraightAxisAlignedRunsAreCut)
{
    const QRectF area(0, 0, 300, 200);
    QPainterPath circle;
    circle.addEllipse(QRectF(20, 20, 260, 160));
    QPainterPath diamond;
    diamond.moveTo(150, 10);
    diamond.lineTo(290, 100);
    diamond.lineTo(150, 190);
    diamond.lineTo(10, 100);
    diamond.closeSubpath();
    // A rounded rectangle whose straight sides are shorter than the blur reaches from its corners.
    const QPainterPath stubby = outline({ 100, 60, 100, 80 }, 30, 30);
    for (const auto& [name, path] :
        { std::pair { "circle", circle }, std::pair { "diamond", diamond }, std::pair { "stubby", stubby } })
        EXPECT_FALSE(StretchedGlow::plan(glowOf(path, area, 2, 10, 28))) << name;

    // Turned by a quarter, the columns run along the outline's y: not a scale and a shift.
    GlowStroke turned = glowOf(outline({ 20, 20, 260, 160 }, 10, 0), area, 2, 4, 14);
    turned.toPixels = QTransform().rotate(90) * turned.toPixels;
    EXPECT_FALSE(StretchedGlow::plan(turned));
}

TEST(StretchedGlow, KeepsABoundedNumberOfSmallDrawings)
{
    const QRectF area(0, 0, 500, 300);
    for (int i = 0; i < 3 * StretchedGlow::maxKeptDrawings; ++i) {
        const GlowStroke glow = glowOf(outline({ 60, 60, 380, 180 }, 10 + i, 0), area, 2, 4, 14);
        const std::optional<StretchedGlow> stretched = StretchedGlow::plan(glow);
        ASSERT_TRUE(stretched) << i;
        QImage alpha(glow.size, QImage::Format_Alpha8);
        stretched->layAlpha(alpha, {});
        EXPECT_LE(StretchedGlow::keptDrawings(), StretchedGlow::maxKeptDrawings);
    }
    EXPECT_EQ(StretchedGlow::keptDrawings(), StretchedGlow::maxKeptDrawings);
}

// A gradient masked by a glow, as the island's glows are, drawn through the compositor: once with the
// mask stretched, once with the mask drawn whole (a mask with a sublayer is never stretched).
TEST(StretchedGlow, CompositorDrawsTheSameMaskedGlow)
{
    struct Case {
        const char* name;
        RectF island;
        double radius;
        double scale;
        RectF view; // what is drawn, in the gradient's superlayer
    };
    const Case cases[] = {
        { "open, the top cut off", { 356.3, 418.7, 800.4, 500.2 }, 24, 2, { 296, 358, 920, 561 } },
        { "closed, at scale 1", { 582.5, 880.25, 332.5, 38 }, 10, 1, { 482, 760, 532, 159 } },
        { "opening, all inside", { 460.7, 610.3, 541.1, 250.9 }, 19.4, 2, { 380, 520, 700, 440 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectF e { c.island.x - 60, c.island.y - 60, c.island.width + 120, c.island.height + 120 };
        auto root = Layer::create();
        root->setAnchorPoint({ 0, 0 });
        root->setBounds({ 0, 0, 1600, 1000 });
        auto glow = GradientLayer::create();
        glow->setType(GradientType::Conic);
        glow->setStartPoint({ 0.5, 0.5 });
        glow->setEndPoint({ 0.5, 0 });
        glow->setColors({ Color::rgb(1, 0.3, 0.2), Color::rgb(0.2, 0.6, 1), Color::rgb(1, 0.3, 0.2) });
        glow->setBounds({ 0, 0, e.width, e.height });
        glow->setPosition({ e.midX(), e.midY() });
        auto mask = ShapeLayer::create();
        mask->setFillColor(Color::clear());
        mask->setStrokeColor(Color::white(1));
        mask->setLineWidth(10);
        mask->setShadowColor(Color::white(1));
        mask->setShadowOpacity(1);
        mask->setShadowRadius(28);
        mask->setShadowOffset({ 0, 0 });
        mask->setAnchorPoint({ 0, 0 });
        mask->setFrame({ 0, 0, e.width, e.height });
        const QRectF local(c.island.x - e.x, c.island.y - e.y, c.island.width, c.island.height);
        mask->setPath(outline(local, c.radius, 0));
        glow->setMask(mask);
        root->addSublayer(glow);

        auto render = [&] {
            QImage image(
                int(c.view.width * c.scale), int(c.view.height * c.scale), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            Compositor::renderModelTo(image, *root, c.view, c.scale);
            return image;
        };
        const QImage stretched = render();
        auto blocker = Layer::create();
        blocker->setAnchorPoint({ 0, 0 });
        blocker->setFrame({ local.x() + 1, local.y() + 1, 1, 1 });
        mask->addSublayer(blocker);
        const QImage whole = render();
        EXPECT_LE(largestDifference(stretched, whole), kLevels);
        // Not empty: the glow shows round the island.
        EXPECT_GT(qAlpha(whole.pixel(
                      int((c.island.midX() - c.view.x) * c.scale), int((c.view.maxY() - c.island.y + 6) * c.scale))),
            40);
    }
}

} // namespace
