#pragma once

#include "foundation/Geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

enum class FileShelfSensitivity;

// The shake that calls the shelf up while files are dragged: the pointer moved left and right, two
// reversals of at least the threshold within 0.65 s. Points are screen points, y up; times are uptime
// seconds.
class FileShelfShake {
public:
    // Points the pointer must travel for a stroke: low 64, medium 42, high 28.
    static double threshold(FileShelfSensitivity sensitivity);
    // The longest gap between two reversals of one shake, in seconds.
    static constexpr double turnWindow = 0.65;

    // Feeds one sample; true when this sample completes the gesture.
    bool sample(PointF point, double now, double threshold);
    void reset() { *this = FileShelfShake(); }

    std::optional<PointF> anchor() const { return m_anchor; }
    PointF extreme() const { return m_extreme; }
    double direction() const { return m_direction; }
    std::size_t turnCount() const { return m_turnCount; }

private:
    std::optional<PointF> m_anchor;
    PointF m_extreme { 0, 0 };
    double m_direction = 0;
    // Recent reversals, oldest first. Sampled at 30 per second a reversal takes at least two samples,
    // so 0.65 s holds far fewer than this; a fixed array keeps the sampling step free of allocation.
    std::array<double, 32> m_turns {};
    std::size_t m_turnCount = 0;
};

// The shake's state across mouse presses.
struct FileShelfDragShake {
    // The press number and drag generation at the last sample that found the button up.
    struct Released {
        std::uint32_t id = 0;
        std::int64_t generation = 0;
    };
    // The press being followed.
    struct Press {
        std::uint32_t id = 0;
        // The generation that stands for no drag yet in this press.
        std::int64_t baseline = 0;
        // The generation of the drag the current gesture belongs to.
        std::optional<std::int64_t> generation;
        FileShelfShake shake;
    };

    std::optional<Released> released;
    std::optional<Press> press;

    bool empty() const { return !released && !press; }
    void clear()
    {
        released.reset();
        press.reset();
    }
};
