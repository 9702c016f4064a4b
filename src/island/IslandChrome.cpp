#include "island/IslandChrome.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

QPainterPath IslandChrome::inset(const QPainterPath& outline, const RectF& island, double distance)
{
    const RectF r = island.standardized();
    // Dividing by at least 1 keeps a sliver of an island from blowing the factors up.
    double sx = (r.width - 2 * distance) / std::max(r.width, 1.0);
    double sy = (r.height - distance) / std::max(r.height, 1.0);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(r.midX()) || !std::isfinite(r.maxY()))
        return outline;
    // An inset deeper than the island collapses it onto the top edge's middle instead of mirroring it
    // outside the island.
    sx = std::max(sx, 0.0);
    sy = std::max(sy, 0.0);

    QTransform transform;
    transform.translate(r.midX(), r.maxY());
    transform.scale(sx, sy);
    transform.translate(-r.midX(), -r.maxY());
    return transform.map(outline);
}
