#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPointF>
#include <Qt>
#include <functional>

class QPainter;
class QPainterPath;

// The drawing rules the cat's art is written against, on top of QPainter: gradients that paint the
// whole clip, extended past their ends only where asked; shadows in design units that grow with the
// image; transparency layers. The painter's transform maps design units to pixels.
namespace CatPaint {

// 0xRRGGBB with an alpha of 0...1.
QColor rgb(unsigned hex, double alpha = 1);

// Two stops: `color` at alpha `from`, then at alpha `to`.
QGradientStops fade(const QColor& color, double from, double to);

// Strokes `path` with miter joins limited at 10 and flat caps, unless asked otherwise.
void stroke(QPainter& p, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
    Qt::PenJoinStyle join = Qt::MiterJoin);

// Whether a gradient's end colours also fill what lies before its start (inside a radial gradient's
// start circle) and after its end (outside the end circle).
enum Extend : unsigned { none = 0, before = 1, after = 2, both = 3 };

// Fills the current clip with a linear gradient from `start` to `end`. Without extension only the
// band between the lines through `start` and `end` square to the gradient is painted.
void linear(QPainter& p, const QGradientStops& stops, QPointF start, QPointF end, unsigned extend = none);

// Fills the current clip with a gradient between two circles, colour 0 on the start circle. Without
// extension only what lies inside the end circle and outside the start circle is painted.
void radial(QPainter& p, const QGradientStops& stops, QPointF startCentre, double startRadius, QPointF endCentre,
    double endRadius, unsigned extend = none);

// A radial gradient around `at` in a space squeezed vertically by `verticalScale` (and turned by
// `radians` first): a soft ellipse.
void softEllipse(QPainter& p, QPointF at, double verticalScale, const QGradientStops& stops, double startRadius,
    double endRadius, unsigned extend, double radians = 0);

// A shadow of what `draw` paints: its alpha blurred by a Gaussian of σ = blur / 2 and moved by
// `offset`, both in design units times the transform's horizontal scale; a negative y offset moves
// it down the image. The shadow lies under the drawing.
struct Shadow {
    QPointF offset;
    double blur = 0;
    QColor color;
};
void withShadow(QPainter& p, const Shadow& shadow, const std::function<void(QPainter&)>& draw);

// Paints `draw` into an image of its own, then puts that image down once, under the current clip.
void transparencyLayer(QPainter& p, const std::function<void(QPainter&)>& draw);

// The magnitude of the transform's horizontal scale: pixels per design unit.
double unitScale(const QPainter& p);

}
