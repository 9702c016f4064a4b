#include "island/IslandChrome.h"

#include "island/IslandOutline.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

struct InsetCase {
    const char* name;
    RectF island;
    double distance;
    QRectF expected; // bounding box of the inset of the plain rectangle path, y up
};

void PrintTo(const InsetCase& c, std::ostream* os)
{
    *os << c.name;
}

class Inset : public ::testing::TestWithParam<InsetCase> { };

TEST_P(Inset, ScalesAboutTheMiddleOfTheTopEdge)
{
    const InsetCase& c = GetParam();
    QPainterPath rect;
    rect.addRect(c.island.x, c.island.y, c.island.width, c.island.height);
    QRectF box = IslandChrome::inset(rect, c.island, c.distance).boundingRect();
    EXPECT_NEAR(box.left(), c.expected.left(), 1e-9);
    EXPECT_NEAR(box.right(), c.expected.right(), 1e-9);
    EXPECT_NEAR(box.top(), c.expected.top(), 1e-9);
    EXPECT_NEAR(box.bottom(), c.expected.bottom(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(IslandChrome, Inset,
    ::testing::Values(
        // sx = 196 / 200 = 0.98, sy = 38 / 40 = 0.95: sides in by 2, bottom up by 2, top in place.
        InsetCase { "borderLine", { 100, 50, 200, 40 }, 2, QRectF(102, 52, 196, 38) },
        // Below 1 point the factors divide by 1: sx = (0.5 - 0.2) / 1, sy = (0.5 - 0.1) / 1.
        InsetCase { "sliverDividesByOne", { 10, 10, 0.5, 0.5 }, 0.1, QRectF(10.25 - 0.075, 10.5 - 0.2, 0.15, 0.2) },
        // Deeper than the island: collapsed onto the top middle, never mirrored outside it.
        InsetCase { "tooDeepCollapses", { 10, 10, 3, 1.5 }, 2, QRectF(11.5, 11.5, 0, 0) },
        InsetCase { "zeroDistanceKeepsThePath", { 0, 0, 200, 40 }, 0, QRectF(0, 0, 200, 40) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IslandChrome, InsetOfTheOutlineKeepsItsShape)
{
    const RectF r { 100, 50, 200, 40 };
    QPainterPath outline = islandCGPath(r, 10, 6);
    QPainterPath inner = IslandChrome::inset(outline, r, 2);
    EXPECT_EQ(inner.boundingRect(), QRectF(102, 52, 196, 38));
    EXPECT_EQ(inner.elementCount(), outline.elementCount());
    // The bottom arc's end on the bottom edge moved in proportion: x = 200 + (110 - 200) * 0.98.
    const double arcEnd = 200 + (110 - 200) * 0.98;
    EXPECT_TRUE(inner.contains(QPointF(arcEnd + 0.05, 52.05)));
    // Half way round the scaled arc (radii 9.8 across, 9.5 up) it lies at y = 52 + 9.5 (1 - sqrt(1 - (5 / 9.8)^2)).
    EXPECT_FALSE(inner.contains(QPointF(arcEnd - 5, 53.2)));
    EXPECT_TRUE(inner.contains(QPointF(arcEnd - 5, 53.5)));
}

TEST(IslandChrome, UndefinedDistanceReturnsTheOutline)
{
    const RectF r { 0, 0, 200, 40 };
    QPainterPath outline = islandCGPath(r, 10, 6);
    EXPECT_EQ(IslandChrome::inset(outline, r, std::numeric_limits<double>::quiet_NaN()), outline);
}

}
