#pragma once

#include "island/CubicBezier.h"

#include <optional>

// How a tween runs after it is retargeted. An owner that gives no damping keeps the tween's own.
struct TweenMotion {
    double duration = 0;
    CubicBezier curve = CubicBezier::standard();
    bool springy = false;
    std::optional<double> damping = std::nullopt;
};

// A number moving from one value to another over a span of island time, along a timing curve or a damped
// spring. It holds no timer: owners evaluate it at the frame's island time, so tests pass any time they like.
struct Tween {
    double from = 0;
    double to = 0;
    double start = 0;
    // 0 or less (or not a number) means the tween stands at `to`.
    double duration = 0;
    CubicBezier curve = CubicBezier::standard();
    bool springy = false;
    // Damping ratio of the spring, used from 0.3 to 0.98.
    double damping = 0.6;

    // A tween standing still at v; owners reset to this to stop a motion where it is.
    static Tween resting(double v) { return Tween { .from = v, .to = v }; }

    double value(double time) const;

    // True once the duration is at most 0 or `now` has passed the start by at least the duration.
    bool finished(double now) const;

    // Heads for `target` from the value shown at `now`, so motion never jumps. Asking again for the
    // current target never restarts a running tween; a repeated request each frame is therefore free.
    void retarget(double target, double now, const TweenMotion& motion);

    bool operator==(const Tween&) const = default;
};
