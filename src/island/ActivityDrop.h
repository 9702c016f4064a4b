#pragma once

#include "foundation/Geometry.h"
#include "island/IslandActivity.h"

// One laid-out activity drop: the activity and its rectangle in view coordinates.
struct ActivityDrop {
    IslandActivityItem item;
    RectF rect;

    bool operator==(const ActivityDrop&) const = default;
};
