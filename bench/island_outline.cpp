/*
 * Times building the island's outline with round and with square top corners, insetting it for a
 * border, and testing points against it. The paths are plain geometry, so no QApplication is
 * needed and BENCHMARK_MAIN supplies main.
 */
#include "island/IslandChrome.h"
#include "island/IslandOutline.h"

#include <benchmark/benchmark.h>

// Every drawing, hit test and mask of a frame builds the outline again, so building one must stay cheap.
static void BM_BuildRoundOutline(benchmark::State& state)
{
    double width = 200;
    for (auto _ : state) {
        benchmark::DoNotOptimize(islandCGPath({ 100, 900, width, 32 }, 10, 6));
        // Runs through 801 widths, from 200 to 600 by 0.5, and starts over.
        width = width < 600 ? width + 0.5 : 200;
    }
}
BENCHMARK(BM_BuildRoundOutline);

static void BM_BuildSquareTopOutline(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(islandCGPath({ 100, 900, 380, 240 }, 24, 0));
}
BENCHMARK(BM_BuildSquareTopOutline);

static void BM_OutlineAndBorderInset(benchmark::State& state)
{
    const RectF island { 100, 900, 380, 240 };
    for (auto _ : state) {
        QPainterPath outline = islandCGPath(island, 24, 0);
        benchmark::DoNotOptimize(IslandChrome::inset(outline, island, 2));
    }
}
BENCHMARK(BM_OutlineAndBorderInset);

static void BM_OutlineHitTest(benchmark::State& state)
{
    // Built outside the loop, so only contains is timed; x sweeps from the left edge, 100, to the
    // right, 480.
    QPainterPath outline = islandCGPath({ 100, 900, 380, 240 }, 24, 6);
    double x = 100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(outline.contains(QPointF(x, 905)));
        x = x < 480 ? x + 0.25 : 100;
    }
}
BENCHMARK(BM_OutlineHitTest);

BENCHMARK_MAIN();
