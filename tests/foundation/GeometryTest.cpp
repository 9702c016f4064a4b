/*
 * Pins the arithmetic of RectF: edges, containment, and the operations that build one rectangle
 * from another, including negative sizes and empty results.
 */
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

TEST(RectF, EdgesAndMiddles)
{
    RectF r { 10, 20, 30, 40 };
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxY(), 60);
    EXPECT_EQ(r.midX(), 25);
    EXPECT_EQ(r.midY(), 40);
    // A negative size extends back from the origin: x runs from 10 to 0, so minX is 0, and
    // standardized() gives the same area with positive sizes.
    RectF negative { 10, 20, -10, -20 };
    EXPECT_EQ(negative.minX(), 0);
    EXPECT_EQ(negative.maxY(), 20);
    EXPECT_EQ(negative.standardized(), (RectF { 0, 0, 10, 20 }));
}

TEST(RectF, ContainsIsHalfOpen)
{
    RectF r { 0, 0, 10, 10 };
    EXPECT_TRUE(r.contains({ 0, 0 }));
    EXPECT_TRUE(r.contains({ 9.999, 9.999 }));
    EXPECT_FALSE(r.contains({ 10, 5 }));
    EXPECT_FALSE(r.contains({ 5, 10 }));
    EXPECT_FALSE(RectF {}.contains({ 0, 0 }));
}

TEST(RectF, InsetUnionIntersectionIntegral)
{
    RectF r { 0, 0, 10, 10 };
    EXPECT_EQ(r.insetBy(2, 3), (RectF { 2, 3, 6, 4 }));
    EXPECT_EQ(r.insetBy(-1, -1), (RectF { -1, -1, 12, 12 }));
    // Insetting a width of 10 by 6 on both sides would leave −2, which must count as empty.
    EXPECT_TRUE(r.insetBy(6, 1).isEmpty());
    EXPECT_EQ(r.united({ 20, 20, 5, 5 }), (RectF { 0, 0, 25, 25 }));
    EXPECT_EQ(r.united({}), r);
    EXPECT_EQ(r.intersected({ 5, 5, 10, 10 }), (RectF { 5, 5, 5, 5 }));
    EXPECT_TRUE(r.intersected({ 10, 0, 5, 5 }).isEmpty());
    // Edges move outwards to whole numbers: y from 1.2 to 3.2 becomes 1 to 4, hence height 3.
    EXPECT_EQ((RectF { 0.5, 1.2, 2.0, 2.0 }).integral(), (RectF { 0, 1, 3, 3 }));
}
