#include "island/IslandOutline.h"

#include "foundation/IslandPrefs.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Qt drops a line of zero length, so a corner pair that meets its neighbour leaves out a point.
std::vector<PointF> withoutRepeats(const std::vector<PointF>& points)
{
    std::vector<PointF> out;
    for (const PointF& p : points)
        if (out.empty() || std::hypot(p.x - out.back().x, p.y - out.back().y) > 1e-9)
            out.push_back(p);
    return out;
}

// The points the path passes through: move and line targets and the ends of the corner arcs.
std::vector<PointF> onCurvePoints(const QPainterPath& path)
{
    std::vector<PointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPainterPath::Element e = path.elementAt(i);
        bool arcEnd = e.type == QPainterPath::CurveToDataElement
            && (i + 1 == path.elementCount() || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement);
        if (e.isMoveTo() || e.isLineTo() || arcEnd)
            points.push_back({ e.x, e.y });
    }
    return withoutRepeats(points);
}

int arcCount(const QPainterPath& path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isCurveTo();
    return n;
}

// What the path must pass through for rectangle r with the given corner radii (0 for a square pair).
std::vector<PointF> expectedPoints(RectF r, double bottom, double top)
{
    std::vector<PointF> p;
    if (top > 0)
        p.insert(p.end(),
            { { r.minX(), r.maxY() - top }, { r.minX() + top, r.maxY() }, { r.maxX() - top, r.maxY() },
                { r.maxX(), r.maxY() - top } });
    else
        p.insert(p.end(), { { r.minX(), r.maxY() }, { r.maxX(), r.maxY() } });
    if (bottom > 0)
        p.insert(p.end(),
            { { r.maxX(), r.minY() + bottom }, { r.maxX() - bottom, r.minY() }, { r.minX() + bottom, r.minY() },
                { r.minX(), r.minY() + bottom } });
    else
        p.insert(p.end(), { { r.maxX(), r.minY() }, { r.minX(), r.minY() } });
    p.push_back(p.front()); // closing the subpath returns to the start
    return withoutRepeats(p);
}

struct OutlineCase {
    const char* name;
    RectF island;
    double radius;
    std::optional<double> top;
    RectF outlined; // the rectangle the path fills
    double bottomArc; // 0 for square bottom corners
    double topArc; // 0 for square top corners
};

