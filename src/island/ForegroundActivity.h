#pragma once

#include "island/IslandActivity.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// An application as the foreground activity sees it when it comes to the front.
struct RunningApp {
    std::int32_t pid = 0;
    // An ordinary application window (not a dock, panel or skip-taskbar window).
    bool regular = true;
    // The application's shown name; empty when none is known.
    QString name;
    // What stands for its identifier (the window class); empty when none is known.
    QString identifier;

    bool operator==(const RunningApp&) const = default;
};

// Where activations come from: the frontmost application now, and each activation as it happens,
// delivered on the main thread. On Linux the active window of the window manager.
class ActivationSource {
public:
    virtual ~ActivationSource() = default;
    virtual std::optional<RunningApp> frontmost() = 0;
    // Starts delivering activations to `handler` until stop().
    virtual void start(std::function<void(const RunningApp&)> handler) = 0;
    virtual void stop() = 0;
};

// Runs a task on the main thread after a delay; cancelling a task that ran or was cancelled does
// nothing.
class ActivityScheduler {
public:
    virtual ~ActivityScheduler() = default;
    virtual std::uint64_t schedule(double seconds, std::function<void()> task) = 0;
    virtual void cancel(std::uint64_t id) = 0;
};

// The text beside the notch that briefly names the application the user switched to, or its
// resident memory. Configured by the routing on every step; tells its owner through onChange whenever
// the text is set, changed or cleared. Main thread only.
class ForegroundActivity {
public:
    struct Environment {
        std::shared_ptr<ActivationSource> source;
        std::shared_ptr<ActivityScheduler> scheduler;
        // System uptime, seconds.
        std::function<double()> uptime;
        // This program's process id.
        std::int32_t ownPid = 0;
        // The resident memory of a process in bytes, nothing when it cannot be read.
        std::function<std::optional<std::uint64_t>(std::int32_t)> residentBytes;
    };

    explicit ForegroundActivity(Environment environment);
    ~ForegroundActivity();
    ForegroundActivity(const ForegroundActivity&) = delete;
    ForegroundActivity& operator=(const ForegroundActivity&) = delete;

    void configure(bool enabled, ForegroundActivityField field, double seconds);
    // Computes and publishes the text of the current activation and schedules its end.
    void present();

    const std::optional<QString>& text() const { return m_text; }
    bool observing() const { return m_observing; }
    std::function<void()> onChange = [] { };

    // A byte count as a memory size: base 1024, "KB" without decimals, "MB" with one, "GB" and above
    // with two, grouped and written in the interface locale.
    static QString memoryText(std::uint64_t bytes);
    // VmRSS of /proc/<pid>/status in bytes; nothing when it cannot be read.
    static std::optional<std::uint64_t> procResidentBytes(std::int32_t pid);

private:
    void activated(const RunningApp& app);
    void expire();
    void setText(std::optional<QString> text);
    void cancelExpiration();

    Environment m_env;
    bool m_observing = false;
    std::optional<std::uint64_t> m_expiration;
    std::optional<RunningApp> m_activation;
    double m_activatedAt = 0;
    std::optional<QString> m_text;
    std::optional<std::int32_t> m_previousPID;
    struct Configuration {
        ForegroundActivityField field;
        double seconds;
    };
    std::optional<Configuration> m_configuration;
    // Handlers hold this object weakly through it.
    std::shared_ptr<ForegroundActivity*> m_self;
};
