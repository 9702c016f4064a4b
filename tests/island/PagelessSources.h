#pragma once

#include "island/IslandBand.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"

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

