#pragma once

#include "foundation/Geometry.h"
#include "platform/layers/Color.h"
#include "platform/layers/Transform3D.h"

#include <QImage>
#include <variant>
#include <vector>

namespace layers {

using ColorList = std::vector<Color>;
using NumberList = std::vector<double>;

// One value an animation carries or a key path holds. Empty (monostate) means "no value".
using AnimValue
    = std::variant<std::monostate, double, PointF, SizeF, RectF, Color, Transform3D, QImage, ColorList, NumberList>;

bool isEmpty(const AnimValue& v);
// False for empty values and for any NaN or infinity inside; such values never reach a layer.
bool isUsable(const AnimValue& v);
bool sameKind(const AnimValue& a, const AnimValue& b);
bool valuesEqual(const AnimValue& a, const AnimValue& b);

// a + (b − a) · t. Numbers, points, sizes, rectangles and matrices (entry by entry) extrapolate
// beyond 0...1, which springs need; colours are clamped to 0...1. Images, and lists of different
// lengths, switch from a to b at t = 0.5. Values of different kinds give an empty value.
AnimValue interpolate(const AnimValue& a, const AnimValue& b, double t);

} // namespace layers
