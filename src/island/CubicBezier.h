#pragma once

// A timing curve: the cubic bezier from (0, 0) through the control points (p1x, p1y) and (p2x, p2y) to
// (1, 1), read as in CSS timing functions (x is elapsed time, y the eased fraction).
struct CubicBezier {
    double p1x = 0.23;
    double p1y = 1;
    double p2x = 0.32;
    double p2y = 1;

    // The island's usual curve; effects use it too.
    static constexpr CubicBezier standard() { return { 0.23, 1, 0.32, 1 }; }
    // The island's open and close motion and the closing band swell.
    static constexpr CubicBezier openClose() { return { 0.22, 1, 0.36, 1 }; }

    // The eased value for x; 0 at or before 0, 1 at or after 1.
    double value(double x) const;

    bool operator==(const CubicBezier&) const = default;
};
