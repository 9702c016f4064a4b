#include "island/FrameRequests.h"
#include "island/LayoutEditor.h"
#include "support/TempDir.h"
#include "widgets/LayoutEngine.h"
#include "widgets/LayoutStore.h"
#include "support/WidgetAreaEdits.h"

#include <benchmark/benchmark.h>

// The edit step runs every frame while the island is open: with 19 fading ghosts it must stay within
// microseconds and touch no file. `sized` runs once per size item when the context menu opens: ≤ 0.2 ms.

namespace {

class Port final : public LayoutEditorPort {
public:
    IslandState s;
    FrameRequests requests;
    OpenState openState { requests };
    double clock = 100;
    LayoutEnv env;

    Port()
    {
        env.holeWidth = 200;
        env.holeLeft = [](double w) { return (w - 200) / 2; };
        env.maxWidth = 1000;
        env.maxHeight = 864;
        env.bandTop = 124;
        s.ctx.safeTop = 38;
        s.ctx.menuBar = 38;
        openState.snapTo(1);
    }
    IslandState& state() override { return s; }
    IslandBehavior islandBehavior;
    const IslandBehavior& behavior() override { return islandBehavior; }
    bool pointerStandsIn() override { return false; }
    const OpenState& open() override { return openState; }
    std::optional<int> previewDrawState() override { return std::nullopt; }
    double now() override { return clock; }
    double screenHeight() override { return 982; }
    double windowHeight() override { return 864; }
    void setWindowHeight(double) override { }
    double currentIslandHeight() override { return 500; }
    LayoutEnv layoutEnv(bool editing) override
    {
        LayoutEnv e = env;
        e.editing = editing;
        return e;
    }
    LayoutResult computeLayout(const LayoutModel& model, bool editing) override
    {
        return LayoutEngine::compute(model, layoutEnv(editing), s.ctx);
    }
    LayoutModel pinned(const LayoutModel& model) override
    {
        return LayoutEngine::pinned(model, 20, [&](WidgetKind kind) { return model.span(kind, s.ctx); });
    }
    std::optional<PlacedCanvas> widgetCanvas(WidgetKind, double) override
    {
        return PlacedCanvas { .canvas = {}, .size = { 88, 88 }, .placement = Placement::body };
    }
    void refreshLayout() override { }
    void logInput(const QString&) override { }
    void debug(const QString&) override { }
    void holdOpen() override { }
};

struct Setup {
    testsupport::TempDir dir;
    testsupport::EnvGuard xdg { "XDG_DATA_HOME", dir.file("share") };
    Port port;
    FrameRequests requests;
    LayoutEditor editor { port, requests };
};

void stepEditWithNineteenGhosts(benchmark::State& state)
{
    Setup s;
    s.port.modelEdit()->body.assign(WidgetKinds::allCases.begin(), WidgetKinds::allCases.end());
    for (WidgetKind kind : WidgetKinds::allCases)
        s.editor.removeWidget(kind);
    int revision = LayoutStore::revision();
    for (auto _ : state)
        s.editor.stepEdit(1.0 / 60);
    if (s.editor.ghosts().size() != 19 || LayoutStore::revision() != revision)
        state.SkipWithError("ghosts left or the step saved");
}
BENCHMARK(stepEditWithNineteenGhosts)->Unit(benchmark::kMicrosecond);

void sizedStandard(benchmark::State& state)
{
    Setup s;
    s.port.setModel(LayoutModel::standard());
    for (auto _ : state)
        benchmark::DoNotOptimize(s.editor.sized(WidgetKind::clock, WidgetSize::medium));
}
BENCHMARK(sizedStandard)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
