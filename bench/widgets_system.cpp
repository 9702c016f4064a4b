#include "foundation/WidgetCanvas.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcSystemCounters.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/system/SystemStats.h"
#include "widgets/system/SystemWidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

// One sample (reading and parsing /proc/stat, /proc/meminfo, /proc/net/dev and the interface flags)
// must stay under 1 ms, on a fixture and on this machine, and must not grow over 10,000 samples. A
// medium card at scale 2 is drawn from the sampler's figures.

namespace {

void writeFixture(const testsupport::TempDir& dir)
{
    dir.write("proc/stat", "cpu  4705 356 584 3699176 23060 0 277 0 0 0\ncpu0 1 2 3 4 5 6 7 8 9 10\nintr 1 2 3\n");
    dir.write(
        "proc/meminfo", "MemTotal:       16318480 kB\nMemFree:         1203344 kB\nMemAvailable:    9876544 kB\n");
    std::string dev = "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n";
    for (const char* name : { "lo", "docker0", "veth0", "wlp2s0", "enp3s0" }) {
        dev += std::string(name) + ": 123456789 1000 0 0 0 0 0 0 98765432 900 0 0 0 0 0 0\n";
        dir.write(std::string("sys/class/net/") + name + "/flags", "0x1003\n");
    }
    dir.write("proc/net/dev", dev);
    dir.write("sys/class/net/wlp2s0/device/uevent", "x");
    dir.write("sys/class/net/enp3s0/device/uevent", "x");
}

void readAll(ProcSystemCounters& counters, benchmark::State& state)
{
    for (auto _ : state) {
        auto cpu = counters.cpu();
        auto memory = counters.memory();
        auto network = counters.network();
        benchmark::DoNotOptimize(cpu);
        benchmark::DoNotOptimize(memory);
        benchmark::DoNotOptimize(network);
    }
}

}

static void BM_ReadCountersFixture(benchmark::State& state)
{
    testsupport::TempDir dir;
    writeFixture(dir);
    ProcSystemCounters counters(dir.path(), dir.path());
    readAll(counters, state);
}
BENCHMARK(BM_ReadCountersFixture)->Unit(benchmark::kMicrosecond);

static void BM_ReadCountersLive(benchmark::State& state)
{
    ProcSystemCounters counters;
    readAll(counters, state);
}
BENCHMARK(BM_ReadCountersLive)->Unit(benchmark::kMicrosecond);

// Whole samples through the sampler (reads on the calling thread, results applied at once), 10,000
// of them; the last thousand are timed against the first to show nothing grows.
static void BM_TenThousandSamples(benchmark::State& state)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter center;
    double uptime = 1;
    SystemStats::Environment env;
    env.defaults = &defaults;
    env.center = &center;
    env.counters = std::make_shared<ProcSystemCounters>();
    env.uptime = [&uptime] { return uptime += 1.5; };
    env.statsQueue = [](std::function<void()> w) { w(); };
    env.diskQueue = [](std::function<void()> w) { w(); };
    SystemStats stats(env);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double first = 0, last = 0;
        for (int i = 0; i < 10000; ++i) {
            auto t0 = Clock::now();
            stats.sample();
            QCoreApplication::sendPostedEvents();
            double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (i < 1000)
                first += us;
            else if (i >= 9000)
                last += us;
        }
        state.counters["first1000_us"] = first / 1000;
        state.counters["last1000_us"] = last / 1000;
    }
}
BENCHMARK(BM_TenThousandSamples)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_MediumCardAtScale2(benchmark::State& state)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter center;
    SystemStats::Environment env;
    env.defaults = &defaults;
    env.center = &center;
    env.statsQueue = [](std::function<void()> w) { w(); };
    env.diskQueue = [](std::function<void()> w) { w(); };
    SystemStats stats(env);
    stats.sample();
    QCoreApplication::sendPostedEvents();
    stats.sample();
    QCoreApplication::sendPostedEvents();
    SystemWidget widget(WidgetRegistry::fields(WidgetKind::system), stats);
    QImage frame(2 * 320, 2 * 130, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    WidgetContext ctx;
    WidgetCanvas canvas { 10, 125, 1, 1, 1, 1, std::nullopt, 0 };
    frame.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 130);
        widget.draw(surface, canvas, Placement::body, { 300, 120 }, ctx);
    }
}
BENCHMARK(BM_MediumCardAtScale2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
