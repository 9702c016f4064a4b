/*
 * Times the per-frame work of IslandMotion on an open island with a full layout: a steady step, a
 * step whose target has just flipped, widget springs pushed off their places, a hover sweep and
 * the visibility rules. Every benchmark builds its own Bench, whose constructor adopts the layout,
 * opens the island and steps layout and motion once, so the loops start from widgets that already
 * have frames. Time steps are passed in as numbers, which keeps them the same however fast the
 * loop runs.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandLayout.h"
#include "island/IslandMotion.h"
#include "island/PagelessSources.h"
#include "platform/FakeWindowServer.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// No window server on the main thread: the query goes to a fake on the worker.
class QuietSources final : public IslandMotionSources {
public:
    // Both getters return references to these fields, so they are valid only while this object
    // lives; IslandMotion gets it in a shared pointer.
    FakeWindowServer server;
    ScreenState screen;
    const WindowServer& windowServer() override { return server; }
    const ScreenState& screenState() override { return screen; }
};

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    // Geometry, layout and motion are kept here as well as in env, because the benchmarks and the
    // constructor call them directly. They are the same objects the controller is given.
    std::shared_ptr<IslandGeometry> geometry
        = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    std::shared_ptr<IslandLayout> layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(std::make_shared<QuietSources>());
    std::unique_ptr<IslandController> island;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        // Carries plain pointers to members of Bench. The controller built from it is the last
        // member, so it is destroyed before what they point to.
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.geometry = geometry;
        env.layout = layout;
        env.motion = motion;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        // All 19 widgets, laid out by the real engine: two in each ear, the rest in the body.
        LayoutModel model = island->layout().model();
        const auto& all = WidgetKinds::allCases;
        model.left = { all[0], all[1] };
        model.right = { all[2], all[3] };
        // The ears take indexes 0 to 3, so starting at 4 leaves 19 − 4 = 15 kinds for the body and
        // places none twice.
        model.body.assign(all.begin() + 4, all.end());
        island->layout().adoptModel(island->requests(), model);
        island->open().requestOpen(island->open().openIntent(), island->now());
        island->open().snapTo(1);
        layout->refreshLayout(*island);
        layout->stepLayout(*island, 1.0 / 60);
        // A step of zero length gives the widgets their shown frames, which BM_StepWidgetsGliding
        // edits, without moving time on.
        motion->stepWidgets(*island, 0);
    }
};

void BM_StepMotionSteady(benchmark::State& state)
{
    Bench b;
    for (auto _ : state)
        b.motion->stepMotion(*b.island, 1.0 / 60);
}
BENCHMARK(BM_StepMotionSteady)->Unit(benchmark::kMicrosecond);

void BM_StepMotionRetarget(benchmark::State& state)
{
    Bench b;
    OpenState& open = b.island->open();
    for (auto _ : state) {
        // Reverses the target before every step, so the motion never gets to settle and each pass
        // pays for a fresh change of direction.
        if (open.wantsOpen())
            open.requestClose(CloseReason::scripted, b.island->now());
        else
            open.requestOpen(open.openIntent(), b.island->now());
        b.motion->stepMotion(*b.island, 1.0 / 60);
    }
}
BENCHMARK(BM_StepMotionRetarget)->Unit(benchmark::kMicrosecond);

void BM_StepWidgetsGliding(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        // Every frame away from its place, so all 19 × 4 springs step.
        {
            // The inner block ends the edit before stepWidgets works on the same frames. The push
            // adds to whatever offset the last step left.
            auto frames = testsupport::framesEdit(*b.island);
            for (auto& [kind, rect] : *frames)
                rect.x.value += 1;
        }
        b.motion->stepWidgets(*b.island, 1.0 / 60);
    }
}
BENCHMARK(BM_StepWidgetsGliding)->Unit(benchmark::kMicrosecond);

void BM_StepIslandHoverOverRowsAndWidgets(benchmark::State& state)
{
    Bench b;
    RectF island = b.geometry->currentIsland(*b.island);
    double x = island.minX() + 10;
    for (auto _ : state) {
        b.motion->stepIslandHover(*b.island, { x, island.midY() });
        // Sweeps the pointer from 10 inside the left edge in steps of 3. For an island from 0 to
        // 100, x goes 10, 13, up to 91, then back to 10; the last step passes the 10 margin by
        // less than 3, so the pointer stays inside.
        x = x < island.maxX() - 10 ? x + 3 : island.minX() + 10;
    }
}
BENCHMARK(BM_StepIslandHoverOverRowsAndWidgets)->Unit(benchmark::kMicrosecond);

void BM_VisibilityCheck(benchmark::State& state)
{
    Bench b;
    // Both hiding rules are switched on so that the timed step has them to evaluate.
    b.defaults.setBool("island.hideInFullscreen", true);
    b.defaults.setBool("island.hideWhenIdle", true);
    // Each step comes 0.5 s after the last, past the rules' 0.4 s: every step runs them.
    double now = 1000;
    for (auto _ : state) {
        b.motion->stepRuntimeDisplay(*b.island, now);
        now += 0.5;
    }
}
BENCHMARK(BM_VisibilityCheck)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Each Bench lives inside a benchmark function, so its Qt objects are gone before app is
    // destroyed.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
