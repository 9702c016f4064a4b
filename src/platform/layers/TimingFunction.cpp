/*
 * Eases a progress value along a cubic Bézier whose ends are fixed at 0 and 1. The evaluation
 * first solves the curve's x for the parameter t, then returns y at that t, so the same polynomial
 * helper serves both axes.
 */
#include "platform/layers/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace layers {

namespace {

double bezier(double p1, double p2, double t)
{
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double p1, double p2, double t)
{
    double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

} // namespace

double TimingFunction::evaluate(double progress) const
{
    // Clamping would let NaN through, and an infinite progress gives 0 too, not 1.
    if (!std::isfinite(progress))
        return 0;
    double x = std::clamp(progress, 0.0, 1.0);
    if (isLinear() || x == 0 || x == 1)
        return isLinear() ? x : bezier(m_y1, m_y2, x);
    // Newton's method converges in a few steps on these curves; bisection catches flat slopes.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double err = bezier(m_x1, m_x2, t) - x;
        if (std::fabs(err) < 1e-9)
            return bezier(m_y1, m_y2, t);
        double slope = bezierSlope(m_x1, m_x2, t);
        // Dividing by a slope near 0 would throw t far off; with x2 = 1, as in easeIn, the slope
        // reaches 0 at t = 1.
        if (std::fabs(slope) < 1e-7)
            break;
        t -= err / slope;
        if (t < 0 || t > 1)
            break;
    }
    // Halving the bracket relies on x rising with t, which holds while x1 and x2 lie in 0...1.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double v = bezier(m_x1, m_x2, t);
        if (std::fabs(v - x) < 1e-10)
            break;
        if (v < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(m_y1, m_y2, t);
}

} // namespace layers