void PrintTo(const OutlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Outline : public ::testing::TestWithParam<OutlineCase> {
protected:
    void SetUp() override
    {
        saved = IslandPrefs::liveTopRadius();
        IslandPrefs::setLiveTopRadius(0);
    }
    void TearDown() override { IslandPrefs::setLiveTopRadius(saved); }
    double saved = 0;
};

TEST_P(Outline, CornersAndBounds)
{
    const OutlineCase& c = GetParam();
    QPainterPath path = islandCGPath(c.island, c.radius, c.top);

    QRectF box = path.boundingRect();
    EXPECT_NEAR(box.left(), c.outlined.minX(), 1e-9);
    EXPECT_NEAR(box.right(), c.outlined.maxX(), 1e-9);
    EXPECT_NEAR(box.top(), c.outlined.minY(), 1e-9); // QRectF's top is the smaller y
    EXPECT_NEAR(box.bottom(), c.outlined.maxY(), 1e-9);

    EXPECT_EQ(arcCount(path), 2 * (c.bottomArc > 0) + 2 * (c.topArc > 0));
    std::vector<PointF> points = onCurvePoints(path);
    std::vector<PointF> expected = expectedPoints(c.outlined, c.bottomArc, c.topArc);
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(IslandOutline, Outline,
    ::testing::Values(OutlineCase { "bothRadiiIndependent", { 100, 50, 200, 32 }, 10, 6, { 100, 50, 200, 32 }, 10, 6 },
        // With a round top the rectangle keeps its height, so h/2 - 0.01 binds.
        OutlineCase { "bottomCutBelowHalfHeight", { 0, 0, 200, 20 }, 30, 6, { 0, 0, 200, 20 }, 9.99, 6 },
        OutlineCase { "radiusCutToHalfWidth", { 0, 0, 16, 40 }, 30, 6, { 0, 0, 16, 40 }, 8, 6 },
        OutlineCase { "topCutToHalfWidth", { 0, 0, 16, 40 }, 2, 30, { 0, 0, 16, 40 }, 2, 8 },
        OutlineCase { "topCutToHeightLeftByBottom", { 0, 0, 200, 12 }, 5, 30, { 0, 0, 200, 12 }, 5, 7 },
        // A square top grows the rectangle by 1 point upward; the bottom cut then uses the grown height.
        OutlineCase { "squareTopZeroExtends", { 0, 0, 200, 20 }, 30, 0, { 0, 0, 200, 21 }, 10.49, 0 },
        OutlineCase { "squareTopHalfExtends", { 0, 0, 200, 32 }, 10, 0.5, { 0, 0, 200, 33 }, 10, 0 },
        OutlineCase { "negativeTopExtends", { 0, 0, 200, 32 }, 10, -6, { 0, 0, 200, 33 }, 10, 0 },
        OutlineCase { "undefinedTopExtends", { 0, 0, 200, 32 }, 10, nan, { 0, 0, 200, 33 }, 10, 0 },
        // A top wanted round but cut to 0.5 or less is square and not extended.
        OutlineCase { "topCutSquareDoesNotExtend", { 0, 0, 200, 0.8 }, 10, 6, { 0, 0, 200, 0.8 }, 0, 0 },
        OutlineCase { "bottomHalfPointIsSquare", { 0, 0, 200, 32 }, 0.5, 6, { 0, 0, 200, 32 }, 0, 6 },
        OutlineCase { "bottomJustAboveHalfPointIsRound", { 0, 0, 200, 32 }, 0.51, 6, { 0, 0, 200, 32 }, 0.51, 6 },
        OutlineCase { "negativeBottomIsSquare", { 0, 0, 200, 32 }, -4, 6, { 0, 0, 200, 32 }, 0, 6 },
        OutlineCase { "undefinedBottomIsSquare", { 0, 0, 200, 32 }, nan, 6, { 0, 0, 200, 32 }, 0, 6 },
        OutlineCase { "negativeSizeIsStandardised", { 200, 32, -200, -32 }, 10, 6, { 0, 0, 200, 32 }, 10, 6 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IslandOutline, ResolvedRadiiMatchTheClamps)
{
    IslandOutline o = IslandOutline::resolve({ 0, 0, 200, 20 }, 30, 6);
    EXPECT_DOUBLE_EQ(o.bottomRadius, 9.99);
    EXPECT_DOUBLE_EQ(o.topRadius, 6);
    EXPECT_TRUE(o.roundBottom());
    EXPECT_FALSE(IslandOutline::resolve({ 0, 0, 200, 20 }, 0.5, 6).roundBottom());
}

// The corners are true quarter circles bulging outward: along each corner's diagonal a point just inside
// the circle is on the island and one just outside is not.
TEST(IslandOutline, CornerArcsAreOutwardQuarterCircles)
{
    const RectF r { 100, 50, 200, 32 };
    QPainterPath path = islandCGPath(r, 10, 6);
    struct Corner {
        PointF centre;
        double radius;
        double dx, dy; // toward the corner
    };
    const double d = std::sqrt(0.5);
    for (const Corner& c : { Corner { { 110, 60 }, 10, -d, -d }, Corner { { 290, 60 }, 10, d, -d },
             Corner { { 106, 76 }, 6, -d, d }, Corner { { 294, 76 }, 6, d, d } }) {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y);
        auto point
            = [&](double distance) { return QPointF(c.centre.x + c.dx * distance, c.centre.y + c.dy * distance); };
        EXPECT_TRUE(path.contains(point(c.radius - 0.05)));
        EXPECT_FALSE(path.contains(point(c.radius + 0.05)));
    }
}

TEST(IslandOutline, AbsentTopFollowsTheLiveTopRadius)
{
    const double saved = IslandPrefs::liveTopRadius();
    const RectF r { 0, 0, 200, 32 };
    IslandPrefs::setLiveTopRadius(6);
    EXPECT_EQ(islandCGPath(r, 10), islandCGPath(r, 10, 6));
    IslandPrefs::setLiveTopRadius(0);
    EXPECT_EQ(islandCGPath(r, 10).boundingRect(), QRectF(0, 0, 200, 33));
    EXPECT_NE(islandCGPath(r, 10), islandCGPath(r, 10, 6));
    IslandPrefs::setLiveTopRadius(saved);
}

// The last path is kept: asked in turn for outlines that each differ from the one before in one input,
// every answer is the path built afresh (on a thread of its own, which has kept nothing).
TEST(IslandOutline, AKeptPathFollowsEachInput)
{
    auto built = [](const IslandOutline& o) {
        QPainterPath path;
        std::thread([&] { path = o.path(); }).join();
        return path;
    };
    const IslandOutline base { { 100, 50, 200, 32 }, 10, 6 };
    struct Step {
        const char* change;
        IslandOutline outline;
    } steps[] = {
        { "the first", base },
        { "the same again", base },
        { "the width", { { 100, 50, 260, 32 }, 10, 6 } },
        { "the place", { { 140, 50, 260, 32 }, 10, 6 } },
        { "the height", { { 140, 50, 260, 80 }, 10, 6 } },
        { "the bottom radius", { { 140, 50, 260, 80 }, 24, 6 } },
        { "the top radius", { { 140, 50, 260, 80 }, 24, 12 } },
        { "a square top", { { 140, 50, 260, 81 }, 24, 0 } },
        { "not finite", { { 140, 50, nan, 81 }, 24, 0 } },
        { "back to the first", base },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const QPainterPath expected = built(step.outline);
        EXPECT_EQ(step.outline.path(), expected);
        EXPECT_EQ(step.outline.path(), expected) << "asked again";
    }
}

TEST(IslandOutline, UnfiniteRectangleGivesAnEmptyPath)
{
    EXPECT_TRUE(islandCGPath({ 0, 0, nan, 32 }, 10, 6).isEmpty());
    EXPECT_TRUE(islandCGPath({ 0, 0, std::numeric_limits<double>::infinity(), 32 }, 10, 6).isEmpty());
}

// Drawn the way the island draws: a y-up path under one flip at scale 2. The top corners are square and
// reach 1 point above the island; the bottom corners are round.
TEST(IslandOutline, RendersSquareTopAndRoundBottom)
{
    const double viewWidth = 120, viewHeight = 50, scale = 2;
    QImage image(int(viewWidth * scale), int(viewHeight * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, image.height());
        painter.scale(scale, -scale);
        painter.fillPath(islandCGPath({ 10, 10, 100, 30 }, 10, 0), Qt::black);
    }
    auto isBlack = [&](double x, double y) {
        return image.pixelColor(int(x * scale), int((viewHeight - y) * scale)) == QColor(Qt::black);
    };
    auto isWhite = [&](double x, double y) {
        return image.pixelColor(int(x * scale), int((viewHeight - y) * scale)) == QColor(Qt::white);
    };

    EXPECT_TRUE(isBlack(10.25, 39.75)) << "top left corner is square";
    EXPECT_TRUE(isBlack(109.75, 39.75)) << "top right corner is square";
    EXPECT_TRUE(isBlack(60, 40.75)) << "the top reaches 1 point above the island";
    EXPECT_TRUE(isWhite(60, 41.25)) << "and no further";
    EXPECT_TRUE(isWhite(10.75, 10.75)) << "bottom left corner is cut round";
    EXPECT_TRUE(isWhite(109.25, 10.75)) << "bottom right corner is cut round";
    EXPECT_TRUE(isBlack(60, 10.25)) << "bottom edge lies on the island's bottom";
    EXPECT_TRUE(isBlack(14, 14)) << "inside the bottom left arc";
    EXPECT_TRUE(isWhite(60, 9.75)) << "nothing below the island";
}

}
