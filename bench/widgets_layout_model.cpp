#include "widgets/LayoutModel.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

// The engine asks every body widget's size and span on every frame of every island: all 19 kinds of a
// full model together must stay within 5 µs, and must not allocate.

namespace {

std::atomic<long long> allocations { 0 };

// Every kind in the body, mixed sizes, each with a stored cell on a 16-column grid.
LayoutModel fullModel()
{
    LayoutModel m;
    int col = 0;
    int row = 0;
    for (WidgetKind kind : WidgetKinds::allCases) {
        m.body.push_back(kind);
        WidgetSize size = static_cast<WidgetSize>(static_cast<int>(kind) % 3);
        m.sizes.set(kind, size);
        m.cells.set(kind, GridPos { col, row });
        col += 4;
        if (col >= 16) {
            col = 0;
            row += 4;
        }
    }
    return m;
}

void sizeAndSpanOfAllKinds(benchmark::State& state)
{
    (void)WidgetRegistry::all();
    const LayoutModel model = fullModel();
    const WidgetContext ctx;
    long long before = allocations.load();
    for (auto _ : state) {
        for (WidgetKind kind : WidgetKinds::allCases) {
            benchmark::DoNotOptimize(model.size(kind));
            benchmark::DoNotOptimize(model.span(kind, ctx));
        }
    }
    state.counters["allocations"]
        = benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(sizeAndSpanOfAllKinds);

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
