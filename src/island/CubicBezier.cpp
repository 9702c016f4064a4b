/*
 * Evaluates an easing curve from (0, 0) to (1, 1) by finding the parameter whose X matches the
 * input, first with Newton's method and then by bisection, and returning Y there.
 */
#include "island/CubicBezier.h"

#include <cmath>

namespace {

struct Polynomial {
    double a, b, c;

    // Expands one coordinate into powers of u. Since a + b + c = 1, the curve ends at 1: control
    // values 0.25 and 0.75 give c = 0.75, b = 0.75, a = -0.5.
    Polynomial(double p1, double p2)
    {
        c = 3 * p1;
        b = 3 * (p2 - p1) - c;
        a = 1 - c - b;
    }

    double at(double u) const { return ((a * u + b) * u + c) * u; }
    double slopeAt(double u) const { return (3 * a * u + 2 * b) * u + c; }
};

constexpr double tolerance = 1e-6;

}

double CubicBezier::value(double x) const
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 1)
        return 1;

    const Polynomial X(p1x, p2x);
    const Polynomial Y(p1y, p2y);

    // Newton converges in a few rounds on the curves in use.
    double u = x;
    for (int round = 0; round < 8; ++round) {
        double error = X.at(u) - x;
        if (std::fabs(error) < tolerance)
            return Y.at(u);
        double slope = X.slopeAt(u);
        if (std::fabs(slope) < tolerance)
            break;
        u -= error / slope;
    }

    // A flat spot in X stalls Newton; bisection on 0...1 always ends.
    double lo = 0, hi = 1;
    // Starts again from x, as Newton's last u may lie outside 0 to 1. Halving relies on X rising
    // with u.
    u = x;
    for (int round = 0; round < 40; ++round) {
        double at = X.at(u);
        if (std::fabs(at - x) < tolerance)
            break;
        if (x > at)
            lo = u;
        else
            hi = u;
        u = (lo + hi) / 2;
    }
    return Y.at(u);
}
