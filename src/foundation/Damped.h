#pragma once

// A value that follows its target like a critically damped spring, one frame at a time.
struct Damped {
    double value = 0;
    double velocity = 0;

    bool operator==(const Damped&) const = default;

    // Advances one frame toward `target`; `response` and `dt` in seconds.
    void step(double target, double response, double dt);
};
