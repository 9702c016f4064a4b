#include "widgets/system/SystemStats.h"

#include "foundation/L10n.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcSystemCounters.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "records/MonotonicClock.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// The first load and rates of a fresh start come from a second sample this soon after the first.
constexpr double firstStep = 0.4;
// The volume's capacity barely moves; it is asked again at most this often.
constexpr double diskSpacing = 30;

std::vector<SystemMetric> allMetrics()
{
    return { SystemMetrics::allCases.begin(), SystemMetrics::allCases.end() };
}

}

struct SystemStats::Reading {
    std::uint64_t generation = 0;
    bool wantsCPU = false, wantsMemory = false, wantsNetwork = false;
    std::optional<CpuTicks> cpu;
    std::optional<MemoryFigures> memory;
    std::optional<std::vector<InterfaceBytes>> network;
    double at = 0;
};

SystemStats::Environment SystemStats::Environment::standard()
{
    Environment env;
    env.defaults = &UserDefaults::standard();
    env.center = &NotificationCenter::defaultCenter();
    env.counters = std::make_shared<ProcSystemCounters>();
    env.uptime = monotonicNow;
    return env;
}

SystemStats::SystemStats(Environment environment)
    : m_env(std::move(environment))
    , m_context(std::make_unique<QObject>())
{
    if (!m_env.uptime)
        m_env.uptime = monotonicNow;
    if (!m_env.counters)
        m_env.counters = std::make_shared<ProcSystemCounters>();
    if (!m_env.statsQueue) {
        m_statsQueue = std::make_unique<SerialQueue>("tarnlight.system-stats", SerialQueue::Priority::Utility);
        m_env.statsQueue = [q = m_statsQueue.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
    if (!m_env.diskQueue) {
        m_diskQueue = std::make_unique<SerialQueue>("tarnlight.disk-capacity", SerialQueue::Priority::Utility);
        m_env.diskQueue = [q = m_diskQueue.get()](std::function<void()> work) { q->async(std::move(work)); };
    }
    if (!m_env.after) {
        m_env.after = [](double seconds, QObject* context, std::function<void()> work) {
            QTimer::singleShot(int(std::lround(seconds * 1000)), context, std::move(work));
        };
    }
}

SystemStats::~SystemStats()
{
    // The queued reads hold only shared counters; their results go to m_context, which goes last.
    if (m_statsQueue)
        m_statsQueue->stop();
    if (m_diskQueue)
        m_diskQueue->stop();
}

SystemStats& SystemStats::shared()
{
    static SystemStats instance(Environment::standard());
    return instance;
}

int SystemStats::timerInterval() const
{
    return m_timer ? m_timer->interval() : 0;
}

std::vector<SystemMetric> SystemStats::metrics() const
{
    std::optional<nlohmann::json> stored = m_env.defaults ? m_env.defaults->value(metricsKey) : std::nullopt;
    if (!stored || !stored->is_array())
        return allMetrics();
    for (const auto& element : *stored)
        if (!element.is_string())
            return allMetrics();
    std::vector<SystemMetric> out;
    for (const auto& element : *stored)
        if (auto m = SystemMetrics::fromRawValue(QString::fromStdString(element.get<std::string>())))
            out.push_back(*m);
    if (out.empty())
        return { SystemMetric::cpu };
    return out;
}

void SystemStats::setMetrics(const std::vector<SystemMetric>& metrics)
{
    std::vector<std::string> raw;
    for (SystemMetric m : SystemMetrics::allCases)
        if (std::find(metrics.begin(), metrics.end(), m) != metrics.end())
            raw.push_back(SystemMetrics::rawValue(m).toStdString());
    if (m_env.defaults) {
        if (raw.size() == SystemMetrics::allCases.size())
            m_env.defaults->remove(metricsKey);
        else
            m_env.defaults->setStrings(metricsKey, raw);
    }
    changed();
}

double SystemStats::interval() const
{
    std::optional<double> stored = m_env.defaults ? m_env.defaults->number(intervalKey) : std::nullopt;
    // A hand-edited zero, negative or endless period must not drive the timer.
    if (!stored || !std::isfinite(*stored) || !(*stored > 0))
        return defaultInterval;
    // Nor may a huge one: its milliseconds overflow the timer's int, which then fires at once, forever.
    return std::min(*stored, longestInterval);
}

void SystemStats::setInterval(double seconds)
{
    if (m_env.defaults) {
        if (seconds == defaultInterval)
            m_env.defaults->remove(intervalKey);
        else
            m_env.defaults->setNumber(intervalKey, seconds);
    }
    if (m_timer) {
        stop();
        start();
    }
    changed();
}

void SystemStats::addViewer()
{
    if (++m_viewers == 1)
        start();
}

void SystemStats::removeViewer()
{
    m_viewers = std::max(m_viewers - 1, 0);
    if (m_viewers == 0)
        stop();
}

void SystemStats::start()
{
    sample();
    const std::uint64_t generation = m_generation;
    m_env.after(firstStep, m_context.get(), [this, generation] {
        if (m_timer && generation == m_generation)
            sample();
    });
    auto* timer = new QTimer(m_context.get());
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, m_context.get(), [this] { sample(); });
    timer->start(std::max(1, int(std::lround(interval() * 1000))));
    m_timer = timer;
}

void SystemStats::stop()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_lastNet.reset();
    ++m_generation;
}

