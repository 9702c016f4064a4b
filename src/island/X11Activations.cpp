#include "island/X11Activations.h"

#include "foundation/L10n.h"
#include "platform/X11ActiveWindowWatcher.h"

#include <QTimer>
#include <cmath>

X11ActivationSource::X11ActivationSource(std::string display)
    : m_watcher(std::make_unique<X11ActiveWindowWatcher>(std::move(display)))
{
}

X11ActivationSource::~X11ActivationSource()
{
    stop();
}

RunningApp X11ActivationSource::runningApp(const ActiveApp& app)
{
    RunningApp running;
    running.pid = app.pid;
    running.regular = app.regular;
    running.identifier = app.windowClass;
    running.name = X11ActiveWindowWatcher::desktopEntryName(app.windowClass, L10n::locale());
    return running;
}

std::optional<RunningApp> X11ActivationSource::frontmost()
{
    std::optional<ActiveApp> app = m_watcher->current();
    return app ? std::optional(runningApp(*app)) : std::nullopt;
}

void X11ActivationSource::start(std::function<void(const RunningApp&)> handler)
{
    m_context = std::make_unique<QObject>();
    m_watcher->start(m_context.get(), [handler = std::move(handler)](const ActiveApp& app) {
        handler(runningApp(app));
    });
}

void X11ActivationSource::stop()
{
    m_watcher->stop();
    // Reports already queued for the main thread die with their context.
    m_context.reset();
}

TimerActivityScheduler::TimerActivityScheduler()
    : m_owner(std::make_unique<QObject>())
{
}

TimerActivityScheduler::~TimerActivityScheduler() = default;

std::uint64_t TimerActivityScheduler::schedule(double seconds, std::function<void()> task)
{
    const std::uint64_t id = m_next++;
    auto* timer = new QTimer(m_owner.get());
    timer->setSingleShot(true);
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000, 0.0, 86'400'000.0) : 0;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, task = std::move(task)] {
        if (auto it = m_timers.find(id); it != m_timers.end()) {
            it->second->deleteLater();
            m_timers.erase(it);
        }
        task();
    });
    m_timers[id] = timer;
    timer->start(int(std::ceil(ms)));
    return id;
}

void TimerActivityScheduler::cancel(std::uint64_t id)
{
    if (auto it = m_timers.find(id); it != m_timers.end()) {
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }
}
