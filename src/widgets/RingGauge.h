#pragma once

#include "foundation/Geometry.h"

#include <QColor>
#include <optional>

class Surface;
struct WidgetCanvas;

// A ring gauge of the widget cards: the full circle as a faint track and, above 0.1 %, the level running
// clockwise from the top with round ends. Centre in widget points; the radius and the line width follow
// the smaller of the canvas scales; colours take the canvas alpha. Nothing once the canvas has faded out.
void drawRingGauge(Surface& surface, const WidgetCanvas& canvas, PointF center, double radius, double lineWidth,
    std::optional<double> fraction, const QColor& color);
