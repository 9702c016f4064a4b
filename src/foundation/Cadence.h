#pragma once

#include <cmath>
#include <limits>

// Something done over and over at a period in seconds (a poll, a throttled step), kept as the time of its
// next run rather than as a count of frames, so that it keeps its period whatever the frame rate. The
// times are those of one clock (the island's time, say); the owner checks `due` at each chance it gets
// and calls `ran` when it ran. Runs stay on the period's grid while they keep up; one that fell behind,
// or a clock that went back (the promo film restarts its own), starts the grid again from that run.
class Cadence {
public:
    explicit constexpr Cadence(double period)
        : m_period(period)
    {
    }

    double period() const { return m_period; }
    // The time of the next run; before the first run, minus infinity: due at once.
    double next() const { return m_next; }
    // The first time at which a chance counts as due (a hair before `next`): the time an owner asks its
    // frame for, so that every frame that finds the cadence due is one that was asked for.
    double dueFrom() const { return m_next - early; }

    // A chance that comes a hair before the time (the frames' own jitter) counts: otherwise a period equal
    // to the frames' would run on every other frame.
    bool due(double now) const { return now + early >= m_next || m_next - now > m_period; }

    // Notes a run at `now` and answers the time of the next one.
    double ran(double now)
    {
        const double after = m_next + m_period;
        m_next = after > now && after - now <= m_period ? after : now + m_period;
        return m_next;
    }

    // The next chance runs, whenever it comes.
    void runSoon() { m_next = -std::numeric_limits<double>::infinity(); }

private:
    static constexpr double early = 0.002;

    double m_period;
    double m_next = -std::numeric_limits<double>::infinity();
};
