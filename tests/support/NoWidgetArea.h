#pragma once

#include "island/IslandParts.h"

namespace testsupport {

// The widget area of an island that a test or benchmark builds for something else: no stored layout,
// no editor, nothing under the pointer. The program's own is IslandEditorPart. A fake that answers
// some of the widget area's calls itself starts from this one.
class NoWidgetArea : public WidgetAreaPart {
public:
    int layoutRevision() override { return 0; }
    void editMouseDown(IslandController&, PointF) override { }
    void editMouseDragged(IslandController&, PointF) override { }
    void editMouseUp(IslandController&, PointF) override { }
    void beginDirectDrag(IslandController&, WidgetKind, PointF, PointF) override { }
    std::optional<WidgetDragInfo> widgetDrag(IslandController&) override { return std::nullopt; }
    std::optional<WidgetKind> hitPaletteTile(IslandController&, PointF) override { return std::nullopt; }
    std::optional<WidgetKind> hitBadge(IslandController&, PointF) override { return std::nullopt; }
    std::vector<RectF> badgeRects(IslandController&) override { return {}; }
    double paletteHeight(IslandController&, double) override { return 0; }
};

}
