#pragma once

#include <cstdint>
#include <optional>

struct WeatherNow;

// The short slide-in of a weather condition glyph: 7 points from the right, transparent, easing into
// place within 0.28 s whenever a reading first shows and whenever its code or day flag changes. Also
// the compact weather readout's motion. Times are seconds on the monotonic clock, given by the caller
// (the same clock for update and presentation).
struct WeatherCloudMotion {
    // code × 2 + 1 by day, + 0 at night; nothing while reset. Wider than the code: a code near either
    // end of int, from a hand-edited file or the weather service, must not overflow the doubling.
    std::optional<std::int64_t> condition;
    std::optional<double> startedAt;
    double duration = 0.28;

    struct Presentation {
        double offset = 0; // points to the right of the resting place
        double opacity = 1;
    };

    // Starts a slide-in for a new condition while enabled and motion is not reduced; otherwise resets.
    void update(const WeatherNow* now, bool enabled, double uptime, bool reduced);
    Presentation presentation(double uptime, bool reduced) const;
    bool isAnimating(double uptime, bool reduced) const;

    bool operator==(const WeatherCloudMotion&) const = default;
};
