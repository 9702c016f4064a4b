#include "cat/CatRig.h"

#include "platform/layers/Compositor.h"
#include "platform/layers/MediaClock.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

void BM_BuildRigCold(benchmark::State& state)
{
    // Each rig a hair taller than the last: the same pixels, but nothing in the shared cache fits it.
    double height = 120;
    for (auto _ : state) {
        height += 1e-7;
        CatRig rig(height, 2);
        benchmark::DoNotOptimize(rig.root());
    }
}
BENCHMARK(BM_BuildRigCold)->Unit(benchmark::kMillisecond);

void BM_BuildRigShared(benchmark::State& state)
{
    CatRig first(120, 2);
    for (auto _ : state) {
        CatRig rig(120, 2);
        benchmark::DoNotOptimize(rig.root());
    }
}
BENCHMARK(BM_BuildRigShared)->Unit(benchmark::kMicrosecond);

// One frame of a busy rig at a random moment, at `height` points and scale 2.
void BM_Frame(benchmark::State& state)
{
    const double height = static_cast<double>(state.range(0));
    CatRig rig(height, 2);
    rig.set(CatState::busy, false);
    rig.set(CatState::working, false);
    const RectF rect = rig.root()->frame();
    QImage target(int(rect.width * 2), int(rect.height * 2), QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> moment(0, 30);
    const double start = layers::mediaTime();
    for (auto _ : state) {
        target.fill(Qt::transparent);
        layers::Compositor::renderTo(target, *rig.root(), rect, 2, start + moment(random));
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_Frame)->Arg(24)->Arg(120)->Unit(benchmark::kMicrosecond);

void presentAll(const layers::Layer& layer, double t)
{
    benchmark::DoNotOptimize(layer.presentation(t));
    for (const auto& sub : layer.sublayers())
        presentAll(*sub, t);
}

void BM_EvaluateBusyRig(benchmark::State& state)
{
    CatRig rig(120, 2);
    rig.set(CatState::busy, false);
    double t = layers::mediaTime();
    for (auto _ : state) {
        t += 1.0 / 60;
        presentAll(*rig.root(), t);
    }
}
BENCHMARK(BM_EvaluateBusyRig)->Unit(benchmark::kMicrosecond);

void BM_SetState(benchmark::State& state)
{
    CatRig rig(120, 2);
    rig.set(CatState::fishing, false);
    // Every prop image is made once before timing.
    for (CatState s : CatStates::allCases)
        rig.set(s, false);
    bool flip = false;
    for (auto _ : state) {
        rig.set(flip ? CatState::busy : CatState::happy, false);
        flip = !flip;
    }
}
BENCHMARK(BM_SetState)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
