/*
 * Maps animation key paths onto reads and writes of a LayerProperties value. parseKeyPath turns a
 * name into a KeyPath, by which readValue and writeValue pick the field to exchange with an
 * AnimValue. Paths to one part of the matrix take a detour: the matrix is decomposed, one
 * component is read or replaced, and a write composes it again. writtenField widens a partial path
 * to the whole field it changes, and copyField relies on that to carry one field between two
 * property sets.
 */
#include "platform/layers/LayerProperties.h"

#include <array>
#include <cmath>
#include <utility>

namespace layers {

namespace {

// Both lookups search from the top, so order matters where a path has two names:
// "transform.rotation.z" and "transform.rotation" both parse to RotationZ, which is named by the
// first. The array size must match the rows; a larger one would compile and leave rows pairing
// Unknown with an empty name.
constexpr std::array<std::pair<KeyPath, std::string_view>, 37> kNames { {
    { KeyPath::Opacity, "opacity" },
    { KeyPath::Position, "position" },
    { KeyPath::PositionX, "position.x" },
    { KeyPath::PositionY, "position.y" },
    { KeyPath::Bounds, "bounds" },
    { KeyPath::BoundsSize, "bounds.size" },
    { KeyPath::AnchorPoint, "anchorPoint" },
    { KeyPath::Transform, "transform" },
    { KeyPath::Translation, "transform.translation" },
    { KeyPath::TranslationX, "transform.translation.x" },
    { KeyPath::TranslationY, "transform.translation.y" },
    { KeyPath::Scale, "transform.scale" },
    { KeyPath::ScaleX, "transform.scale.x" },
    { KeyPath::ScaleY, "transform.scale.y" },
    { KeyPath::RotationZ, "transform.rotation.z" },
    { KeyPath::RotationZ, "transform.rotation" },
    { KeyPath::BackgroundColor, "backgroundColor" },
    { KeyPath::CornerRadius, "cornerRadius" },
    { KeyPath::Contents, "contents" },
    { KeyPath::BorderColor, "borderColor" },
    { KeyPath::BorderWidth, "borderWidth" },
    { KeyPath::ShadowColor, "shadowColor" },
    { KeyPath::ShadowOpacity, "shadowOpacity" },
    { KeyPath::ShadowRadius, "shadowRadius" },
    { KeyPath::ShadowOffset, "shadowOffset" },
    { KeyPath::BlurRadius, "blurRadius" },
    { KeyPath::FillColor, "fillColor" },
    { KeyPath::StrokeColor, "strokeColor" },
    { KeyPath::LineWidth, "lineWidth" },
    { KeyPath::Colors, "colors" },
    { KeyPath::Locations, "locations" },
    { KeyPath::StartPoint, "startPoint" },
    { KeyPath::EndPoint, "endPoint" },
    { KeyPath::ForegroundColor, "foregroundColor" },
    { KeyPath::FontSize, "fontSize" },
    { KeyPath::EmitterPosition, "emitterPosition" },
    { KeyPath::BirthRate, "birthRate" },
} };

// Stores v only if the variant holds exactly a T; get_if converts nothing, so a SizeF offered to a
// PointF field is refused. On false the field is untouched, which lets writeValue pass references
// to the properties themselves.
template <class T> bool take(const AnimValue& v, T& field)
{
    if (!isUsable(v))
        return false;
    if (const T* x = std::get_if<T>(&v)) {
        field = *x;
        return true;
    }
    return false;
}

// Points and sizes stand in for each other where a key path means an offset.
bool takeOffset(const AnimValue& v, double& x, double& y)
{
    if (!isUsable(v))
        return false;
    if (const PointF* p = std::get_if<PointF>(&v)) {
        x = p->x;
        y = p->y;
        return true;
    }
    // readValue hands out translation and shadow offset as a SizeF, so this branch lets a value
    // read there be written back.
    if (const SizeF* s = std::get_if<SizeF>(&v)) {
        x = s->width;
        y = s->height;
        return true;
    }
    return false;
}

bool takeNumber(const AnimValue& v, double& field)
{
    if (!isUsable(v))
        return false;
    if (const double* x = std::get_if<double>(&v)) {
        field = *x;
        return true;
    }
    return false;
}

} // namespace

// Compares whole names, case included, so a prefix such as "transform.sc" gives Unknown, for which
// writeValue returns false.
KeyPath parseKeyPath(std::string_view name)
{
    for (const auto& [path, text] : kNames)
        if (text == name)
            return path;
    return KeyPath::Unknown;
}

// Not an exact inverse of parseKeyPath: "transform.rotation" comes back as "transform.rotation.z".
// The view points at a string literal, so it stays valid for the whole run.
std::string_view keyPathName(KeyPath path)
{
    for (const auto& [p, text] : kNames)
        if (p == path)
            return text;
    return "";
}

// Decides who goes through decomposition. Transform itself is not a component, as it is read and
// written whole. A path added here also needs its own case in the inner switches of readValue and
// writeValue, whose defaults treat it as RotationZ.
bool isTransformComponent(KeyPath path)
{
    switch (path) {
    case KeyPath::Translation:
    case KeyPath::TranslationX:
    case KeyPath::TranslationY:
    case KeyPath::Scale:
    case KeyPath::ScaleX:
    case KeyPath::ScaleY:
    case KeyPath::RotationZ:
        return true;
    default:
        return false;
    }
}

AnimValue readValue(const LayerProperties& p, KeyPath path)
{
    // Components are not stored but recovered from the matrix at each read. A matrix keeps no
    // count of full turns, so a rotation written as two pi cannot be told from 0 when read back.
    if (isTransformComponent(path)) {
        TransformComponents c = TransformComponents::decompose(p.transform);
        switch (path) {
        case KeyPath::Translation:
            return SizeF { c.translationX, c.translationY };
        case KeyPath::TranslationX:
            return c.translationX;
        case KeyPath::TranslationY:
            return c.translationY;
        // One number stands for two axes: a scale of 2 by 3 reads as 2, and writing that back
        // makes both axes 2.
        case KeyPath::Scale:
        case KeyPath::ScaleX:
            return c.scaleX;
        case KeyPath::ScaleY:
            return c.scaleY;
        default:
            return c.rotationZ;
        }
    }
    switch (path) {
    case KeyPath::Opacity:
        return p.opacity;
    case KeyPath::Position:
        return p.position;
    case KeyPath::PositionX:
        return p.position.x;
    case KeyPath::PositionY:
        return p.position.y;
    case KeyPath::Bounds:
        return p.bounds;
    case KeyPath::BoundsSize:
        return p.bounds.size();
    case KeyPath::AnchorPoint:
        return p.anchorPoint;
    case KeyPath::Transform:
        return p.transform;
    case KeyPath::BackgroundColor:
        return p.backgroundColor;
    case KeyPath::CornerRadius:
        return p.cornerRadius;
    // QImage is implicitly shared, so this passes on the same pixels instead of copying them.
    case KeyPath::Contents:
        return p.contents;
    case KeyPath::BorderColor:
        return p.borderColor;
    case KeyPath::BorderWidth:
        return p.borderWidth;
    case KeyPath::ShadowColor:
        return p.shadowColor;
    case KeyPath::ShadowOpacity:
        return p.shadowOpacity;
    case KeyPath::ShadowRadius:
        return p.shadowRadius;
    case KeyPath::ShadowOffset:
        return p.shadowOffset;
    case KeyPath::BlurRadius:
        return p.blurRadius;
    case KeyPath::FillColor:
        return p.shape.fillColor;
    case KeyPath::StrokeColor:
        return p.shape.strokeColor;
    case KeyPath::LineWidth:
        return p.shape.lineWidth;
    case KeyPath::Colors:
        return p.gradient.colors;
    case KeyPath::Locations:
        return p.gradient.locations;
    case KeyPath::StartPoint:
        return p.gradient.startPoint;
    case KeyPath::EndPoint:
        return p.gradient.endPoint;
    case KeyPath::ForegroundColor:
        return p.text.foregroundColor;
    case KeyPath::FontSize:
        return p.text.fontSize;
    case KeyPath::EmitterPosition:
        return p.emitter.position;
    case KeyPath::BirthRate:
        return p.emitter.birthRate;
    default:
        return {};
    }
}

// Checks the value first, then either edits one matrix component or hands the field to a take
// helper and returns its answer. False therefore means nothing changed, whether the value was
// refused or the path is Unknown.
bool writeValue(LayerProperties& p, KeyPath path, const AnimValue& v)
{
    if (!isUsable(v))
        return false;
    if (isTransformComponent(path)) {
        // The helpers write into this local copy, so a refused value never reaches the matrix. The
        // other components keep what decomposition gave them: writing 10 to TranslationX on a
        // translation of (4, 7) gives (10, 7).
        TransformComponents c = TransformComponents::decompose(p.transform);
        bool ok = false;
        switch (path) {
        case KeyPath::Translation:
            ok = takeOffset(v, c.translationX, c.translationY);
            break;
        case KeyPath::TranslationX:
            ok = takeNumber(v, c.translationX);
            break;
        case KeyPath::TranslationY:
            ok = takeNumber(v, c.translationY);
            break;
        case KeyPath::Scale: {
            double s = 1;
            ok = takeNumber(v, s);
            // z follows x and y here, while ScaleX and ScaleY leave it alone. The number passes
            // through s because one value has to reach three fields.
            if (ok)
                c.scaleX = c.scaleY = c.scaleZ = s;
            break;
        }
        case KeyPath::ScaleX:
            ok = takeNumber(v, c.scaleX);
            break;
        case KeyPath::ScaleY:
            ok = takeNumber(v, c.scaleY);
            break;
        default:
            ok = takeNumber(v, c.rotationZ);
            break;
        }
        // Composing even unchanged components could alter the matrix through rounding, so a
        // refused value skips it.
        if (ok)
            p.transform = c.compose();
        return ok;
    }
    switch (path) {
    case KeyPath::Opacity:
        return takeNumber(v, p.opacity);
    case KeyPath::Position:
        return take(v, p.position);
    case KeyPath::PositionX:
        return takeNumber(v, p.position.x);
    case KeyPath::PositionY:
        return takeNumber(v, p.position.y);
    case KeyPath::Bounds:
        return take(v, p.bounds);
    // Only width and height change, so the bounds keep their origin. A PointF is refused here,
    // unlike on the offset paths.
    case KeyPath::BoundsSize: {
        SizeF s;
        if (!take(v, s))
            return false;
        p.bounds.width = s.width;
        p.bounds.height = s.height;
        return true;
    }
    case KeyPath::AnchorPoint:
        return take(v, p.anchorPoint);
    case KeyPath::Transform:
        return take(v, p.transform);
    case KeyPath::BackgroundColor:
        return take(v, p.backgroundColor);
    case KeyPath::CornerRadius:
        return takeNumber(v, p.cornerRadius);
    case KeyPath::Contents:
        return take(v, p.contents);
    case KeyPath::BorderColor:
        return take(v, p.borderColor);
    case KeyPath::BorderWidth:
        return takeNumber(v, p.borderWidth);
    case KeyPath::ShadowColor:
        return take(v, p.shadowColor);
    case KeyPath::ShadowOpacity:
        return takeNumber(v, p.shadowOpacity);
    case KeyPath::ShadowRadius:
        return takeNumber(v, p.shadowRadius);
    case KeyPath::ShadowOffset: {
        double x = 0, y = 0;
        if (!takeOffset(v, x, y))
            return false;
        p.shadowOffset = { x, y };
        return true;
    }
    case KeyPath::BlurRadius:
        return takeNumber(v, p.blurRadius);
    case KeyPath::FillColor:
        return take(v, p.shape.fillColor);
    case KeyPath::StrokeColor:
        return take(v, p.shape.strokeColor);
    case KeyPath::LineWidth:
        return takeNumber(v, p.shape.lineWidth);
    // Colors and locations are written separately and their lengths are not compared, so the two
    // lists can differ in length between one write and the next.
    case KeyPath::Colors:
        return take(v, p.gradient.colors);
    case KeyPath::Locations:
        return take(v, p.gradient.locations);
    case KeyPath::StartPoint:
        return take(v, p.gradient.startPoint);
    case KeyPath::EndPoint:
        return take(v, p.gradient.endPoint);
    case KeyPath::ForegroundColor:
        return take(v, p.text.foregroundColor);
    case KeyPath::FontSize:
        return takeNumber(v, p.text.fontSize);
    case KeyPath::EmitterPosition:
        return take(v, p.emitter.position);
    case KeyPath::BirthRate:
        return takeNumber(v, p.emitter.birthRate);
    default:
        return false;
    }
}

// A path that writeValue applies to part of a field must map to the whole field here, because
// copyField has cases for whole fields alone: an unmapped "position.x" would reach its default and
// copy nothing.
KeyPath writtenField(KeyPath path)
{
    if (isTransformComponent(path))
        return KeyPath::Transform;
    switch (path) {
    case KeyPath::PositionX:
    case KeyPath::PositionY:
        return KeyPath::Position;
    case KeyPath::BoundsSize:
        return KeyPath::Bounds;
    default:
        return path;
    }
}

// Widening the path first means that copying "position.x" carries y over too, and a transform
// component carries the entire matrix. Properties without a key path, such as hidden or
// shadowPath, are never copied.
void copyField(LayerProperties& to, const LayerProperties& from, KeyPath field)
{
    switch (writtenField(field)) {
    case KeyPath::Opacity:
        to.opacity = from.opacity;
        break;
    case KeyPath::Position:
        to.position = from.position;
        break;
    case KeyPath::Bounds:
        to.bounds = from.bounds;
        break;
    case KeyPath::AnchorPoint:
        to.anchorPoint = from.anchorPoint;
        break;
    case KeyPath::Transform:
        to.transform = from.transform;
        break;
    case KeyPath::BackgroundColor:
        to.backgroundColor = from.backgroundColor;
        break;
    case KeyPath::CornerRadius:
        to.cornerRadius = from.cornerRadius;
        break;
    case KeyPath::Contents:
        to.contents = from.contents;
        break;
    case KeyPath::BorderColor:
        to.borderColor = from.borderColor;
        break;
    case KeyPath::BorderWidth:
        to.borderWidth = from.borderWidth;
        break;
    case KeyPath::ShadowColor:
        to.shadowColor = from.shadowColor;
        break;
    case KeyPath::ShadowOpacity:
        to.shadowOpacity = from.shadowOpacity;
        break;
    case KeyPath::ShadowRadius:
        to.shadowRadius = from.shadowRadius;
        break;
    case KeyPath::ShadowOffset:
        to.shadowOffset = from.shadowOffset;
        break;
    case KeyPath::BlurRadius:
        to.blurRadius = from.blurRadius;
        break;
    case KeyPath::FillColor:
        to.shape.fillColor = from.shape.fillColor;
        break;
    case KeyPath::StrokeColor:
        to.shape.strokeColor = from.shape.strokeColor;
        break;
    case KeyPath::LineWidth:
        to.shape.lineWidth = from.shape.lineWidth;
        break;
    case KeyPath::Colors:
        to.gradient.colors = from.gradient.colors;
        break;
    case KeyPath::Locations:
        to.gradient.locations = from.gradient.locations;
        break;
    case KeyPath::StartPoint:
        to.gradient.startPoint = from.gradient.startPoint;
        break;
    case KeyPath::EndPoint:
        to.gradient.endPoint = from.gradient.endPoint;
        break;
    case KeyPath::ForegroundColor:
        to.text.foregroundColor = from.text.foregroundColor;
        break;
    case KeyPath::FontSize:
        to.text.fontSize = from.text.fontSize;
        break;
    case KeyPath::EmitterPosition:
        to.emitter.position = from.emitter.position;
        break;
    case KeyPath::BirthRate:
        to.emitter.birthRate = from.emitter.birthRate;
        break;
    // Only Unknown gets here, since writtenField has already replaced the partial paths.
    default:
        break;
    }
}

} // namespace layers
