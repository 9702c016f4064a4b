#pragma once

#include "platform/SystemCounters.h"
#include "widgets/system/SystemMetric.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class NotificationCenter;
class QObject;
class QTimer;
class SerialQueue;
class UserDefaults;

// The one sampler behind the system monitor: processor load, memory in use, the root volume's use and
// the network throughput, with the texts every view writes them in. It samples only while somebody
// looks (addViewer/removeViewer); values survive a stop and show until the next sample replaces them.
//
// The counters are read and parsed on the "tarnlight.system-stats" queue and the volume on
// "tarnlight.disk-capacity"; results are applied on the main thread, which raises `revision` and posts
// "SystemStatsDidChange". A metric that is not selected is neither measured nor cleared. Main thread.
class SystemStats {
public:
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        std::shared_ptr<SystemCounters> counters;
        // System uptime in seconds; read on the counters' queue too.
        std::function<double()> uptime;
        // Run work away from the main thread; the named queues unless a test runs the work itself.
        std::function<void(std::function<void()>)> statsQueue;
        std::function<void(std::function<void()>)> diskQueue;
        // Runs work once on the main thread after a delay.
        std::function<void(double seconds, QObject* context, std::function<void()> work)> after;

        // The standard defaults and notification centre, the machine's own /proc, /sys and "/".
        static Environment standard();
    };

    static constexpr const char* metricsKey = "system.metrics";
    static constexpr const char* intervalKey = "system.interval";
    static constexpr double defaultInterval = 1.5;
    // The longest sampling period a stored value gives: a day.
    static constexpr double longestInterval = 86400;
    static constexpr const char* didChange = "SystemStatsDidChange";

    explicit SystemStats(Environment environment);
    ~SystemStats();
    SystemStats(const SystemStats&) = delete;
    SystemStats& operator=(const SystemStats&) = delete;

    static SystemStats& shared();

    std::int64_t revision() const { return m_revision; }
    std::optional<double> cpu() const { return m_cpu; }
    std::optional<std::uint64_t> memoryUsed() const { return m_memoryUsed; }
    // 0 until the first memory reading.
    std::uint64_t memoryTotal() const { return m_memoryTotal; }
    std::optional<std::uint64_t> diskUsed() const { return m_diskUsed; }
    std::optional<std::uint64_t> diskTotal() const { return m_diskTotal; }
    std::optional<double> down() const { return m_down; }
    std::optional<double> up() const { return m_up; }
    int viewers() const { return m_viewers; }
    // Whether the repeating timer runs, and its period in milliseconds (0 without one).
    bool sampling() const { return m_timer != nullptr; }
    int timerInterval() const;

    // The metrics the views show, in canonical order once set.
    std::vector<SystemMetric> metrics() const;
    void setMetrics(const std::vector<SystemMetric>& metrics);
    // Seconds between samples; a stored value that is not a number above 0 reads as 1.5.
    double interval() const;
    void setInterval(double seconds);

    void addViewer();
    void removeViewer();

    // One pass: starts the reads of the selected metrics; the result arrives on the main thread.
    void sample();

    // 0…1; nothing for network and for a metric without a reading.
    std::optional<double> percent(SystemMetric metric) const;
    // The secondary line of a metric.
    QString detail(SystemMetric metric) const;

    // A byte rate: "—" without one; "512B" / "512 B/s", "1.5K" / "1.5 KB/s", up to G. Never localised.
    static QString speed(std::optional<double> bytesPerSecond, bool compact);
    // A byte count in gigabytes of 2^30 bytes: "16.0 GB", "460 GB".
    static QString bytes(double count);

private:
    struct Reading;
    void start();
    void stop();
    void apply(const Reading& reading);
    void readDisk();
    void changed();

    Environment m_env;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<SerialQueue> m_statsQueue;
    std::unique_ptr<SerialQueue> m_diskQueue;
    std::int64_t m_revision = 0;
    std::optional<double> m_cpu;
    std::optional<std::uint64_t> m_memoryUsed;
    std::uint64_t m_memoryTotal = 0;
    std::optional<std::uint64_t> m_diskUsed;
    std::optional<std::uint64_t> m_diskTotal;
    std::optional<double> m_down;
    std::optional<double> m_up;
    QTimer* m_timer = nullptr;
    int m_viewers = 0;
    std::optional<CpuTicks> m_lastCPU;
    // Each interface's counters and the uptime of the last network sample.
    struct NetSample {
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> counters;
        double at = 0;
    };
    std::optional<NetSample> m_lastNet;
    double m_lastDisk = 0;
    bool m_readingDisk = false;
    // Raised by every stop: a reading started before it is dropped when it arrives.
    std::uint64_t m_generation = 0;
};
