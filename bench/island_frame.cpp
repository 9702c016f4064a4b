#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "island/PagelessSources.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

// Counts every allocation of the process, so the benchmark can show that an idle frame makes none.
static std::atomic<long long> g_allocations { 0 };

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// A closed island that nothing touches, with every part at its default: the frame the island runs 10
// times a second while the desktop is used. It must stay far below a millisecond and allocate nothing.
static void BM_IdleClosedTickBody(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")).toStdString());
    NotificationCenter center;
    Prefs prefs(defaults, center);
    InputLogPlace logPlace(dir.path().toStdString());
    auto pointer = std::make_shared<FakePointerSource>();
    pointer->state.location = { 100, 100 };

    IslandController::Environment env;
    env.defaults = &defaults;
    env.center = &center;
    env.prefs = &prefs;
    env.environment = [](const char*) { return std::optional<std::string>(); };
    env.pointer = pointer;
    env.inputLogPlace = &logPlace;
    env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());

    NotchScreen notch;
    notch.frame = { 0, 0, 1512, 982 };
    notch.holeScreen = { 654, 0, 204, 38 };
    notch.safeTop = 38;
    notch.displayID = QStringLiteral("eDP-1");
    testsupport::giveQuietOwners(env);
    IslandController island(notch, nullptr, env);
    for (int i = 0; i < 10; ++i)
        island.tickBody();

    long long before = g_allocations.load();
    for (auto _ : state)
        island.tickBody();
    state.counters["allocations/frame"]
        = benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_IdleClosedTickBody)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
