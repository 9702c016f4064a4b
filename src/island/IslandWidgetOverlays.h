#pragma once

#include "foundation/Geometry.h"

#include <functional>
#include <vector>

class IslandWidget;
class ScreenState;

// The placement rules of the widgets' live overlays (the mirror's camera picture, the cat widget's
// rig), apart from the frame step that applies them (IslandInput::syncWidgetOverlays).
namespace IslandWidgetOverlays {

// The cat rig's height for a cat card of this size: 100 on tall cards, 60 on wide ones, else 62.
double catRigHeight(SizeF card);
// The box the rig sits in, widget-local (top-left origin, y down); its width is 1.4 × the rig height.
RectF catBox(SizeF card);

// The screen state the overlays hide for; the shared one unless a test sets another (null restores).
void setScreenState(const ScreenState* screen);
// The widgets looked at for overlays, in order; the registry's unless a test sets others (empty restores).
void setWidgets(std::function<std::vector<IslandWidget*>()> widgets);

}
