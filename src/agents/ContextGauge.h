#pragma once

class Surface;
struct WidgetCanvas;

// The small ring that shows how much of a model's context window is used, in the 10-point square
// whose left edge is x, centred on midY (widget points): a faint track, then the used share in the
// level colour running clockwise from twelve o'clock, or the closed ring once full. Grey below 80 %,
// orange from 80 %, red from 95 %; at 1 % or less only the track shows.
void drawContextGauge(Surface& surface, const WidgetCanvas& canvas, double x, double midY, int percent);
