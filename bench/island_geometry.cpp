#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandGeometry> geometry
        = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    std::unique_ptr<IslandController> island;

    explicit Bench(double progress)
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.geometry = geometry;
        env.layout = layout;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        LayoutModel model = island->layout().model();
        const auto& all = WidgetKinds::allCases;
        model.left = { all[0], all[1] };
        model.right = { all[2], all[3] };
        // The rest in the body, laid out by the real engine.
        model.body.assign(all.begin() + 4, all.end());
        island->layout().adoptModel(island->requests(), model);
        // The compact readouts on, as the busiest closed island has them.
        defaults.setBool("compact.enabled", true);
        defaults.setString("compact.style.left", "cpuMemory");
        defaults.setString("compact.style.right", "condition");
        defaults.setNumber("compact.widthOffset", 20);
        layout->refreshLayout(*island);
        layout->stepLayout(*island, 1.0 / 60);
        island->open().snapTo(progress);
        // Warm the text measurements.
        geometry->collapsedRect(*island);
    }
};

void BM_CollapsedRect(benchmark::State& state)
{
    Bench b(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.geometry->collapsedRect(*b.island));
}
BENCHMARK(BM_CollapsedRect)->Unit(benchmark::kMicrosecond);

void BM_CurrentIslandHalfOpen(benchmark::State& state)
{
    Bench b(0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.geometry->currentIsland(*b.island));
}
BENCHMARK(BM_CurrentIslandHalfOpen)->Unit(benchmark::kMicrosecond);

void BM_ContainsOpen(benchmark::State& state)
{
    Bench b(1);
    double x = 400;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.geometry->contains(*b.island, { x, 700 }));
        x = x < 1100 ? x + 0.5 : 400;
    }
}
BENCHMARK(BM_ContainsOpen)->Unit(benchmark::kMicrosecond);

void BM_RefreshLayoutNineteenWidgets(benchmark::State& state)
{
    Bench b(1);
    for (auto _ : state)
        b.layout->refreshLayout(*b.island);
}
BENCHMARK(BM_RefreshLayoutNineteenWidgets)->Unit(benchmark::kMicrosecond);

void BM_RefreshLayoutFixedWidth(benchmark::State& state)
{
    Bench b(1);
    b.defaults.setString("island.widthMode", "fixed");
    for (auto _ : state)
        b.layout->refreshLayout(*b.island);
}
BENCHMARK(BM_RefreshLayoutFixedWidth)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
