#pragma once

#include "foundation/Geometry.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetKind.h"

#include <optional>

// The layout of a still image of the island in one preview state: the area rendered (view
// coordinates, whole points) and, inside the image (origin top-left, y down), the island and the notch
// hole. Activity drops under the island widen the area by a margin of at least 30 points.
struct IslandSnapshotGeometry {
    RectF area;
    RectF islandRect;
    RectF holeRect;

    IslandSnapshotGeometry(const RectF& island, const RectF& hole, const std::optional<RectF>& satellites);
};

// The canvas of a placed widget on the flat open card of `cardHeight` (card points, y up, top-left of
// the layout at the card's top-left): in the fixed width the body is shifted left by the band's
// scroll, the ears are not.
WidgetCanvas previewWidgetCanvas(const RectF& frame, Placement placement, double cardHeight, double bandScroll,
    bool fixedWidth);
