#include "island/IslandOutline.h"

#include "foundation/IslandPrefs.h"
#include "platform/ViewPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// NaN and negatives count as 0.
double lengthOrZero(double v)
{
    return v > 0 ? v : 0;
}

bool isFinite(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A quarter circle from the path's current point to `end`, tangent to both edges that meet at `corner`.
// The control points sit on those edges, which makes the arc the usual four-segment circle's quarter.
void addCorner(QPainterPath& path, PointF corner, PointF end)
{
    constexpr double k = 0.5522847498307936; // 4/3 (sqrt(2) - 1)
    QPointF from = path.currentPosition();
    QPointF c1(from.x() + k * (corner.x - from.x()), from.y() + k * (corner.y - from.y()));
    QPointF c2(end.x + k * (corner.x - end.x), end.y + k * (corner.y - end.y));
    path.cubicTo(c1, c2, QPointF(end.x, end.y));
}

}

IslandOutline IslandOutline::resolve(const RectF& island, double radius, double top)
{
    double wantedTop = lengthOrZero(top);
    RectF r = island.standardized();
    if (wantedTop <= 0.5)
        r.height += 1;
    double w = r.width, h = r.height;
    double bottom = std::max(0.0, std::min({ lengthOrZero(radius), w / 2, h / 2 - 0.01 }));
    double topRadius = std::max(0.0, std::min({ wantedTop, w / 2, h - bottom }));
    return { r, bottom, topRadius };
}

QPainterPath IslandOutline::path() const
{
    // The same outline is asked for several times a frame (the hit test, the input shape, the drawing)
    // and frame after frame while the island rests: the last one built is kept, per thread, since
    // drawing may run on another. A path is shared, not copied, when handed out.
    thread_local std::optional<std::pair<IslandOutline, QPainterPath>> last;
    if (last && last->first == *this)
        return last->second;
    QPainterPath path = build();
    last.emplace(*this, path);
    return path;
}

QPainterPath IslandOutline::build() const
{
    QPainterPath path;
    if (!isFinite(rect))
        return path;
    const double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY();
    const double t = topRadius, r = bottomRadius;

    if (roundTop()) {
        path.moveTo(minX, maxY - t);
        addCorner(path, { minX, maxY }, { minX + t, maxY });
        path.lineTo(maxX - t, maxY);
        addCorner(path, { maxX, maxY }, { maxX, maxY - t });
    } else {
        path.moveTo(minX, maxY);
        path.lineTo(maxX, maxY);
    }

    if (roundBottom()) {
        path.lineTo(maxX, minY + r);
        addCorner(path, { maxX, minY }, { maxX - r, minY });
        path.lineTo(minX + r, minY);
        addCorner(path, { minX, minY }, { minX, minY + r });
    } else {
        path.lineTo(maxX, minY);
        path.lineTo(minX, minY);
    }

    path.closeSubpath();
    return path;
}

QPainterPath islandCGPath(const RectF& island, double radius, std::optional<double> top)
{
    return IslandOutline::resolve(island, radius, top.value_or(IslandPrefs::liveTopRadius())).path();
}

QPainterPath activityDropPath(const RectF& drop)
{
    return islandCGPath(drop, drop.height / 2);
}

QPainterPath levelDisplayPath(const RectF& frame)
{
    return roundedRectPath(frame, frame.height / 2);
}
