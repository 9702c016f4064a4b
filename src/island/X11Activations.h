#pragma once

#include "island/ForegroundActivity.h"

#include <QObject>
#include <map>
#include <memory>
#include <string>

class X11ActiveWindowWatcher;
struct ActiveApp;
class QTimer;

// Activations on an X11 desktop: changes of the active window, each one's application named by its
// desktop entry in the interface locale, else by its window class.
class X11ActivationSource final : public ActivationSource {
public:
    // `display` as in DISPLAY; empty means the environment's.
    explicit X11ActivationSource(std::string display = {});
    ~X11ActivationSource() override;

    std::optional<RunningApp> frontmost() override;
    void start(std::function<void(const RunningApp&)> handler) override;
    void stop() override;

    static RunningApp runningApp(const ActiveApp& app);

private:
    std::unique_ptr<X11ActiveWindowWatcher> m_watcher;
    // Reports are dropped once this goes.
    std::unique_ptr<QObject> m_context;
};

// Delayed tasks on the main thread's event loop.
class TimerActivityScheduler final : public ActivityScheduler {
public:
    TimerActivityScheduler();
    ~TimerActivityScheduler() override;
    std::uint64_t schedule(double seconds, std::function<void()> task) override;
    void cancel(std::uint64_t id) override;

private:
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, QTimer*> m_timers;
    std::unique_ptr<QObject> m_owner;
};