void SystemStats::sample()
{
    const std::vector<SystemMetric> m = metrics();
    auto has = [&m](SystemMetric metric) { return std::find(m.begin(), m.end(), metric) != m.end(); };

    if (has(SystemMetric::disk) && (m_env.uptime() - m_lastDisk > diskSpacing || !m_diskTotal))
        readDisk();

    Reading request;
    request.generation = m_generation;
    request.wantsCPU = has(SystemMetric::cpu);
    request.wantsMemory = has(SystemMetric::memory);
    request.wantsNetwork = has(SystemMetric::network);
    QObject* context = m_context.get();
    m_env.statsQueue([this, request, counters = m_env.counters, uptime = m_env.uptime, context]() mutable {
        if (request.wantsCPU)
            request.cpu = counters->cpu();
        if (request.wantsMemory)
            request.memory = counters->memory();
        if (request.wantsNetwork) {
            request.network = counters->network();
            request.at = uptime();
        }
        runOnMain(context, [this, request] { apply(request); });
    });
}

void SystemStats::apply(const Reading& r)
{
    // Started before a stop: its counters would seed a baseline the stop meant to forget.
    if (r.generation != m_generation)
        return;
    if (r.wantsCPU) {
        if (!r.cpu) {
            m_cpu.reset();
        } else {
            // Busy time can only grow; iowait may shrink, which can make the total fall. Either way this
            // step keeps the previous load and the new counters become the baseline.
            if (m_lastCPU && r.cpu->total > m_lastCPU->total && r.cpu->busy >= m_lastCPU->busy) {
                double busy = double(r.cpu->busy - m_lastCPU->busy);
                double total = double(r.cpu->total - m_lastCPU->total);
                m_cpu = std::clamp(busy / total, 0.0, 1.0);
            }
            m_lastCPU = r.cpu;
        }
    }
    if (r.wantsMemory) {
        if (!r.memory || r.memory->available > r.memory->total) {
            m_memoryUsed.reset();
        } else {
            m_memoryTotal = r.memory->total;
            m_memoryUsed = r.memory->total - r.memory->available;
        }
    }
    if (r.wantsNetwork && r.network) {
        NetSample now;
        now.at = r.at;
        for (const InterfaceBytes& i : *r.network)
            now.counters[i.name] = { i.rx, i.tx };
        if (m_lastNet && now.at > m_lastNet->at) {
            // Per interface: one that just appeared, or whose counter went back (a driver reset, a
            // re-plugged dock), adds nothing to this step rather than its whole count.
            std::uint64_t rx = 0, tx = 0;
            for (const auto& [name, counts] : now.counters) {
                auto last = m_lastNet->counters.find(name);
                if (last == m_lastNet->counters.end())
                    continue;
                if (counts.first >= last->second.first)
                    rx += counts.first - last->second.first;
                if (counts.second >= last->second.second)
                    tx += counts.second - last->second.second;
            }
            double dt = now.at - m_lastNet->at;
            m_down = double(rx) / dt;
            m_up = double(tx) / dt;
        }
        m_lastNet = std::move(now);
    }
    changed();
}

