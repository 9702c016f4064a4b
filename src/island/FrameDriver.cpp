#include "island/FrameDriver.h"

#include "platform/layers/LayerHost.h"
#include "records/MonotonicClock.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <utility>

FrameDriver::FrameDriver(QObject* parent, Fire fire, std::function<double()> refreshRate, std::function<double()> clock)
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
    if (m_shared) {
        // The frame shared now comes every so many frames of the new rate, or at once when none suits.
        m_sharedEvery = everyFor(m_sharedRange);
        if (m_sharedEvery == 0)
            QTimer::singleShot(0, this, [this] { giveSharedFrame(); });
    }
}

void FrameDriver::invalidate()
{
    m_running = false;
    m_timer.stop();
    if (std::function<void()> frame = std::exchange(m_shared, {}))
        QTimer::singleShot(0, std::move(frame));
}

int FrameDriver::everyFor(const layers::FrameRateRange& range) const
{
    if (!m_running || !(range.maximum > 0))
        return 0;
    const double grid = rate();
    const int every = std::max(1, int(std::ceil(grid / range.maximum - 1e-9)));
    const double shared = grid / every;
    if (shared < range.minimum - 1e-9 || shared > range.maximum + 1e-9)
        return 0;
    return every;
}

bool FrameDriver::shareFrame(const layers::FrameRateRange& range, std::function<void()> frame)
{
    m_shared = {};
    if (!frame || !(range.maximum > 0))
        return true;
    const int every = everyFor(range);
    if (every == 0)
        return false;
    m_shared = std::move(frame);
    m_sharedRange = range;
    m_sharedEvery = every;
    return true;
}

void FrameDriver::carryFramesOf(layers::LayerHost& host)
{
    host.setFrameSource(
        [driver = QPointer<FrameDriver>(this)](const layers::FrameRateRange& range, std::function<void()> frame) {
            if (!driver)
                return !(range.maximum > 0);
            return driver->shareFrame(range, std::move(frame));
        });
}

void FrameDriver::giveSharedFrame()
{
    if (std::function<void()> frame = std::exchange(m_shared, {}))
        frame();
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
    // Which frame of the grid this is, for a shared frame that comes every so many.
    const long long index = std::llround(m_next * rate());
    arm();
    if (m_fire)
        m_fire(m_next);
    // After the island's own frame, so what both change is painted once.
    if (m_shared && m_sharedEvery > 0 && index % m_sharedEvery == 0)
        giveSharedFrame();
}
