#include "foundation/AgentBadge.h"
#include "foundation/AgentIconCache.h"
#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

// What every frame of an open island asks of the canvas: a widget's title row with a trailing text,
// and a running session's agent badge, into a 2× bitmap.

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

static void BM_AgentBadgePerFrame(benchmark::State& state)
{
    QImage frame(2 * 60, 2 * 60, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black);
    const auto activity = state.range(0) ? BadgeActivity::running : BadgeActivity::idle;
    double breath = 0;
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, 60);
        breath = breath >= 1 ? 0 : breath + 0.05;
        drawAgentBadge(surface, QStringLiteral("claude"), { 20, 20, 20, 20 }, 1, activity, breath);
    }
}
// 0: an idle session's disc and symbol; 1: a running one, whose ring glows through a blurred shadow.
BENCHMARK(BM_AgentBadgePerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // The badge draws its disc whatever this machine has installed.
    AgentIconCache::setLookup([](const QString&) { return std::optional<QImage>(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
