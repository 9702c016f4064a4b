#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/clock/ClockWidget.h"
#include "widgets/clock/Lunar.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cstdlib>

// The clock asks for the lunar date every frame: a cached answer must stay under 2 µs; a new day pays
// for ICU's new-moon arithmetic. Medium and large cards at scale 2 with warm caches stay under 1 ms.

static void BM_LunarCached(benchmark::State& state)
{
    L10n::set(AppLanguage::zhHans);
    QDateTime at(QDate(2025, 7, 25), QTime(12, 0), QTimeZone("Asia/Shanghai"));
    Lunar::text(at);
    for (auto _ : state)
        benchmark::DoNotOptimize(Lunar::text(at));
}
BENCHMARK(BM_LunarCached);

static void BM_LunarNewDay(benchmark::State& state)
{
    L10n::set(AppLanguage::zhHans);
    QDateTime at(QDate(2025, 1, 1), QTime(12, 0), QTimeZone("Asia/Shanghai"));
    for (auto _ : state) {
        at = at.addDays(1);
        benchmark::DoNotOptimize(Lunar::text(at));
    }
}
BENCHMARK(BM_LunarNewDay)->Unit(benchmark::kMicrosecond);

static void card(benchmark::State& state, SizeF size)
{
    L10n::set(AppLanguage::en);
    ClockWidget widget(WidgetRegistry::fields(WidgetKind::clock));
    QImage frame(2 * int(size.width + 10), 2 * int(size.height + 10), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::black);
    WidgetContext ctx;
    ctx.now = QDateTime(QDate(2025, 3, 10), QTime(15, 5));
    WidgetCanvas canvas { 5, size.height + 5, 1, 1, 1, 1, std::nullopt, 0 };
    {
        // Warm caches: fonts, formatters and the lunar day are made on the first draw.
        QPainter painter(&frame);
        QPainterSurface surface(painter, size.height + 10);
        widget.draw(surface, canvas, Placement::body, size, ctx);
    }
    for (auto _ : state) {
        QPainter painter(&frame);
        QPainterSurface surface(painter, size.height + 10);
        widget.draw(surface, canvas, Placement::body, size, ctx);
    }
}

static void BM_MediumCardAtScale2(benchmark::State& state)
{
    card(state, { 300, 130 });
}
BENCHMARK(BM_MediumCardAtScale2)->Unit(benchmark::kMicrosecond);

static void BM_LargeCardAtScale2(benchmark::State& state)
{
    card(state, { 300, 280 });
}
BENCHMARK(BM_LargeCardAtScale2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
