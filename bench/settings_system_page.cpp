#include "foundation/L10n.h"
#include "platform/FakeSystemCounters.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsModel.h"
#include "settings/SystemSettingsPane.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"
#include "widgets/system/SystemStats.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// A sampler over fake counters whose reads run in the calling thread, its defaults in a private home,
// and the system page on screen over it.
struct Stage {
    testsupport::TempDir dir;
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    std::shared_ptr<FakeSystemCounters> counters = std::make_shared<FakeSystemCounters>();
    double uptime = 1000;
    std::uint64_t busy = 100, total = 1000, rx = 1000, tx = 500, step = 0;
    std::unique_ptr<SystemStats> stats;
    SettingsModel model { nullptr };
    QWidget host;
    SystemSettingsPane* page = nullptr;

    Stage()
    {
        counters->cpuTicks = CpuTicks { busy, total };
        counters->memoryFigures = MemoryFigures { 16 * GiB, 6 * GiB };
        counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", rx, tx } };
        counters->capacity = VolumeCapacity { 500 * GiB, 200 * GiB };
        SystemStats::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.counters = counters;
        env.uptime = [this] { return uptime; };
        env.statsQueue = [](std::function<void()> work) { work(); };
        env.diskQueue = [](std::function<void()> work) { work(); };
        env.after = [](double, QObject*, std::function<void()>) {};
        stats = std::make_unique<SystemStats>(env);
        setSettingsContext(&host, { ColorScheme::light, true, &model });
        page = new SystemSettingsPane(model, *stats, center, &host);
        host.resize(640, 900);
        host.show();
        QApplication::processEvents();
    }

    // The counters 1.5 s on, with load and rates that differ from the last sample's, so every line's
    // text changes.
    void advance()
    {
        ++step;
        uptime += 1.5;
        busy += 20 + step % 60;
        total += 100;
        rx += 1'800'000 + 7'919 * (step % 97);
        tx += 52'000 + 613 * (step % 89);
        counters->cpuTicks = CpuTicks { busy, total };
        counters->interfaceBytes = std::vector<InterfaceBytes> { { "wlp2s0", rx, tx } };
    }
};

// One sample reaching the open system page: the reading applied, "SystemStatsDidChange" posted and the
// page's four lines and switches updated in place, as every 1.5 s while the page is open. Budget: 5 ms.
void BM_SystemPageUpdateOnSample(benchmark::State& state)
{
    Stage stage;
    for (auto _ : state) {
        state.PauseTiming();
        stage.advance();
        state.ResumeTiming();
        stage.stats->sample();
        // The reading reaches the main thread as a posted call.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["ticks"] = double(stage.page->live()->tick());
}
BENCHMARK(BM_SystemPageUpdateOnSample)->Unit(benchmark::kMicrosecond);

// The same, with the page laid out and drawn again as the screen would show the changed lines.
void BM_SystemPageUpdateAndDraw(benchmark::State& state)
{
    Stage stage;
    QImage image(stage.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        stage.advance();
        state.ResumeTiming();
        stage.stats->sample();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        QPainter painter(&image);
        stage.host.render(&painter);
    }
}
BENCHMARK(BM_SystemPageUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
