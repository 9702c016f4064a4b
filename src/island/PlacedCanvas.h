#pragma once

#include "foundation/Geometry.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetKind.h"

// A widget's canvas of this frame with its laid-out size and placement.
struct PlacedCanvas {
    WidgetCanvas canvas;
    SizeF size;
    Placement placement = Placement::body;
};
