#pragma once

#include "foundation/Geometry.h"

#include <QRect>
#include <cmath>

// Between a picture's device pixels (y down) and the view's points: the kept pictures of the island's
// pieces and of its glow are both laid out this way.
namespace DevicePoints {

// The whole points that cover `device`, at `dpr` device pixels a point (y down).
inline QRect covering(const QRect& device, double dpr)
{
    if (device.isEmpty())
        return {};
    const int x0 = int(std::floor(device.left() / dpr));
    const int y0 = int(std::floor(device.top() / dpr));
    const int x1 = int(std::ceil((device.right() + 1) / dpr));
    const int y1 = int(std::ceil((device.bottom() + 1) / dpr));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// Points counted from the top (y down) as a view rectangle counted from the bottom of a view `height`
// points tall.
inline RectF inView(const QRect& points, double height)
{
    return { double(points.x()), height - points.y() - points.height(), double(points.width()), double(points.height()) };
}

}
