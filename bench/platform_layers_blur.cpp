#include "platform/layers/GaussianBlur.h"

#include <QPainter>
#include <benchmark/benchmark.h>

using namespace layers;

// A backdrop still at its largest decoded size (3000 px on the long side), blurred as the backdrop
// does at load time: blur 6 points at scale 2 is a standard deviation of 6 px; 20 points is 20 px.
static void BM_BlurStill(benchmark::State& state)
{
    QImage still(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&still);
        QLinearGradient g(0, 0, 3000, 2000);
        g.setColorAt(0, QColor(20, 40, 90));
        g.setColorAt(1, QColor(230, 180, 60));
        p.fillRect(still.rect(), g);
    }
    double sigma = double(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(gaussianBlurred(still, sigma).constBits());
    state.SetItemsProcessed(state.iterations() * 3000 * 2000);
}
BENCHMARK(BM_BlurStill)->Arg(2)->Arg(6)->Arg(20)->Unit(benchmark::kMillisecond);

// A ripple's glow mask round an open island, 620 × 460 pixels at scale 1: a stroke's shadow of radius 6,
// a standard deviation of 3 px, the widest the exact kernel takes (31: the box passes just past it).
// The island blurs it again every frame while it changes size.
static void BM_BlurGlowMask(benchmark::State& state)
{
    QImage mask(620, 460, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.drawRoundedRect(QRectF(30, 20, 560, 400), 40, 40);
    }
    const double sigma = double(state.range(0)) / 10;
    for (auto _ : state)
        benchmark::DoNotOptimize(gaussianBlurred(mask, sigma, BlurEdges::Transparent).constBits());
    state.SetItemsProcessed(state.iterations() * 620 * 460);
}
BENCHMARK(BM_BlurGlowMask)->Arg(10)->Arg(20)->Arg(30)->Arg(31)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
