#include "settings/kit/KitServices.h"

#include "foundation/ReduceMotion.h"
#include "foundation/SoundCenter.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

class TimerTask : public ScheduledTask {
public:
    TimerTask(double seconds, std::function<void()> work)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [work = std::move(work)] { work(); });
        m_timer.start(std::max(0, int(std::lround(seconds * 1000))));
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

KitServices& slot()
{
    static KitServices services = KitServices::standard();
    return services;
}

// Slider feedback is spaced at least this far apart, across all sliders.
constexpr double feedbackGap = 0.025;
double s_lastTick = 0;

bool feedbackDue(const KitServices& services)
{
    double now = services.uptime();
    if (now - s_lastTick < feedbackGap)
        return false;
    s_lastTick = now;
    return true;
}

} // namespace

std::unique_ptr<ScheduledTask> TimerScheduler::after(double seconds, std::function<void()> work)
{
    return std::make_unique<TimerTask>(seconds, std::move(work));
}

KitServices KitServices::standard()
{
    static InertHaptics haptics;
    static TimerScheduler scheduler;
    KitServices s;
    s.sound = [](const QString& name, float gain, double minGap) { SoundCenter::shared().ui(name, gain, minGap); };
    s.uptime = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return clock.nsecsElapsed() / 1e9;
    };
    s.reduceMotion = [] { return ReduceMotion::on(); };
    s.hapticsOn = [] { return UserDefaults::standard().boolean("island.haptics").value_or(false); };
    s.haptics = &haptics;
    s.scheduler = &scheduler;
    return s;
}

const KitServices& KitServices::current()
{
    return slot();
}

KitServices::Scope::Scope(KitServices services)
    : m_previous(std::make_unique<KitServices>(slot()))
{
    slot() = std::move(services);
}

KitServices::Scope::~Scope()
{
    slot() = std::move(*m_previous);
}

double UIFeedback::lastTick()
{
    return s_lastTick;
}

void UIFeedback::setLastTick(double uptime)
{
    s_lastTick = uptime;
}

void UIFeedback::tick(double position)
{
    const KitServices& services = KitServices::current();
    if (!feedbackDue(services))
        return;
    // Twelve sounds rising in pitch; halves round up. A position that is not a number ticks the lowest
    // (converting NaN to an index would be undefined).
    if (std::isnan(position))
        position = 0;
    int n = int(std::floor(std::clamp(position, 0.0, 1.0) * 11 + 0.5));
    // Made once: a drag calls this on every tick and should not allocate.
    static const std::array<QString, 12> names = [] {
        std::array<QString, 12> a;
        for (int i = 0; i < 12; ++i)
            a[size_t(i)] = QStringLiteral("ui.tick.%1").arg(i);
        return a;
    }();
    services.sound(names[size_t(n)], 0.7f, 0);
    if (services.hapticsOn())
        services.haptics->perform(HapticPattern::alignment);
}

void UIFeedback::limit()
{
    const KitServices& services = KitServices::current();
    if (!feedbackDue(services))
        return;
    static const QString limit = QStringLiteral("ui.limit");
    services.sound(limit, 0.9f, 0);
    if (services.hapticsOn())
        services.haptics->perform(HapticPattern::levelChange);
}
