// Skin thumbnails: the main thread's part of one (the widget's drawing, recorded), rasterising it at
// scale 2 (the serial queue's part), a cache hit, and repainting a picker whose images are all kept,
// as hovering and scrolling do, which must record no drawing.
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "settings/SkinThumbnail.h"
#include "settings/SkinThumbnailCache.h"
#include "settings/WidgetSkinPicker.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/clock/ClockWidget.h"

#include <QApplication>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <future>

namespace {

const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-14T09:41:00"), Qt::ISODate);

ClockWidget& clock()
{
    static ClockWidget widget(WidgetRegistry::fields(WidgetKind::clock));
    return widget;
}

SkinThumbnailCache::Services services()
{
    SkinThumbnailCache::Services s;
    s.widget = [](WidgetKind) -> IslandWidget& { return clock(); };
    s.now = [] { return at; };
    return s;
}

// Runs the event loop until `done` or a few seconds have passed.
template <typename Done> void waitFor(Done done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

void BM_ThumbnailMainThreadPart(benchmark::State& state)
{
    const QString skin = state.range(0) ? QStringLiteral("flip") : QStringLiteral("classic");
    for (auto _ : state) {
        RecordingSurface drawing = SkinThumbnail::record(clock(), skin, at).independentCopy();
        benchmark::DoNotOptimize(drawing.calls().size());
    }
}
BENCHMARK(BM_ThumbnailMainThreadPart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// On the skin-thumbnail queue's worker, as the cache runs it; the time is the worker's, per image.
void BM_ThumbnailRasterOnWorker(benchmark::State& state)
{
    const QString skin = state.range(0) ? QStringLiteral("flip") : QStringLiteral("classic");
    const RecordingSurface drawing = SkinThumbnail::record(clock(), skin, at).independentCopy();
    const SizeF size = SkinThumbnail::imageSize(clock());
    SerialQueue queue("tarnlight.skin-thumbnails");
    for (auto _ : state) {
        std::promise<double> done;
        queue.async([&] {
            const auto start = std::chrono::steady_clock::now();
            QImage image = SkinThumbnail::raster(drawing, size, 2);
            benchmark::DoNotOptimize(image.constBits());
            done.set_value(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        state.SetIterationTime(done.get_future().get());
    }
    queue.async([] { QPainterSurface::releaseThreadCaches(); });
    queue.stop();
}
BENCHMARK(BM_ThumbnailRasterOnWorker)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThumbnailCacheHit(benchmark::State& state)
{
    SkinThumbnailCache cache(services());
    cache.image(WidgetKind::clock, QStringLiteral("neon"), 2);
    waitFor([&] { return cache.find(cache.key(WidgetKind::clock, QStringLiteral("neon"), 2)).has_value(); });
    // A full cache, so the hit searches like it would in a long session.
    for (int i = 0; i < SkinThumbnailCache::capacity - 1; ++i)
        cache.image(WidgetKind::clock, QStringLiteral("other%1").arg(i), 1);
    waitFor([&] { return cache.size() == SkinThumbnailCache::capacity; });
    if (!cache.find(cache.key(WidgetKind::clock, QStringLiteral("neon"), 2))) {
        state.SkipWithError("the thumbnail never arrived");
        return;
    }
    for (auto _ : state) {
        auto image = cache.image(WidgetKind::clock, QStringLiteral("neon"), 2);
        benchmark::DoNotOptimize(image);
    }
    state.counters["kept"] = cache.size();
}
BENCHMARK(BM_ThumbnailCacheHit)->Unit(benchmark::kMicrosecond);

// Hovering and scrolling repaint the cells; their images are kept, so no widget draws again.
void BM_PickerRepaint(benchmark::State& state)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
    if (!mkdtemp(folder.data()))
        folder = "/tmp";
    UserDefaults defaults(folder + "/defaults.json");
    SkinThumbnailCache cache(services());
    WidgetSkinPicker picker(WidgetKind::clock, defaults, cache);
    picker.resize(640, 420);
    waitFor([&] {
        for (const SkinCell* cell : picker.cells())
            if (!cell->hasImage())
                return false;
        return true;
    });
    const int recorded = cache.recordings();
    QImage target(picker.size() * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        picker.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["recordings"] = cache.recordings() - recorded;
}
BENCHMARK(BM_PickerRepaint)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
