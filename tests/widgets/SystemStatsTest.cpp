/*
 * Checks how SystemStats samples processor, memory, disk and network figures and turns them into
 * loads, rates and text. Sampling runs while there is a viewer; each sample does its reads on a
 * queue and posts the result back, where it updates the values, raises the revision and sends a
 * notification. The fixture replaces counters, clock, queues and delays, so a test changes the
 * counters, calls sample, runs the queues and then looks. Load and rates are differences between
 * two samples, which makes the stored baseline the main state to watch. The last tests cover
 * number formatting alone.
 */
#include "widgets/system/SystemStats.h"

#include "platform/FakeSystemCounters.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <clocale>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

namespace {

using testsupport::TempDir;
using M = SystemMetric;

// The ull suffix makes the product 64 bits wide, so that sums such as 500 * GiB do not overflow.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A sampler over fake counters, a clock the test moves, queues and delayed steps the test runs.
class StatsFixture : public testing::Test {
protected:
    // Comes before `defaults`, whose file lies in it.
    TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    QObject observer;
    int posts = 0;
    std::shared_ptr<FakeSystemCounters> counters = std::make_shared<FakeSystemCounters>();
    double uptime = 1000;
    std::vector<std::function<void()>> statsWork, diskWork, delayed;
    std::vector<double> delays;
    // Last member, so it is destroyed first, while the defaults, the centre and the vectors its
    // callbacks write to still exist.
    std::unique_ptr<SystemStats> stats;

    void SetUp() override
    {
        center.addObserver(QStringLiteral("SystemStatsDidChange"), &observer, [this](const Notification&) { ++posts; });
        // Busy ticks, then total ticks. Memory and capacity below are total, then available, and
        // an interface has received bytes, then sent.
        counters->cpuTicks = CpuTicks { 100, 1000 };
        counters->memoryFigures = MemoryFigures { 16 * GiB, 6 * GiB };
        counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 1000, 500 } };
        counters->capacity = VolumeCapacity { 500 * GiB, 200 * GiB };
        SystemStats::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.counters = counters;
        env.uptime = [this] { return uptime; };
        env.statsQueue = [this](std::function<void()> w) { statsWork.push_back(std::move(w)); };
        env.diskQueue = [this](std::function<void()> w) { diskWork.push_back(std::move(w)); };
        // Notes the delay and keeps the step; nothing happens until runDelayed, however far
        // `uptime` is moved.
        env.after = [this](double s, QObject*, std::function<void()> w) {
            delays.push_back(s);
            delayed.push_back(std::move(w));
        };
        stats = std::make_unique<SystemStats>(env);
    }

    // Results come back as posted events. No event loop runs here, so they arrive when this is
    // called.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    // Runs what is queued on the stats queue (and, with `disk`, the disk queue), then delivers.
    void runQueues(bool disk = true)
    {
        // Taken out before running, so work that queues more work neither upsets the loop nor runs
        // in the same round.
        auto work = std::move(statsWork);
        statsWork.clear();
        for (auto& w : work)
            w();
        if (disk) {
            auto d = std::move(diskWork);
            diskWork.clear();
            for (auto& w : d)
                w();
        }
        deliver();
    }

    // A delayed step just queues its reads, so runQueues has to follow before a result can be
    // seen.
    void runDelayed()
    {
        auto work = std::move(delayed);
        delayed.clear();
        for (auto& w : work)
            w();
    }

    // Time and counters are set before the sample and the queued reads run after it, so the sample
    // sees the new figures. The rates are over `dt` seconds.
    void step(double dt, CpuTicks cpu, std::vector<InterfaceBytes> net)
    {
        uptime += dt;
        counters->cpuTicks = cpu;
        counters->interfaceBytes = std::move(net);
        stats->sample();
        runQueues();
    }
};

