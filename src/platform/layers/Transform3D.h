#pragma once

#include <QTransform>

namespace layers {

// A 4×4 layer transform with the row-vector layout of the platform's layer tree: a point p maps to
// p · M, so translation sits in m41/m42/m43 and concat(a, b) applies a first, then b. Only the 2D part
// (m11 m12 m21 m22 m41 m42) reaches the screen; depth is kept so values round-trip unchanged.
struct Transform3D {
    double m[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    static Transform3D rotationZ(double radians);

    // a then b.
    static Transform3D concat(const Transform3D& a, const Transform3D& b);
    Transform3D translated(double tx, double ty, double tz = 0) const;
    Transform3D scaled(double sx, double sy, double sz = 1) const;
    Transform3D rotatedZ(double radians) const;

    bool isIdentity() const;
    bool isFinite() const;
    QTransform toAffine() const;

    bool operator==(const Transform3D& o) const;
};

// The transform as translation, rotation about z and scale. The component key paths
// ("transform.translation.x", "transform.scale", "transform.rotation.z" ...) read and write these;
// compose() rebuilds the matrix as scale, then rotation, then translation. Skew and perspective are not
// represented: a component write drops them.
struct TransformComponents {
    double translationX = 0;
    double translationY = 0;
    double translationZ = 0;
    double scaleX = 1;
    double scaleY = 1;
    double scaleZ = 1;
    double rotationZ = 0;

    static TransformComponents decompose(const Transform3D& t);
    Transform3D compose() const;
};

} // namespace layers
