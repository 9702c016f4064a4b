#include "island/Tween.h"

#include <benchmark/benchmark.h>

// The frame loop evaluates a dozen tweens several times a frame; each value must stay far below a
// microsecond and allocate nothing.
static void BM_CurveTweenValue(benchmark::State& state)
{
    Tween t { .from = 0, .to = 1, .start = 0, .duration = 0.52, .curve = CubicBezier::openClose() };
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.value(time));
        time += 0.0001;
        if (time > 0.52)
            time = 0;
    }
}
BENCHMARK(BM_CurveTweenValue);

static void BM_SpringTweenValue(benchmark::State& state)
{
    Tween t { .from = 0, .to = 1, .start = 0, .duration = 0.52, .springy = true, .damping = 0.72 };
    double time = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.value(time));
        time += 0.0001;
        if (time > 0.52)
            time = 0;
    }
}
BENCHMARK(BM_SpringTweenValue);

// The bisection fallback is the slow road of the solver: a curve with a flat spot next to x.
static void BM_CurveBisectionFallback(benchmark::State& state)
{
    const CubicBezier curve { 1, 0, 0, 1 };
    for (auto _ : state)
        benchmark::DoNotOptimize(curve.value(0.5002));
}
BENCHMARK(BM_CurveBisectionFallback);

static void BM_RetargetEachFrame(benchmark::State& state)
{
    Tween t = Tween::resting(0);
    double now = 0;
    bool open = false;
    for (auto _ : state) {
        now += 1.0 / 60;
        if (static_cast<long>(now * 4) % 2 == 0)
            open = !open;
        t.retarget(open ? 1 : 0, now, { .duration = 0.44, .curve = CubicBezier::openClose() });
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_RetargetEachFrame);

BENCHMARK_MAIN();
