#include "island/FrameDriver.h"

#include "island/IslandView.h"
#include "platform/layers/LayerHost.h"
#include "records/MonotonicClock.h"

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
    // The frame shared now comes as the new rate allows, or at once when it cannot come at all.
    if (m_shared && !placeSharedFrame())
        QTimer::singleShot(0, this, [this] { giveSharedFrame(); });
    if (m_running)
        arm();
}

void FrameDriver::invalidate()
{
    m_running = false;
    m_timer.stop();
    m_leadEvery = 0;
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

bool FrameDriver::placeSharedFrame()
{
    m_leadEvery = 0;
    m_sharedEvery = everyFor(m_sharedRange);
    if (m_sharedEvery > 0)
        return true;
    // Faster than the island's frames by a whole factor: the island's frames stay where they were.
    const double own = rate();
    const double times = m_sharedRange.preferred / own;
    const double whole = std::round(times);
    if (m_running && whole >= 2 && whole <= 16 && std::fabs(times - whole) < 1e-6) {
        m_leadEvery = int(whole);
        m_sharedEvery = 1;
        return true;
    }
    return false;
}

bool FrameDriver::shareFrame(const layers::FrameRateRange& range, std::function<void()> frame)
{
    m_shared = {};
    m_sharedRange = range;
    bool taken = true;
    if (frame && range.maximum > 0) {
        taken = placeSharedFrame();
        if (taken)
            m_shared = std::move(frame);
    } else {
        m_leadEvery = 0;
    }
    if (!m_shared)
        m_leadEvery = 0;
    if (m_running && gridRate() != m_armedRate)
        arm();
    return taken;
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

void FrameDriver::carryFramesOf(IslandView& view)
{
    carryFramesOf(static_cast<layers::LayerHost&>(view));
    m_view = &view;
    view.setIslandRate(
        [driver = QPointer<FrameDriver>(this)] { return driver && driver->m_running ? driver->rate() : 0.0; });
}

void FrameDriver::giveSharedFrame()
{
    if (std::function<void()> frame = std::exchange(m_shared, {}))
        frame();
}

void FrameDriver::arm()
{
    m_armedRate = gridRate();
    double interval = 1 / m_armedRate;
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
    // Which frame of the grid this is, for a shared frame that comes every so many, and which interval
    // of the island's own rate it opens.
    const long long index = std::llround(m_next * m_armedRate);
    const auto slot = static_cast<long long>(std::floor(m_next * rate() + 1e-6));
    const bool leading = m_leadEvery > 0;
    // A leading frame not asked for again: the grid goes back to the island's own rate.
    if (!m_shared)
        m_leadEvery = 0;
    arm();
    // While a faster frame leads, the island's frame is the first of each of its own intervals, so a
    // late fire that skips an instant of the fast grid does not hold the island back.
    const bool islandFrame = !leading || slot != m_islandSlot;
    // The view paints what this frame asks for when it ends, whatever way it ends.
    struct Frame {
        QPointer<IslandView> view;
        Frame(IslandView* v, bool islandFrame)
            : view(v)
        {
            if (view)
                view->beginFrame(islandFrame);
        }
        ~Frame()
        {
            if (view)
                view->endFrame();
        }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    } frame(m_view, islandFrame);
    if (islandFrame) {
        m_islandSlot = slot;
        if (m_fire)
            m_fire(m_next);
    }
    // After the island's own frame, so what both change is painted once.
    if (m_shared && m_sharedEvery > 0 && index % m_sharedEvery == 0)
        giveSharedFrame();
}
