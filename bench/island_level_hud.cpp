#include "foundation/ReduceMotion.h"
#include "island/LevelHUD.h"
#include "platform/QPainterSurface.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

// One frame of the level display while it shows and its spring settles: a step and a draw at scale 2.
// At most 0.3 ms.
static void BM_LevelStepAndDraw(benchmark::State& state)
{
    ReduceMotion::setForced(false);
    QImage image(2 * 240, 2 * 120, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const RectF frame { 10, 30, 220, 52 };
    LevelHUD hud;
    double now = 100;
    hud.present(LevelKind::volume, 1.0, false, 0.9, now);
    for (auto _ : state) {
        now += 1.0 / 60;
        if (hud.presence.to == 0)
            hud.present(LevelKind::volume, 1.0, false, 0.9, now);
        hud.step(now, 1.0 / 60);
        QPainter painter(&image);
        QPainterSurface surface(painter, 120);
        drawLevelHUD(surface, hud, frame, now, false);
    }
}
BENCHMARK(BM_LevelStepAndDraw)->Unit(benchmark::kMicrosecond);

// The model's operations alone; a plain value, so nothing here allocates.
static void BM_LevelOperations(benchmark::State& state)
{
    ReduceMotion::setForced(false);
    LevelHUD hud;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        hud.beginDrag(LevelKind::brightness, 0.4, false, now);
        hud.scrub(1.3, 140, now);
        hud.endDrag(now);
        hud.step(now, 1.0 / 60);
        benchmark::DoNotOptimize(hud);
    }
}
BENCHMARK(BM_LevelOperations)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