TEST_F(StatsFixture, FirstStartGivesMemoryAtOnceAndLoadAndRatesFromTheSecondSample)
{
    stats->addViewer();
    EXPECT_TRUE(stats->sampling());
    EXPECT_EQ(stats->timerInterval(), 1500);
    // The early second sample, 0.4 s after the start, gives load and rates without waiting for the
    // 1.5 s timer.
    ASSERT_EQ(delays, std::vector<double> { 0.4 });
    runQueues();
    EXPECT_EQ(stats->memoryUsed(), 10 * GiB);
    EXPECT_EQ(stats->memoryTotal(), 16 * GiB);
    EXPECT_EQ(stats->cpu(), std::nullopt);
    EXPECT_EQ(stats->down(), std::nullopt);
    EXPECT_EQ(stats->diskTotal(), 500 * GiB);
    EXPECT_EQ(stats->diskUsed(), 300 * GiB);
    std::int64_t revision = stats->revision();

    uptime += 0.4;
    counters->cpuTicks = CpuTicks { 130, 1100 };
    counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 1400, 600 } };
    runDelayed();
    runQueues();
    // Busy grew by 30 of 100 ticks, so the load is 0.3. Over 0.4 s, 400 bytes received make 1000
    // per second and 100 sent make 250.
    EXPECT_NEAR(stats->cpu().value_or(-1), 0.3, 1e-9);
    EXPECT_NEAR(stats->down().value_or(-1), 1000, 1e-9);
    EXPECT_NEAR(stats->up().value_or(-1), 250, 1e-9);
    EXPECT_EQ(stats->revision(), revision + 1);
    // One notification goes out for each rise of the revision.
    EXPECT_EQ(posts, int(stats->revision()));
    stats->removeViewer();
    EXPECT_FALSE(stats->sampling());
}

TEST_F(StatsFixture, LoadKeepsItsValueWhenBusyTimeFallsOrTheTotalDoesNotGrow)
{
    stats->sample();
    runQueues();
    step(1, { 200, 2000 }, {});
    EXPECT_NEAR(stats->cpu().value_or(-1), 100.0 / 1000, 1e-9);
    // iowait fell: the total shrank.
    step(1, { 250, 1900 }, {});
    EXPECT_NEAR(stats->cpu().value_or(-1), 0.1, 1e-9);
    // Garbled busy time lower than before.
    step(1, { 100, 2500 }, {});
    EXPECT_NEAR(stats->cpu().value_or(-1), 0.1, 1e-9);
    // The new counters are the baseline.
    step(1, { 400, 3500 }, {});
    // 300 busy of 1000 ticks since { 100, 2500 }. The step before kept the old load but still
    // stored its counters; measured from an older baseline the result would differ.
    EXPECT_NEAR(stats->cpu().value_or(-1), 0.3, 1e-9);
    // A failed read: no value; the baseline stays.
    counters->cpuTicks.reset();
    stats->sample();
    runQueues();
    EXPECT_EQ(stats->cpu(), std::nullopt);
    step(1, { 500, 3600 }, {});
    // Measured from { 400, 3500 }, the last successful read: 100 busy of 100 ticks.
    EXPECT_NEAR(stats->cpu().value_or(-1), 1.0, 1e-9);
}

TEST_F(StatsFixture, RatesArePerInterface)
{
    stats->sample();
    runQueues();
    step(1, { 100, 1000 }, { { "wlp2s0", 2000, 1500 } });
    EXPECT_EQ(stats->down(), 1000);
    // A dock's Ethernet appears with a large count: no spike.
    step(1, { 100, 1000 }, { { "wlp2s0", 3000, 2500 }, { "enx001122", 90000000000, 80000000000 } });
    EXPECT_EQ(stats->down(), 1000);
    EXPECT_EQ(stats->up(), 1000);
    // Over two seconds the dock's 2000 bytes make 1000 per second, while the Wi-Fi stands still.
    step(2, { 100, 1000 }, { { "wlp2s0", 3000, 2500 }, { "enx001122", 90000002000, 80000000000 } });
    EXPECT_EQ(stats->down(), 1000);
    EXPECT_EQ(stats->up(), 0);
    // The Wi-Fi reconnects and its counters start over: it adds nothing to this step.
    step(1, { 100, 1000 }, { { "wlp2s0", 10, 10 }, { "enx001122", 90000003000, 80000000500 } });
    EXPECT_EQ(stats->down(), 1000);
    EXPECT_EQ(stats->up(), 500);
    // The dock goes.
    step(1, { 100, 1000 }, { { "wlp2s0", 510, 10 } });
    EXPECT_EQ(stats->down(), 500);
    // A failed listing changes nothing.
    counters->interfaceBytes.reset();
    uptime += 1;
    stats->sample();
    runQueues();
    EXPECT_EQ(stats->down(), 500);
}

