/*
 * Keeps the process's one media clock in a function-local static, which mediaTime reads and
 * installMediaClock swaps, handing the old clock back.
 */
#include "platform/layers/MediaClock.h"

#include <chrono>

namespace layers {

namespace {

std::shared_ptr<MediaClock>& installedClock()
{
    static std::shared_ptr<MediaClock> clock = std::make_shared<SystemMediaClock>();
    return clock;
}

} // namespace

double SystemMediaClock::now() const
{
    using namespace std::chrono;
    // Shared by every instance, so a newly made system clock continues the same time line instead
    // of restarting at 0.
    static const steady_clock::time_point origin = steady_clock::now();
    return duration<double>(steady_clock::now() - origin).count();
}

double mediaTime()
{
    return installedClock()->now();
}

std::shared_ptr<MediaClock> installMediaClock(std::shared_ptr<MediaClock> clock)
{
    if (!clock)
        clock = std::make_shared<SystemMediaClock>();
    std::shared_ptr<MediaClock> previous = std::move(installedClock());
    installedClock() = std::move(clock);
    return previous;
}

} // namespace layers
