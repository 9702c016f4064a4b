#pragma once

#include "foundation/Geometry.h"

#include <QPointF>
#include <QRectF>

// The few places where Qt's top-down coordinates meet the y-up view: events coming in, and rectangles
// handed to Qt for repaint or child widgets going out. viewHeight is the height of the view in points.

inline PointF viewPointFromQt(QPointF qt, double viewHeight)
{
    return { qt.x(), viewHeight - qt.y() };
}

inline QPointF qtPointFromView(PointF view, double viewHeight)
{
    return { view.x, viewHeight - view.y };
}

// The same area in Qt's coordinates: the view rectangle's top edge (maxY) becomes Qt's top.
inline QRectF qtRectFromView(const RectF& view, double viewHeight)
{
    RectF r = view.standardized();
    return { r.minX(), viewHeight - r.maxY(), r.width, r.height };
}

inline RectF viewRectFromQt(const QRectF& qt, double viewHeight)
{
    QRectF r = qt.normalized();
    return { r.x(), viewHeight - r.bottom(), r.width(), r.height() };
}
