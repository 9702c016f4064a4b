#pragma once

#include "foundation/Geometry.h"

namespace layers {

// A cubic Bézier pacing curve from (0, 0) to (1, 1) through two control points, as the platform's
// media timing functions define them.
class TimingFunction {
public:
    constexpr TimingFunction() = default;
    constexpr TimingFunction(double x1, double y1, double x2, double y2)
        : m_x1(x1)
        , m_y1(y1)
        , m_x2(x2)
        , m_y2(y2)
    {
    }

    static constexpr TimingFunction linear() { return { 0, 0, 1, 1 }; }
    static constexpr TimingFunction easeIn() { return { 0.42, 0, 1, 1 }; }
    static constexpr TimingFunction easeOut() { return { 0, 0, 0.58, 1 }; }
    static constexpr TimingFunction easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }
    // The curve implicit animations use by default.
    static constexpr TimingFunction standard() { return { 0.25, 0.1, 0.25, 1 }; }

    PointF controlPoint1() const { return { m_x1, m_y1 }; }
    PointF controlPoint2() const { return { m_x2, m_y2 }; }
    bool isLinear() const { return m_x1 == m_y1 && m_x2 == m_y2; }

    // The curve's y where its x equals the given progress (clamped to 0...1).
    double evaluate(double progress) const;

    bool operator==(const TimingFunction&) const = default;

private:
    double m_x1 = 0;
    double m_y1 = 0;
    double m_x2 = 1;
    double m_y2 = 1;
};

} // namespace layers