void SystemStats::readDisk()
{
    if (m_readingDisk)
        return;
    m_readingDisk = true;
    m_lastDisk = m_env.uptime();
    QObject* context = m_context.get();
    m_env.diskQueue([this, counters = m_env.counters, context] {
        std::optional<VolumeCapacity> capacity = counters->volume();
        runOnMain(context, [this, capacity] {
            m_readingDisk = false;
            if (!capacity || capacity->available > capacity->total)
                return;
            m_diskTotal = capacity->total;
            m_diskUsed = capacity->total - capacity->available;
            changed();
        });
    });
}

void SystemStats::changed()
{
    ++m_revision;
    if (m_env.center)
        m_env.center->post(QString::fromLatin1(didChange));
}

std::optional<double> SystemStats::percent(SystemMetric metric) const
{
    switch (metric) {
    case SystemMetric::cpu:
        return m_cpu;
    case SystemMetric::memory:
        if (!m_memoryUsed)
            return std::nullopt;
        return double(*m_memoryUsed) / double(std::max<std::uint64_t>(m_memoryTotal, 1));
    case SystemMetric::disk:
        if (!m_diskUsed || !m_diskTotal)
            return std::nullopt;
        return double(*m_diskUsed) / double(std::max<std::uint64_t>(*m_diskTotal, 1));
    case SystemMetric::network:
        return std::nullopt;
    }
    return std::nullopt;
}

QString SystemStats::detail(SystemMetric metric) const
{
    const QString dash = QStringLiteral("—");
    switch (metric) {
    case SystemMetric::cpu:
        return L(QStringLiteral("所有核心平均"));
    case SystemMetric::memory:
        if (!m_memoryUsed)
            return dash;
        return bytes(double(*m_memoryUsed)) + QStringLiteral(" / ") + bytes(double(m_memoryTotal));
    case SystemMetric::disk:
        if (!m_diskUsed || !m_diskTotal)
            return dash;
        return L10n::format(
            QStringLiteral("剩 %@"), { bytes(double(*m_diskTotal - std::min(*m_diskUsed, *m_diskTotal))) });
    case SystemMetric::network:
        return QStringLiteral("↑ ") + speed(m_up, false);
    }
    return dash;
}

QString SystemStats::speed(std::optional<double> bytesPerSecond, bool compact)
{
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond))
        return QStringLiteral("—");
    static const char* const shortUnits[] = { "B", "K", "M", "G" };
    static const char* const longUnits[] = { "B/s", "KB/s", "MB/s", "GB/s" };
    double value = *bytesPerSecond;
    int unit = 0;
    int decimals = 0;
    if (value >= 1000) {
        value /= 1024;
        unit = 1;
        while (value >= 1000 && unit < 3) {
            value /= 1024;
            ++unit;
        }
        decimals = value >= 100 ? 0 : 1;
    }
    // QString::number writes the C locale's "." whatever the process locale says.
    QString number = QString::number(value, 'f', decimals);
    if (compact)
        return number + QLatin1String(shortUnits[unit]);
    return number + QLatin1Char(' ') + QLatin1String(longUnits[unit]);
}

QString SystemStats::bytes(double count)
{
    double gigabytes = count / 1073741824.0;
    return QString::number(gigabytes, 'f', gigabytes >= 100 ? 0 : 1) + QStringLiteral(" GB");
}
