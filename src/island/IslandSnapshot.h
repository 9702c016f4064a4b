#pragma once

#include "foundation/Geometry.h"

#include <QImage>
#include <cstdint>

// A still image of the island, rendered by the island's own drawing for the settings preview: the
// picture, its size in points, the notch rectangle and menu-bar height it was laid out against, the
// island's preview signature at the time and where the island lies in the picture.
struct IslandSnapshot {
    QImage image;
    SizeF size;
    RectF hole;
    double menuBarHeight = 0;
    std::uint64_t signature = 0;
    RectF islandBounds;

    // Two renders are the same when everything but the pixels agrees and the pixels are the same image.
    bool operator==(const IslandSnapshot& other) const
    {
        return size == other.size && hole == other.hole && menuBarHeight == other.menuBarHeight
            && signature == other.signature && islandBounds == other.islandBounds
            && image.cacheKey() == other.image.cacheKey();
    }
};
