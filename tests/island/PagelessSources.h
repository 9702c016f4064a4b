#pragma once

#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"

#include <optional>

// Sources for an island part under test that never shows a session detail page, which the session area
// (not part of the island tests) would open. Every other answer is the sources' own. The band's are
// LoneBandSources.

class PagelessLayoutSources : public IslandLayoutSources {
public:
    bool detailPageActive(IslandController&) override { return false; }
    LayoutResult applyDetailPage(IslandController&, const LayoutResult& layout, SizeF) override { return layout; }
    void syncDetailWindow(IslandController&) override { }
};

class PagelessGeometrySources : public IslandGeometrySources {
public:
    bool detailPageActive(IslandController&) override { return false; }
};

// Geometry sources whose closed island is the rectangle a test gives (its band widening is put aside),
// and the helpers that set the open island's rectangle and a widget's canvas through the island's own
// verbs and layout.
class PlacedGeometrySources : public PagelessGeometrySources {
public:
    std::optional<RectF> closed;
    RectF banded(IslandController& c, const RectF& r) override
    {
        return closed ? *closed : PagelessGeometrySources::banded(c, r);
    }
};

// The island fully open with its shape at `island`, whose top edge is the panel's.
inline void openShapeAt(IslandController& c, const RectF& island)
{
    c.open().snapTo(1);
    c.parts().motion->jumpShape(c, island);
}

// A widget of `size` laid out so that, in an island at rest (fully open, or closed with its shape at the
// same rectangle), its canvas has the origin `originX` and top `topY` at scale 1.
inline void placeCanvas(IslandController& c, WidgetKind kind, double originX, double topY, SizeF size,
    Placement placement = Placement::body)
{
    IslandState& s = c.state();
    const RectF island = c.parts().geometry->currentIsland(c);
    const double x = originX - island.midX();
    const double y = island.maxY() - topY;
    s.layout.placements[kind] = placement;
    s.layout.frames[kind] = RectF { x + s.layout.width / 2, y, size.width, size.height };
    s.anim[kind] = DampedRect { { x, 0 }, { y, 0 }, { size.width, 0 }, { size.height, 0 } };
}
