#pragma once

class Surface;
struct BarPlace;
struct TerminalsInput;
struct WidgetCanvas;

// Draws one laid-out session row: hover plate, press shrink, state dot, agent badge, project name,
// state pill, elapsed time, counts, context gauge, host tag and step line, in that order. Every motion
// value (hover, press, breath) comes evaluated in the input. Main thread.
void drawRow(Surface& surface, const WidgetCanvas& canvas, const BarPlace& bar, const TerminalsInput& input);
