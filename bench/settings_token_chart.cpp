#include "quota/TokenSeries.h"
#include "quota/TokenStats.h"
#include "settings/ModelPalette.h"
#include "settings/TokenChartModel.h"
#include "settings/TokenChartView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

namespace {

// Thirty days of twelve models, every model in every hour, as a heavy month of the chart.
TokenBuckets monthOfTwelveModels(std::int64_t nowSeconds)
{
    TokenBuckets buckets;
    const std::int64_t hour = nowSeconds / 3600;
    for (std::int64_t h = hour - 30 * 24; h <= hour; ++h) {
        for (int m = 0; m < 12; ++m) {
            ProviderID provider = m < 5 ? ProviderID::codex : m < 9 ? ProviderID::claude : ProviderID::grok;
            TokenKey key { h, provider, "model-" + std::to_string(m) };
            buckets[key] = TokenCounts { 1000 + m * 37 + (h % 11) * 13, 100, 200 };
        }
    }
    return buckets;
}

// What one redraw of the chart costs: the series from the buckets, the colours and geometry, and the
// paint of 30 slots by 12 models at 900 points wide, at scale 2.
void BM_TokenChartSeriesModelPaint(benchmark::State& state)
{
    const std::int64_t now = 1'781'000'000;
    const TokenBuckets buckets = monthOfTwelveModels(now);
    TokenChartView view;
    view.resize(900, int(TokenChartView::chartHeight));
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        TokenSeries series = TokenSeriesBuilder::build(buckets, TokenRange::month, now, 3600);
        auto colors = ModelPalette::colors(series.models);
        view.setSeries(std::move(series), std::move(colors), TokenRange::month);
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TokenChartSeriesModelPaint)->Unit(benchmark::kMillisecond);

// A pointer move that stays in the hovered slot: a look-up and nothing to repaint.
void BM_TokenChartMoveWithinSlot(benchmark::State& state)
{
    const std::int64_t now = 1'781'000'000;
    TokenChartView view;
    view.resize(900, int(TokenChartView::chartHeight));
    TokenSeries series = TokenSeriesBuilder::build(monthOfTwelveModels(now), TokenRange::month, now, 3600);
    auto colors = ModelPalette::colors(series.models);
    view.setSeries(std::move(series), std::move(colors), TokenRange::month);
    const double x = view.model().slotRect(12).center().x();
    QMouseEvent first(QEvent::MouseMove, QPointF(x, 80), QPointF(x, 80), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &first);
    QMouseEvent again(
        QEvent::MouseMove, QPointF(x + 1, 80), QPointF(x + 1, 80), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    for (auto _ : state)
        QCoreApplication::sendEvent(&view, &again);
    if (view.hoverIndex() != 12)
        state.SkipWithError("the hover slot moved");
}
BENCHMARK(BM_TokenChartMoveWithinSlot)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
