#pragma once

#include "foundation/Geometry.h"
#include "platform/layers/AnimValue.h"
#include "platform/layers/Color.h"
#include "platform/layers/Transform3D.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <optional>
#include <string_view>

namespace layers {

// How a contents image sits in the layer's bounds. Edge names follow the layer's own y-up space:
// Top is the maxY edge.
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };
enum class FillRule { NonZero, EvenOdd };
enum class GradientType { Axial, Conic };
enum class TextAlignment { Natural, Left, Center, Right };

struct ShapeProperties {
    QPainterPath path;
    Color fillColor = Color::black(); // clear means no fill
    Color strokeColor = Color::clear(); // clear means no stroke
    double lineWidth = 1;
    LineJoin lineJoin = LineJoin::Miter;
    LineCap lineCap = LineCap::Butt;
    FillRule fillRule = FillRule::NonZero;
};

// Points are in the unit space of the layer's bounds: (0, 0) is the bounds' origin (lower left, since
// layers are y-up) and (1, 1) the opposite corner.
struct GradientProperties {
    GradientType type = GradientType::Axial;
    ColorList colors;
    NumberList locations; // empty: evenly spaced
    PointF startPoint { 0.5, 0 };
    PointF endPoint { 0.5, 1 };
};

struct TextProperties {
    QString string;
    QFont font;
    double fontSize = 36;
    Color foregroundColor = Color::white(1);
    TextAlignment alignment = TextAlignment::Natural;
};

struct EmitterProperties {
    PointF position;
    double birthRate = 1; // multiplies every cell's own rate
};

// Every property a layer can hold, as one value: the model is one of these, and the presentation is a
// copy with the running animations applied. Kind-specific groups (shape, gradient, text, emitter) are
// read only by the layer kind that draws them.
struct LayerProperties {
    RectF bounds;
    PointF position;
    PointF anchorPoint { 0.5, 0.5 };
    Transform3D transform;
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;

    QImage contents;
    double contentsScale = 1;
    ContentsGravity contentsGravity = ContentsGravity::Resize;

    Color backgroundColor = Color::clear();
    double cornerRadius = 0;
    Color borderColor = Color::black();
    double borderWidth = 0;

    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    double shadowRadius = 3;
    SizeF shadowOffset { 0, -3 };
    std::optional<QPainterPath> shadowPath;

    // Gaussian blur of everything the layer draws, its sublayers included; the standard deviation in
    // points. 0 draws sharp. The edges fade into transparency, as the platform's blur filter does; a
    // layer grown beyond its clip hides that.
    double blurRadius = 0;

    ShapeProperties shape;
    GradientProperties gradient;
    TextProperties text;
    EmitterProperties emitter;
};

// The animatable properties, by the names animations use.
enum class KeyPath {
    Unknown,
    Opacity,
    Position,
    PositionX,
    PositionY,
    Bounds,
    BoundsSize,
    AnchorPoint,
    Transform,
    Translation,
    TranslationX,
    TranslationY,
    Scale,
    ScaleX,
    ScaleY,
    RotationZ,
    BackgroundColor,
    CornerRadius,
    Contents,
    BorderColor,
    BorderWidth,
    ShadowColor,
    ShadowOpacity,
    ShadowRadius,
    ShadowOffset,
    BlurRadius,
    FillColor,
    StrokeColor,
    LineWidth,
    Colors,
    Locations,
    StartPoint,
    EndPoint,
    ForegroundColor,
    FontSize,
    EmitterPosition,
    BirthRate,
};

KeyPath parseKeyPath(std::string_view name);
std::string_view keyPathName(KeyPath path);
bool isTransformComponent(KeyPath path);

// The value at a key path. Transform components read the decomposed transform; "transform.scale"
// reads the x scale.
AnimValue readValue(const LayerProperties& properties, KeyPath path);

// Writes a value at a key path. A value of the wrong kind, or one holding NaN or infinity, is refused
// (false) and the properties stay as they were.
//
// Transform rule: a full "transform" value replaces the matrix. A component key path decomposes the
// current matrix into translation, rotation about z and scale, replaces that one component and composes
// the matrix again (scale, then rotation, then translation). Applied in the order animations were added,
// a rotation loop added after a transform pop therefore turns the popped matrix, while a full transform
// added later replaces what the components did.
bool writeValue(LayerProperties& properties, KeyPath path, const AnimValue& value);

// The key path whose whole field writing `path` may change: a transform component rewrites the matrix,
// "position.x" the position, "bounds.size" the bounds. Unknown for a path that writes nothing.
KeyPath writtenField(KeyPath path);
// Copies that field from `from` into `to`, leaving every other property as it is.
void copyField(LayerProperties& to, const LayerProperties& from, KeyPath field);

} // namespace layers
