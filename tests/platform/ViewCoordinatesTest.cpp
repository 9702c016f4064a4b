#include "platform/ViewCoordinates.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewCoordinates, FlipAtTheEdges)
{
    const double h = 100;
    EXPECT_EQ(viewPointFromQt({ 10, 0 }, h), (PointF { 10, 100 })) << "Qt's top row is the view's top edge";
    EXPECT_EQ(viewPointFromQt({ 10, 100 }, h), (PointF { 10, 0 }));
    EXPECT_EQ(qtPointFromView({ 3, 25 }, h), QPointF(3, 75));
    // A strip along the bottom of the view is a strip along the bottom of the widget.
    EXPECT_EQ(qtRectFromView({ 0, 0, 50, 10 }, h), QRectF(0, 90, 50, 10));
    EXPECT_EQ(qtRectFromView({ 10, 20, -5, -10 }, h), QRectF(5, 80, 5, 10)) << "standardised first";
    RectF round = viewRectFromQt(qtRectFromView({ 7, 11, 13, 17 }, h), h);
    EXPECT_EQ(round, (RectF { 7, 11, 13, 17 }));
}

}
