#pragma once

#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "support/WidgetAreaEdits.h"

#include <optional>

// Sources for an island part under test that never shows a session detail page, which the session area
// (not part of the island tests) would open. Every other answer is the sources' own, but for the cat's
// label beside the notch, which takes no room in the geometry (the cat's tests measure it). The band's
// are LoneBandSources.

class PagelessLayoutSources : public IslandLayoutSources {
public:
    bool detailPageActive(IslandController&) override { return false; }
    LayoutResult applyDetailPage(IslandController&, const LayoutResult& layout, SizeF) override { return layout; }
    void syncDetailWindow(IslandController&) override { }
};

// The layout of an island a test builds for something else: no detail page, the context the test gives
// (no frame's context is made for it), and the stored model shown as it is, whatever the editor drags.
class StillLayoutSources : public PagelessLayoutSources {
public:
    std::optional<WidgetContext> makeContext(IslandController&) override { return std::nullopt; }
    std::optional<DragState> drag(IslandController&) override { return std::nullopt; }
};

class PagelessGeometrySources : public IslandGeometrySources {
public:
    bool detailPageActive(IslandController&) override { return false; }
    double catLabelWidth(IslandController&) override { return 0; }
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
    c.motion().jumpShape(c, island);
}

// A widget of `size` laid out so that, in an island at rest (fully open, or closed with its shape at the
// same rectangle), its canvas has the origin `originX` and top `topY` at scale 1.
inline void placeCanvas(IslandController& c, WidgetKind kind, double originX, double topY, SizeF size,
    Placement placement = Placement::body)
{
    const RectF island = c.geometry().currentIsland(c);
    const double x = originX - island.midX();
    const double y = island.maxY() - topY;
    {
        auto result = testsupport::resultEdit(c);
        result->placements[kind] = placement;
        result->frames[kind] = RectF { x + result->width / 2, y, size.width, size.height };
    }
    (*testsupport::framesEdit(c))[kind] = DampedRect { { x, 0 }, { y, 0 }, { size.width, 0 }, { size.height, 0 } };
}
