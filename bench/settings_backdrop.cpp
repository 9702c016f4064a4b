#include "settings/SettingsBackdrop.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// A fresh backdrop at a scale (pixels per point), as a resize or a scheme change renders it.
void BM_BackdropRender(benchmark::State& state)
{
    const QSizeF size(double(state.range(0)), double(state.range(1)));
    const double scale = double(state.range(2));
    for (auto _ : state) {
        QImage image = SettingsBackdrop::image(size, scale, ColorScheme::light);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BackdropRender)
    ->Args({ 980, 720, 1 })
    ->Args({ 980, 720, 2 })
    ->Args({ 1920, 1200, 1 })
    ->Args({ 1920, 1200, 2 })
    ->Unit(benchmark::kMillisecond);

// A repaint of the whole 980 × 720 window with the backdrop cached.
void BM_BackdropCachedRepaint(benchmark::State& state)
{
    SettingsBackdrop backdrop;
    backdrop.resize(980, 720);
    QImage target(1960, 1440, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    backdrop.render(&target);
    for (auto _ : state) {
        backdrop.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    if (backdrop.renders() != 1)
        state.SkipWithError("the backdrop was rendered again");
}
BENCHMARK(BM_BackdropCachedRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
