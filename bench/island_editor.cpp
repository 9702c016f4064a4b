#include "island/FakeEditorPort.h"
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

struct Setup {
    // The tests' island without a window: the real engine, model and store behind the editor.
    FakePort port;
    LayoutEditor editor { port, port.requests };
    Setup() { port.editor = &editor; }
};

void stepEditWithNineteenGhosts(benchmark::State& state)
{
    Setup s;
    s.port.modelEdit()->body.assign(WidgetKinds::allCases.begin(), WidgetKinds::allCases.end());
    // Every widget drawn where a ghost can start from.
    for (WidgetKind kind : WidgetKinds::allCases)
        s.port.shown[kind] = PlacedCanvas { .canvas = {}, .size = { 88, 88 }, .placement = Placement::body };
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