TEST_F(StatsFixture, StopForgetsTheNetworkBaselineAndDropsALateResult)
{
    stats->addViewer();
    runQueues();
    uptime += 0.4;
    counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 1400, 500 } };
    runDelayed();
    runQueues();
    EXPECT_NEAR(stats->down().value_or(-1), 1000, 1e-6);

    // A sample is on its way when the last viewer leaves: its result is dropped.
    std::int64_t revision = stats->revision();
    stats->sample();
    // Leaves with the read still queued, so the result is delivered after sampling has stopped.
    stats->removeViewer();
    EXPECT_FALSE(stats->sampling());
    runQueues();
    EXPECT_EQ(stats->revision(), revision);

    // Ten seconds later the counters have moved on by far more: the first sample after a new start only
    // sets the baseline, and the 0.4 s step gives the rate.
    uptime += 10;
    counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 5000000, 500 } };
    stats->addViewer();
    runQueues();
    // Still the rate from before the stop; the new start has one network sample and nothing to
    // compare it with.
    EXPECT_NEAR(stats->down().value_or(-1), 1000, 1e-6);
    uptime += 0.4;
    counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", 5000800, 500 } };
    runDelayed();
    runQueues();
    // 800 bytes in 0.4 s. Against the baseline from before the stop, the first sample would have
    // shown nearly 5 MB spread over ten seconds.
    EXPECT_NEAR(stats->down().value_or(-1), 2000, 1e-6);

    // The 0.4 s step of a start that was stopped before it came does nothing.
    stats->removeViewer();
    stats->addViewer();
    stats->removeViewer();
    runQueues();
    // Taken after the queue is emptied, so the first sample of the stopped start cannot be
    // mistaken for the delayed step.
    int reads = counters->cpuReads;
    runDelayed();
    runQueues();
    EXPECT_EQ(counters->cpuReads, reads);
}

TEST_F(StatsFixture, DiskEverySampleWhileAbsentThenEveryThirtySecondsOneAtATime)
{
    counters->capacity.reset();
    stats->sample();
    stats->sample();
    // The second sample finds the first disk read still queued and does not add another.
    EXPECT_EQ(diskWork.size(), 1u) << "one read at a time";
    runQueues();
    EXPECT_EQ(stats->diskTotal(), std::nullopt);
    uptime += 1;
    stats->sample();
    EXPECT_EQ(diskWork.size(), 1u) << "retried while absent";
    counters->capacity = VolumeCapacity { 100 * GiB, 40 * GiB };
    runQueues();
    EXPECT_EQ(stats->diskUsed(), 60 * GiB);

    // The last good read was at this point, so 29 s is too soon and 30.5 s is due.
    uptime += 29;
    stats->sample();
    EXPECT_TRUE(diskWork.empty());
    uptime += 1.5;
    counters->capacity.reset();
    stats->sample();
    EXPECT_EQ(diskWork.size(), 1u);
    runQueues();
    EXPECT_EQ(stats->diskUsed(), 60 * GiB) << "a failed read leaves the values";
}

TEST_F(StatsFixture, OnlyTheSelectedMetricsAreRead)
{
    stats->setMetrics({ M::network });
    stats->sample();
    runQueues();
    EXPECT_EQ(counters->cpuReads, 0);
    EXPECT_EQ(counters->memoryReads, 0);
    EXPECT_EQ(counters->volumeReads, 0);
    EXPECT_EQ(counters->networkReads, 1);
    EXPECT_EQ(stats->memoryUsed(), std::nullopt);
}

