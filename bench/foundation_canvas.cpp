#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

// What every frame of an open island asks of the canvas: a widget's title row with a trailing text,
// into a 2× bitmap. The frame's other parts are in foundation_frame.cpp.

static void BM_CanvasHeaderPerFrame(benchmark::State& state)
{
    QImage frame(2 * 400, 2 * 120, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black);
    WidgetCanvas canvas { 20, 110, 0.96, 0.96, 0.98, 1, std::nullopt, 0 };
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 120);
        double top = canvas.header(surface, "terminal", QStringLiteral("Terminals and agent sessions of this machine"),
            DS::running(), { 180, 90 }, QStringLiteral("3 running"), DS::ink3());
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_CanvasHeaderPerFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
