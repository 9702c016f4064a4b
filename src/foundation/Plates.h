#pragma once

#include "foundation/Geometry.h"

#include <QColor>

class Surface;

// Plates, tiles and outlines of the island's widgets. Rectangles are view rectangles (y up); alpha is
// an opacity 0…1 applied on top of the colours' own. Nothing is drawn at alpha 0.01 or less.

// A widget plate: a white fill and rim, both a little stronger with lift (0…1), corner radius
// min(height/2, 18). Nothing for a width of 1 or less.
void drawPlate(Surface& surface, const RectF& rect, double alpha, double lift);

// A rounded rectangle filled with the colour. Nothing for a width of 1 or less.
void drawTile(Surface& surface, const RectF& rect, double radius, const QColor& fill, double alpha);

// A rounded rectangle with a diagonal gradient (at −60°), a sheen over its upper half that is
// strongest at the top edge, and a hairline. Nothing for a width of 1 or less.
void drawGradientTile(
    Surface& surface, const RectF& rect, double radius, const QColor& from, const QColor& to, double alpha);

// A 0.5-point rounded outline in Card::hairline, inset by 0.25 so it lies inside the rectangle.
void drawHairline(Surface& surface, const RectF& rect, double radius, double alpha);