// Setting stores the metrics in a fixed order without duplicates, and removes the key when all
// four are chosen. Reading keeps the stored order and skips unknown names; if none is left it
// falls back to the processor, while a value that is not an array of strings gives all four.
TEST_F(StatsFixture, MetricsSetting)
{
    EXPECT_EQ(stats->metrics(), (std::vector<M> { M::cpu, M::memory, M::disk, M::network }));
    stats->setMetrics({ M::network, M::cpu, M::cpu });
    EXPECT_EQ(defaults.value("system.metrics"), nlohmann::json({ "cpu", "network" }));
    EXPECT_EQ(stats->metrics(), (std::vector<M> { M::cpu, M::network }));
    stats->setMetrics({ M::disk, M::network, M::memory, M::cpu });
    EXPECT_FALSE(defaults.contains("system.metrics"));
    defaults.setValue("system.metrics", nlohmann::json({ "gpu", "fan" }));
    EXPECT_EQ(stats->metrics(), std::vector<M> { M::cpu });
    defaults.setValue("system.metrics", nlohmann::json({ "memory", 3 }));
    EXPECT_EQ(stats->metrics().size(), 4u) << "not an array of strings";
    defaults.setValue("system.metrics", "memory");
    EXPECT_EQ(stats->metrics().size(), 4u);
    defaults.setValue("system.metrics", nlohmann::json({ "disk", "bogus", "cpu" }));
    EXPECT_EQ(stats->metrics(), (std::vector<M> { M::disk, M::cpu })) << "stored order, unknown skipped";
    // From the two setMetrics calls; writing to the defaults directly sends nothing.
    EXPECT_EQ(posts, 2);
}

TEST_F(StatsFixture, IntervalSetting)
{
    EXPECT_EQ(stats->interval(), 1.5);
    stats->setInterval(3);
    EXPECT_EQ(defaults.number("system.interval"), 3);
    EXPECT_EQ(stats->interval(), 3);
    stats->setInterval(1.5);
    // The default is stored as no value at all.
    EXPECT_FALSE(defaults.contains("system.interval"));
    for (double bad : { 0.0, -2.0 }) {
        defaults.setNumber("system.interval", bad);
        EXPECT_EQ(stats->interval(), 1.5) << bad;
    }
    defaults.setString("system.interval", "fast");
    EXPECT_EQ(stats->interval(), 1.5);
    // Hand-edited periods whose milliseconds overflow an int: held at a day.
    for (double huge : { 2.2e6, 1e10, 1e300 }) {
        defaults.setNumber("system.interval", huge);
        EXPECT_EQ(stats->interval(), SystemStats::longestInterval) << huge;
    }
    defaults.remove("system.interval");

    // A change while sampling restarts it: an immediate sample, a 0.4 s step and the new period.
    stats->addViewer();
    runQueues();
    runDelayed();
    runQueues();
    int reads = counters->cpuReads;
    delays.clear();
    stats->setInterval(3);
    EXPECT_TRUE(stats->sampling());
    EXPECT_EQ(stats->timerInterval(), 3000);
    EXPECT_EQ(delays, std::vector<double> { 0.4 });
    runQueues();
    // The immediate sample alone, since the new 0.4 s step has not been run.
    EXPECT_EQ(counters->cpuReads, reads + 1);
    // A hand-edited 1e300 once gave a timer that fired every millisecond.
    stats->setInterval(1e300);
    EXPECT_EQ(stats->timerInterval(), 86'400'000);
    stats->removeViewer();
}

TEST_F(StatsFixture, Viewers)
{
    // Removing a viewer when there is none leaves the count at zero, so a stray call cannot cancel
    // out a later addViewer.
    stats->removeViewer();
    EXPECT_EQ(stats->viewers(), 0);
    EXPECT_FALSE(stats->sampling());
    stats->addViewer();
    stats->addViewer();
    EXPECT_EQ(delays.size(), 1u) << "the second viewer starts nothing";
    stats->removeViewer();
    EXPECT_TRUE(stats->sampling());
    stats->removeViewer();
    stats->removeViewer();
    EXPECT_EQ(stats->viewers(), 0);
    EXPECT_FALSE(stats->sampling());
    stats->setInterval(3);
    EXPECT_FALSE(stats->sampling()) << "no timer without a viewer";
}

