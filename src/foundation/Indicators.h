#pragma once

#include "foundation/Geometry.h"

#include <QColor>
#include <QString>

class Surface;

// Badges and bars in view coordinates (y up). Nothing is drawn at alpha 0.02 or less.

// A red capsule with white text centred on center, height high and at least as wide. Returns the
// capsule's rectangle in every case, also when nothing is drawn.
RectF drawBadge(Surface& surface, const QString& text, PointF center, double height, double alpha);

// Three rounded bars standing on the rectangle's bottom edge; t is the time in seconds. Still bars
// stand at 55 %, 90 % and 70 % of the height. Nothing for a width of 3 or less.
enum class EqualizerMotion { still, animated };
void drawEqualizer(
    Surface& surface, const RectF& rect, const QColor& color, double t, EqualizerMotion motion, double alpha);

// A capsule track with a capsule fill of fraction (0…1) of its width, never narrower than its height.
// Nothing for a width of 2 or less.
void drawProgress(Surface& surface, const RectF& rect, double fraction, const QColor& color, double alpha);
