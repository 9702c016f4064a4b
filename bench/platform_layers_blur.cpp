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

BENCHMARK_MAIN();
