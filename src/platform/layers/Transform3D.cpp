/*
 * Builds and combines 4×4 row-vector matrices, flattens them to Qt's 2D transform, and splits them
 * into translation, scale and z rotation and back. The factories start from the identity and fill
 * in their own cells; the chained forms and compose() all go through concat, whose argument order
 * decides which operation a point meets first.
 */
#include "platform/layers/Transform3D.h"

#include <cmath>

namespace layers {

Transform3D Transform3D::translation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m[3][0] = tx;
    t.m[3][1] = ty;
    t.m[3][2] = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    return t;
}

Transform3D Transform3D::rotationZ(double radians)
{
    Transform3D t;
    double c = std::cos(radians), s = std::sin(radians);
    // The rows are the images of the axes: a quarter turn has c = 0 and s = 1, so (1, 0) maps to
    // (0, 1).
    t.m[0][0] = c;
    t.m[0][1] = s;
    t.m[1][0] = -s;
    t.m[1][1] = c;
    return t;
}

Transform3D Transform3D::concat(const Transform3D& a, const Transform3D& b)
{
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// As with the platform's transform helpers, the new operation applies before the existing one.
Transform3D Transform3D::translated(double tx, double ty, double tz) const
{
    // Translating a scale of 2 by 10 sends x = 0 to 10 and then to 20, as the shift is scaled too.
    return concat(translation(tx, ty, tz), *this);
}

Transform3D Transform3D::scaled(double sx, double sy, double sz) const
{
    return concat(scale(sx, sy, sz), *this);
}

Transform3D Transform3D::rotatedZ(double radians) const
{
    return concat(rotationZ(radians), *this);
}

bool Transform3D::isIdentity() const
{
    return *this == Transform3D {};
}

bool Transform3D::isFinite() const
{
    for (const auto& row : m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

QTransform Transform3D::toAffine() const
{
    // QTransform also multiplies row vectors, so the cells carry over without transposing.
    return QTransform(m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]);
}

bool Transform3D::operator==(const Transform3D& o) const
{
    // Exact comparison with no tolerance: a matrix holding NaN is unequal even to itself, and
    // isIdentity() rejects one that is off by rounding.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

TransformComponents TransformComponents::decompose(const Transform3D& t)
{
    TransformComponents c;
    c.translationX = t.m[3][0];
    c.translationY = t.m[3][1];
    c.translationZ = t.m[3][2];
    c.scaleZ = t.m[2][2];
    double a = t.m[0][0], b = t.m[0][1], cc = t.m[1][0], d = t.m[1][1];
    double sx = std::hypot(a, b);
    if (sx > 0) {
        c.scaleX = sx;
        c.rotationZ = std::atan2(b, a);
        // Dividing the determinant by sx puts a mirroring into scaleY. A scale of (-1, 1) gives sx
        // = 1, a rotation of π and scaleY = -1, which compose to the same matrix up to rounding.
        c.scaleY = (a * d - b * cc) / sx;
    } else {
        // The x axis collapsed: take the rotation from the y axis instead.
        c.scaleX = 0;
        double sy = std::hypot(cc, d);
        // A rotated y axis is (-sin, cos), hence the negated cc; with both axes collapsed there is
        // no angle to find and 0 stands in.
        c.rotationZ = sy > 0 ? std::atan2(-cc, d) : 0;
        c.scaleY = sy;
    }
    return c;
}

Transform3D TransformComponents::compose() const
{
    Transform3D s = Transform3D::scale(scaleX, scaleY, scaleZ);
    Transform3D r = Transform3D::rotationZ(rotationZ);
    Transform3D t = Transform3D::translation(translationX, translationY, translationZ);
    return Transform3D::concat(Transform3D::concat(s, r), t);
}

} // namespace layers