TEST_F(StatsFixture, PercentsAndDetails)
{
    EXPECT_EQ(stats->detail(M::memory), QStringLiteral("—"));
    EXPECT_EQ(stats->detail(M::disk), QStringLiteral("—"));
    stats->sample();
    runQueues();
    EXPECT_NEAR(stats->percent(M::memory).value_or(-1), 10.0 / 16, 1e-12);
    EXPECT_NEAR(stats->percent(M::disk).value_or(-1), 0.6, 1e-12);
    // A rate has no total to be a share of, so the network gives no percentage.
    EXPECT_EQ(stats->percent(M::network), std::nullopt);
    EXPECT_EQ(stats->detail(M::memory), QStringLiteral("10.0 GB / 16.0 GB"));
    // The detail line carries the upload rate, which is unknown after a single sample.
    EXPECT_EQ(stats->detail(M::network), QStringLiteral("↑ —"));

    // More available than there is: no figure, never a wrapped-around one.
    counters->memoryFigures = MemoryFigures { 1 * GiB, 2 * GiB };
    stats->sample();
    runQueues();
    EXPECT_EQ(stats->memoryUsed(), std::nullopt);
    EXPECT_EQ(stats->detail(M::memory), QStringLiteral("—"));
}

struct SpeedCase {
    const char* name;
    std::optional<double> value;
    const char* compact;
    const char* full;
};

// GoogleTest finds this by argument type and prints the row's name in messages instead of its raw
// bytes.
void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Speed : public testing::TestWithParam<SpeedCase> { };

// Under a German locale, where printf and QLocale would write "1,5".
TEST_P(Speed, NeverLocalised)
{
    QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Null when the system lacks this locale; the C library then stays as it was and the test
    // still covers QLocale. Both settings hold for the whole process, so they are put back at the
    // end.
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const SpeedCase& c = GetParam();
    EXPECT_EQ(SystemStats::speed(c.value, true), QString::fromUtf8(c.compact));
    EXPECT_EQ(SystemStats::speed(c.value, false), QString::fromUtf8(c.full));
    if (numeric)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

// The unit changes at 1000 but the divisor is 1024: 1000 bytes is 0.98 K and shows as 1.0K, which
// keeps the number to three digits. From 100 up the decimal goes: 150000 / 1024 = 146.5 shows as
// 146.
INSTANTIATE_TEST_SUITE_P(Table, Speed,
    testing::Values(SpeedCase { "Bytes", 512, "512B", "512 B/s" },
        SpeedCase { "JustBelowAThousand", 999, "999B", "999 B/s" },
        SpeedCase { "AThousandIsKilo", 1000, "1.0K", "1.0 KB/s" },
        SpeedCase { "OneAndAHalfKilo", 1536, "1.5K", "1.5 KB/s" },
        SpeedCase { "NoDecimalsFromAHundred", 150000, "146K", "146 KB/s" },
        SpeedCase { "Mega", 1048576, "1.0M", "1.0 MB/s" }, SpeedCase { "Absent", std::nullopt, "—", "—" }),
    [](const testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

TEST(SystemBytes, GigabytesNeverLocalised)
{
    QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The decimal is dropped from exactly 100; 99 still has it, with a point and not the German
    // comma.
    EXPECT_EQ(SystemStats::bytes(100.0 * GiB), QStringLiteral("100 GB"));
    EXPECT_EQ(SystemStats::bytes(99.0 * GiB), QStringLiteral("99.0 GB"));
    EXPECT_EQ(SystemStats::bytes(16.0 * GiB), QStringLiteral("16.0 GB"));
    EXPECT_EQ(SystemStats::bytes(460.0 * GiB), QStringLiteral("460 GB"));
    QLocale::setDefault(before);
}

}
