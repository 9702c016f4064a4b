#pragma once

class QPainter;
class QRectF;
class QString;

// The one-line caption under a picture card (style cards, readout tiles): the caption text style,
// elided at the end to the box's width and centred in it, its line at the box's top.
namespace CardCaption {

// The line's height, rounded up to whole points.
double height();
void draw(QPainter& painter, const QRectF& box, const QString& text);

}
