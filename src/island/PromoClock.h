#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

// The fixed clock of the promo film: while active, the island's time and media time read it instead of
// the system's, and the widgets' date starts from a fixed evening. Outside the film it is inactive and
// costs a flag test. Only the film writes it; nothing resets it, the film ends the process. Main thread
// only.
//
// The time is counted in whole film steps from where the film started: start + steps / 60. Adding 1/60
// sixty times to 1000.0 comes to 0.99999999999909 s, and the film's frames must advance exactly 1 s a
// second.
class PromoClock {
public:
    static PromoClock& shared();

    bool active = false;
    // While set, the island's own frames stop: the film alone steps the island.
    bool suppressLive = false;
    // The film time of the frame being made, in seconds (frame index / 60).
    double film = 0;

    // Starts the count at an uptime.
    void begin(double uptime)
    {
        m_start = uptime;
        m_steps = 0;
    }
    // One film step of 1/60 s.
    void step() { ++m_steps; }
    std::int64_t steps() const { return m_steps; }
    double time() const { return m_start + double(m_steps) / 60; }

    // The island's time while active, else nothing.
    std::optional<double> promoTime() const { return active ? std::optional<double>(time()) : std::nullopt; }
    // The widgets' date while active (origin + film), else nothing.
    std::optional<QDateTime> date() const;

    // 2026-10-15 21:30 in Asia/Shanghai (13:30 UTC), whatever the local zone: the film's clock always
    // shows that evening. Computed once.
    static QDateTime origin();

private:
    double m_start = 0;
    std::int64_t m_steps = 0;
};
