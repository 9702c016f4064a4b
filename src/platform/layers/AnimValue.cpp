/*
 * Gives the variant of animatable values its checks, comparison and blending. Each operation
 * dispatches on the kind held, and those taking two values first compare kinds, because the
 * visitor sees only the first value's type and fetches the second by that type. The helpers at the
 * top supply the finiteness tests and linear blends for the single kinds.
 */
#include "platform/layers/AnimValue.h"

#include <algorithm>
#include <cmath>

namespace layers {

namespace {

bool finite(double v)
{
    return std::isfinite(v);
}
bool finite(const PointF& p)
{
    return finite(p.x) && finite(p.y);
}
bool finite(const SizeF& s)
{
    return finite(s.width) && finite(s.height);
}
bool finite(const RectF& r)
{
    return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height);
}
bool finite(const Color& c)
{
    return finite(c.red) && finite(c.green) && finite(c.blue) && finite(c.alpha);
}

// Unclamped, so a t beyond 1 overshoots: from 10 to 20 at t = 1.5 gives 25.
double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Clamping t first makes an overshooting 1.2 yield the end colour; clamping each result as well
// keeps components in range when an input colour lies outside 0...1.
Color lerp(const Color& a, const Color& b, double t)
{
    double u = std::clamp(t, 0.0, 1.0);
    auto c = [&](double x, double y) { return std::clamp(lerp(x, y, u), 0.0, 1.0); };
    return { c(a.red, b.red), c(a.green, b.green), c(a.blue, b.blue), c(a.alpha, b.alpha) };
}

} // namespace

bool isEmpty(const AnimValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

bool isUsable(const AnimValue& v)
{
    // Lists need every entry finite, so an empty list passes. An image passes unconditionally,
    // even a null one.
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return false;
            else if constexpr (std::is_same_v<T, Transform3D>)
                return x.isFinite();
            else if constexpr (std::is_same_v<T, QImage>)
                return true;
            else if constexpr (std::is_same_v<T, ColorList>)
                return std::all_of(x.begin(), x.end(), [](const Color& c) { return finite(c); });
            else if constexpr (std::is_same_v<T, NumberList>)
                return std::all_of(x.begin(), x.end(), [](double d) { return std::isfinite(d); });
            else
                return finite(x);
        },
        v);
}

// Compares only the variant alternative: two number lists of different lengths are the same kind.
bool sameKind(const AnimValue& a, const AnimValue& b)
{
    return a.index() == b.index();
}

bool valuesEqual(const AnimValue& a, const AnimValue& b)
{
    if (!sameKind(a, b))
        return false;
    // Images compare by cache key, not by pixels, which is cheap but makes two separately built
    // images with identical content unequal. Other kinds use their own ==, under which a NaN
    // number differs even from itself.
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else if constexpr (std::is_same_v<T, QImage>)
                return x.cacheKey() == std::get<QImage>(b).cacheKey();
            else
                return x == std::get<T>(b);
        },
        a);
}

AnimValue interpolate(const AnimValue& a, const AnimValue& b, double t)
{
    // A NaN or infinite t is refused here, before it could spread into every component of the
    // result.
    if (!sameKind(a, b) || !std::isfinite(t))
        return {};
    return std::visit(
        [&](const auto& x) -> AnimValue {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, double>)
                return lerp(x, y, t);
            else if constexpr (std::is_same_v<T, PointF>)
                return PointF { lerp(x.x, y.x, t), lerp(x.y, y.y, t) };
            else if constexpr (std::is_same_v<T, SizeF>)
                return SizeF { lerp(x.width, y.width, t), lerp(x.height, y.height, t) };
            else if constexpr (std::is_same_v<T, RectF>)
                return RectF { lerp(x.x, y.x, t), lerp(x.y, y.y, t), lerp(x.width, y.width, t),
                    lerp(x.height, y.height, t) };
            else if constexpr (std::is_same_v<T, Color>)
                return lerp(x, y, t);
            else if constexpr (std::is_same_v<T, Transform3D>) {
                // Blending raw entries does not follow a rotation: halfway from 0 to 180 degrees
                // about z, the cosine entries go from 1 to -1 and meet at 0, flattening the layer
                // in x and y.
                Transform3D r;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        r.m[i][j] = lerp(x.m[i][j], y.m[i][j], t);
                return r;
            } else if constexpr (std::is_same_v<T, ColorList>) {
                // Without a one-to-one pairing the whole list switches: t = 0.49 gives a, t = 0.5
                // gives b.
                if (x.size() != y.size())
                    return t < 0.5 ? x : y;
                ColorList r(x.size());
                for (size_t i = 0; i < x.size(); ++i)
                    r[i] = lerp(x[i], y[i], t);
                return r;
            } else if constexpr (std::is_same_v<T, NumberList>) {
                if (x.size() != y.size())
                    return t < 0.5 ? x : y;
                NumberList r(x.size());
                for (size_t i = 0; i < x.size(); ++i)
                    r[i] = lerp(x[i], y[i], t);
                return r;
            } else
                return t < 0.5 ? AnimValue(x) : AnimValue(y);
        },
        a);
}

} // namespace layers
