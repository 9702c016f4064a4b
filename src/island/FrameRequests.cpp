/*
 * Collects, per stage, three kinds of ask: one for the next frame, a deadline, and a time until
 * which every frame must run the stage. The request verbs store the ask and then call the wake
 * function, but only if nothing at all was waiting before. Each frame drains what is due through
 * take(), and next() tells when a frame is needed again.
 */
#include "island/FrameRequests.h"

#include <cmath>

FrameRequests::FrameRequests(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

bool FrameRequests::quiet() const
{
    if (!m_asked.empty())
        return false;
    for (std::size_t i = 0; i < needCount; ++i)
        if (m_deadlines[i] || m_keptUntil[i])
            return false;
    return true;
}

void FrameRequests::request(Need need)
{
    const bool wasQuiet = quiet();
    m_asked.add(need);
    if (wasQuiet && m_wake)
        m_wake();
}

void FrameRequests::requestAt(Need need, double islandTime)
{
    // A NaN or positive infinite deadline would never come due, yet would keep quiet() false and
    // so hold back later wakes.
    if (!std::isfinite(islandTime))
        return;
    const bool wasQuiet = quiet();
    std::optional<double>& at = m_deadlines[std::size_t(need)];
    if (!at || islandTime < *at)
        at = islandTime;
    if (wasQuiet && m_wake)
        m_wake();
}

void FrameRequests::keepWhile(Need need, const Tween& tween)
{
    // A tween that stands still lands on the next frame; one without a finite end is kept no longer.
    const double end = std::isfinite(tween.duration) && tween.duration > 0 && std::isfinite(tween.start)
        ? tween.start + tween.duration
        : -INFINITY;
    const bool wasQuiet = quiet();
    // Tweens of one stage share a slot, so the latest end wins: ends 2.0 and 2.5 keep it until
    // 2.5.
    std::optional<double>& until = m_keptUntil[std::size_t(need)];
    if (end == -INFINITY)
        m_asked.add(need);
    else if (!until || end > *until)
        until = end;
    if (wasQuiet && m_wake)
        m_wake();
}

NeedSet FrameRequests::take(double now)
{
    NeedSet out = m_asked;
    m_asked = {};
    for (std::size_t i = 0; i < needCount; ++i) {
        const Need need = Need(i);
        if (m_deadlines[i] && *m_deadlines[i] <= now) {
            out.add(need);
            m_deadlines[i].reset();
        }
        // Added before the end is tested, so a tween ending at 2.5 is still handed out at 2.51,
        // then dropped.
        if (m_keptUntil[i]) {
            out.add(need);
            if (*m_keptUntil[i] <= now)
                m_keptUntil[i].reset();
        }
    }
    return out;
}

std::optional<double> FrameRequests::next(double now) const
{
    if (!m_asked.empty())
        return now;
    std::optional<double> soonest;
    for (std::size_t i = 0; i < needCount; ++i) {
        if (m_keptUntil[i])
            return now;
        if (m_deadlines[i] && (!soonest || *m_deadlines[i] < *soonest))
            soonest = m_deadlines[i];
    }
    // An overdue deadline is reported as now, never as a time in the past.
    if (soonest && *soonest < now)
        return now;
    return soonest;
}
