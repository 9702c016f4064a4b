#include "island/Tween.h"

#include <algorithm>
#include <cmath>

namespace {

// False for NaN as well, so an undefined duration stands at the end.
bool hasLength(double duration)
{
    return duration > 0;
}

// The step response of a damped oscillator on normalised time p. Its envelope decays as e^(-5.2 p) whatever
// the damping, so every spring settles within the tween's duration; below about 0.86 it overshoots 1.
double springFraction(double p, double damping)
{
    double z = std::isnan(damping) ? 0.3 : std::clamp(damping, 0.3, 0.98);
    double s = std::sqrt(1 - z * z);
    double omega = 5.2 * s / z;
    return 1 - std::exp(-5.2 * p) * ((z / s) * std::sin(omega * p) + std::cos(omega * p));
}

}

double Tween::value(double time) const
{
    if (!hasLength(duration))
        return to;
    double p = (time - start) / duration;
    // An undefined time shows the end rather than spreading NaN into geometry.
    if (std::isnan(p) || p >= 1)
        return to;
    if (p <= 0)
        return from;
    double eased = springy ? springFraction(p, damping) : curve.value(p);
    return from + (to - from) * eased;
}

bool Tween::finished(double now) const
{
    return !hasLength(duration) || now - start >= duration;
}

void Tween::retarget(double target, double now, const TweenMotion& motion)
{
    if (target == to) {
        if (finished(now))
            from = to;
        return;
    }
    from = value(now);
    to = target;
    start = now;
    duration = hasLength(motion.duration) ? motion.duration : 0;
    curve = motion.curve;
    springy = motion.springy;
    if (motion.damping)
        damping = *motion.damping;
}
