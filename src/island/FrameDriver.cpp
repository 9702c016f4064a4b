#include "island/FrameDriver.h"

#include "records/MonotonicClock.h"

#include <algorithm>
#include <cmath>

FrameDriver::FrameDriver(
    QObject* parent, Fire fire, std::function<double()> refreshRate, std::function<double()> clock)
    : QObject(parent)
    , m_fire(std::move(fire))
    , m_refreshRate(std::move(refreshRate))
    , m_clock(clock ? std::move(clock) : std::function<double()>(monotonicNow))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameDriver::step);
    arm();
}

FrameDriver::~FrameDriver() = default;

double FrameDriver::rate() const
{
    double wanted = m_preferred > 0 ? m_preferred : m_maximum;
    wanted = std::clamp<double>(wanted, std::max(1.0f, m_minimum), std::max(m_minimum, m_maximum));
    double screen = m_refreshRate ? m_refreshRate() : 0;
    if (std::isfinite(screen) && screen > 0)
        wanted = std::min(wanted, screen);
    return wanted;
}

void FrameDriver::setPreferredFrameRateRange(float minimum, float maximum, float preferred)
{
    ++m_rangeRequests;
    if (minimum == m_minimum && maximum == m_maximum && preferred == m_preferred)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_preferred = preferred;
    if (m_running)
        arm();
}

void FrameDriver::invalidate()
{
    m_running = false;
    m_timer.stop();
}

void FrameDriver::arm()
{
    double interval = 1 / rate();
    double now = m_clock();
    // The next instant of the grid of whole intervals; a fire that comes a little early still lands on
    // its own instant rather than skipping a frame.
    double next = (std::floor(now / interval + 1e-3) + 1) * interval;
    m_next = next;
    int ms = std::max(0, int(std::ceil((next - now) * 1000)));
    m_timer.start(ms);
}

void FrameDriver::step()
{
    if (!m_running)
        return;
    arm();
    if (m_fire)
        m_fire(m_next);
}
