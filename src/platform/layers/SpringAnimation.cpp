/*
 * Moves a property along the closed-form motion of a damped spring. applySample turns time into
 * progress through progressAt and interpolates between the two end values, while settlingDuration
 * searches envelope for the time the motion has died down. Both formulas derive the same constants
 * from the parameters, so a change to one must be made in the other.
 */
#include "platform/layers/SpringAnimation.h"

#include <cmath>

namespace layers {

SpringAnimation::SpringAnimation(std::string keyPath)
    : Animation(std::move(keyPath))
{
}

std::unique_ptr<Animation> SpringAnimation::clone() const
{
    return std::make_unique<SpringAnimation>(*this);
}

// Stiffness and mass must be positive because the formulas divide by their roots. Zero damping is
// allowed: the spring then swings on undiminished.
bool SpringAnimation::usable() const
{
    return std::isfinite(m_damping) && std::isfinite(m_stiffness) && std::isfinite(m_mass)
        && std::isfinite(m_initialVelocity) && m_damping >= 0 && m_stiffness > 0 && m_mass > 0;
}

double SpringAnimation::progressAt(double t) const
{
    if (!usable() || !std::isfinite(t))
        return 1;
    // With the defaults w0 is 10 and zeta 0.5, so wd is about 8.66; the first peak, at pi / wd =
    // 0.36 s, reaches about 1.163.
    double w0 = std::sqrt(m_stiffness / m_mass);
    double zeta = m_damping / (2 * std::sqrt(m_stiffness * m_mass));
    double x0 = -1, v0 = m_initialVelocity;
    double x;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        double b = (v0 + zeta * w0 * x0) / wd;
        x = std::exp(-zeta * w0 * t) * (x0 * std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta == 1) {
        // At zeta 1 the other two branches would divide by zero, through wd or r2 - r1.
        x = std::exp(-w0 * t) * (x0 + (v0 + w0 * x0) * t);
    } else {
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
        // c1 and c2 are chosen so that c1 + c2 = x0 and r1 * c1 + r2 * c2 = v0.
        double c2 = (v0 - r1 * x0) / (r2 - r1);
        double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + x;
}

// Replaces the swing by its amplitude, or sums the terms' absolute values. Callers check usable()
// first.
double SpringAnimation::envelope(double t) const
{
    double w0 = std::sqrt(m_stiffness / m_mass);
    double zeta = m_damping / (2 * std::sqrt(m_stiffness * m_mass));
    double x0 = -1, v0 = m_initialVelocity;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        double b = (v0 + zeta * w0 * x0) / wd;
        return std::exp(-zeta * w0 * t) * std::hypot(x0, b);
    }
    if (zeta == 1)
        return std::exp(-w0 * t) * (std::fabs(x0) + std::fabs(v0 + w0 * x0) * t);
    double root = std::sqrt(zeta * zeta - 1);
    double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
    double c2 = (v0 - r1 * x0) / (r2 - r1);
    double c1 = x0 - c2;
    return std::fabs(c1) * std::exp(r1 * t) + std::fabs(c2) * std::exp(r2 * t);
}

double SpringAnimation::settlingDuration() const
{
    if (!usable())
        return 0;
    constexpr double threshold = 0.001;
    constexpr double horizon = 120;
    // Slow or undamped springs are cut off at 120 seconds.
    if (envelope(horizon) > threshold)
        return horizon;
    // The envelope falls monotonically once past its peak, so bisection from above finds the crossing.
    double lo = 0, hi = horizon;
    // hi stays on the settled side, so it is what is returned; the defaults give about 1.41 s.
    for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        if (envelope(mid) > threshold)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

void SpringAnimation::applySample(
    double simpleTime, double, double, LayerProperties& properties, const LayerProperties& model) const
{
    if (!usable())
        return;
    AnimValue from = isEmpty(m_from) ? readValue(properties, path()) : m_from;
    AnimValue to = isEmpty(m_to) ? readValue(model, path()) : m_to;
    // Progress is not clamped, so interpolate also receives values above 1.
    writeValue(properties, path(), interpolate(from, to, progressAt(simpleTime)));
}

} // namespace layers
