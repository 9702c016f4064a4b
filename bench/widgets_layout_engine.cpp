#include "widgets/LayoutEngine.h"
#include "widgets/TerminalsPlacer.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

// The island lays its model out on every frame, and a widget drag lays out up to three candidate
// models per pointer move. Targets: the standard model ≤ 20 µs, all 19 kinds placed ≤ 50 µs, the three
// computes of one drag move ≤ 0.5 ms. `resolve` must not allocate.

namespace {

std::atomic<long long> allocations { 0 };

class FixedPlacer final : public TerminalsPlacer {
public:
    TerminalsPlace place(double, double limit, const WidgetContext&) override
    {
        TerminalsPlace p;
        p.height = std::min(limit, 160.0);
        return p;
    }
};

struct Setup {
    FixedPlacer placer;
    WidgetContext ctx;
    LayoutEnv env;
    LayoutModel everything;

    Setup()
    {
        (void)WidgetRegistry::all();
        ctx.safeTop = 38;
        ctx.menuBar = 38;
        ctx.terminals.count = 3;
        env.holeWidth = 200;
        env.holeLeft = [](double w) { return (w - 200) / 2; };
        env.maxWidth = 1000;
        env.collapsed = { 332, 38 };
        env.maxHeight = 900;
        env.bandTop = 124;
        env.bandWidth = 400;
        // Every kind in the body at its default size (the terminals as the strip), cells pinned by the
        // engine as the editor stores them.
        LayoutModel m;
        m.body.assign(WidgetKinds::allCases.begin(), WidgetKinds::allCases.end());
        everything = LayoutEngine::pinned(m, 20, [&](WidgetKind kind) { return m.span(kind, ctx); });
    }
};

template <typename Body> void countAllocations(benchmark::State& state, Body body)
{
    long long before = allocations.load();
    for (auto _ : state)
        body();
    state.counters["allocations"]
        = benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void computeStandard(benchmark::State& state)
{
    Setup s;
    countAllocations(state,
        [&] { benchmark::DoNotOptimize(LayoutEngine::compute(LayoutModel::standard(), s.env, s.ctx, &s.placer)); });
}
BENCHMARK(computeStandard)->Unit(benchmark::kMicrosecond);

void computeAllNineteen(benchmark::State& state)
{
    Setup s;
    countAllocations(
        state, [&] { benchmark::DoNotOptimize(LayoutEngine::compute(s.everything, s.env, s.ctx, &s.placer)); });
}
BENCHMARK(computeAllNineteen)->Unit(benchmark::kMicrosecond);

void resolveAllNineteen(benchmark::State& state)
{
    Setup s;
    std::array<GridSpan, WidgetKinds::allCases.size()> spans {};
    for (WidgetKind kind : s.everything.body)
        spans[static_cast<std::size_t>(kind)] = s.everything.span(kind, s.ctx);
    auto span = [&](WidgetKind kind) { return spans[static_cast<std::size_t>(kind)]; };
    countAllocations(state, [&] { benchmark::DoNotOptimize(LayoutEngine::resolve(s.everything, 20, span)); });
}
BENCHMARK(resolveAllNineteen)->Unit(benchmark::kMicrosecond);

// One pointer move of a drag: the preview, and two candidates tested against the height cap.
void dragMove(benchmark::State& state)
{
    Setup s;
    s.env.editing = true;
    s.env.dragWidth = 1000;
    LayoutModel without = s.everything;
    without.remove(WidgetKind::music);
    LayoutModel here = without;
    here.claimEar(WidgetKind::music, Placement::body);
    here.cells.set(WidgetKind::music, { 0, 0 });
    LayoutModel there = without;
    there.claimEar(WidgetKind::music, Placement::body);
    countAllocations(state, [&] {
        benchmark::DoNotOptimize(LayoutEngine::compute(without, s.env, s.ctx, &s.placer));
        benchmark::DoNotOptimize(LayoutEngine::compute(here, s.env, s.ctx, &s.placer));
        benchmark::DoNotOptimize(LayoutEngine::compute(there, s.env, s.ctx, &s.placer));
    });
}
BENCHMARK(dragMove)->Unit(benchmark::kMicrosecond);

}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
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

BENCHMARK_MAIN();
