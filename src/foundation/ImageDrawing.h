#pragma once

#include "foundation/Geometry.h"
#include "foundation/SystemFont.h"

#include <QColor>
#include <QImage>
#include <QString>

class Surface;

// Images, application icons and symbols in view rectangles (y up). Nothing is drawn at alpha 0.02 or
// less, or into a rectangle 2 points wide or narrower.

// The whole image scaled to fill a rounded rectangle, centred; the excess is cut off.
void drawRoundedImage(Surface& surface, const QImage& image, const RectF& rect, double radius, double alpha);

// An application icon stretched into the rectangle through IconCache, optionally with a drop shadow
// below it. A null image is an absent icon and draws nothing.
enum class IconShadow { none, drop };
void drawAppIcon(Surface& surface, const QImage& icon, const RectF& rect, double alpha, IconShadow shadow);

// A symbol of the symbol table fitted into the rectangle and centred, at the rectangle's height as point
// size. An unknown name draws nothing.
void drawSymbol(
    Surface& surface, const QString& name, const RectF& rect, const QColor& color, double alpha, FontWeight weight);
