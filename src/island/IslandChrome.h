#pragma once

#include "foundation/Geometry.h"

#include <QPainterPath>

class IslandChrome {
public:
    // The outline shrunk toward the middle of the island's top edge: each side moves in by `distance` and
    // the bottom edge rises by it, while the top edge stays. A scaling, not a parallel offset, so the
    // corner arcs shrink with the rest; the chrome draws its inner border line on it.
    static QPainterPath inset(const QPainterPath& outline, const RectF& island, double distance);
};
