#include "foundation/Damped.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void Damped::step(double target, double response, double dt)
{
    // A long stall (a dragged window, a sleeping machine) must not fling the value far past its target.
    double h = std::min(dt, 0.05);
    double w = 2 * std::numbers::pi / std::max(response, 0.01);
    velocity += (-2 * w * velocity - w * w * (value - target)) * h;
    double old = value;
    value += velocity * h;

    double oldOffset = old - target;
    double newOffset = value - target;
    bool reached = old != target && (std::signbit(oldOffset) != std::signbit(newOffset) || newOffset == 0);
    bool settled = std::abs(newOffset) < 0.3 && std::abs(velocity) < 6;
    if (reached || settled) {
        value = target;
        velocity = 0;
    }
}
