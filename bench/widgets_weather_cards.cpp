#include "foundation/WidgetCanvas.h"
#include "platform/FakeLocationSource.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetStore.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/weather/WeatherWidget.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

// The weather cards and both ears drawn at scale 2 through the painter with warm caches: each under
// 1 ms. The repaint key and the animation query run every frame and must allocate nothing.

static std::atomic<long long> g_allocations { 0 };

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    double clock = 1780000000;
    double uptime = 100;
    QString skin = QStringLiteral("classic");
    std::unique_ptr<WeatherCenter> center;
    std::unique_ptr<WeatherWidget> widget;
    WidgetContext ctx;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")).toStdString());
        defaults->setValue("weather.place", WeatherPlace { QStringLiteral("Berlin"), QString(), 52.52, 13.405 }.toJson());
        defaults->setBool("weather.animateCloud", true);
        WeatherNow r;
        r.temperature = 21.4;
        r.code = 2;
        r.high = 24.5;
        r.low = 12;
        r.fetched = clock - 600;
        r.place = QStringLiteral("Berlin");
        WidgetStore::save(r, WeatherCenter::fileName);
        WeatherCenter::Environment env;
        env.defaults = defaults.get();
        env.now = [this] { return clock; };
        env.location = std::make_shared<FakeLocationSource>();
        env.post = [] {};
        env.log = [](const QString&) {};
        env.measurement = [] { return QLocale::MetricSystem; };
        center = std::make_unique<WeatherCenter>(env);
        WeatherWidget::Sources sources = WeatherWidget::Sources::standard();
        sources.center = [this]() -> WeatherCenter& { return *center; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [] { return std::int64_t(0); };
        sources.uptime = [this] { return uptime; };
        sources.wallNow = [this] { return clock; };
        sources.reduceMotion = [] { return false; };
        widget = std::make_unique<WeatherWidget>(WidgetRegistry::fields(WidgetKind::weather), sources);
        ctx.menuBar = 24;
        ctx.now = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(clock));
    }
};

void drawLoop(benchmark::State& state, const QString& skin, SizeF size, Placement placement)
{
    Bench bench;
    bench.skin = skin;
    QImage image(int(size.width) * 2, int(size.height) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    // The first draw loads fonts, date formatters and symbols once for the program; it is not a frame.
    {
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, placement, size, bench.ctx);
    }
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, placement, size, bench.ctx);
    }
}

void BM_ClassicMedium(benchmark::State& s)
{
    drawLoop(s, "classic", { 300, 136 }, Placement::body);
}
void BM_ClassicLarge(benchmark::State& s)
{
    drawLoop(s, "classic", { 300, 300 }, Placement::body);
}
void BM_ClassicLargeSmallFrame(benchmark::State& s)
{
    drawLoop(s, "classic", { 200, 200 }, Placement::body);
}
void BM_SkyMedium(benchmark::State& s)
{
    drawLoop(s, "sky", { 300, 136 }, Placement::body);
}
void BM_LeftEar(benchmark::State& s)
{
    drawLoop(s, "classic", { 200, 24 }, Placement::leftEar);
}
void BM_RightEar(benchmark::State& s)
{
    drawLoop(s, "classic", { 120, 24 }, Placement::rightEar);
}

void BM_FrameReads(benchmark::State& state)
{
    Bench bench;
    bench.widget->setVisible(true);
    bench.widget->isAnimating(Placement::body, bench.ctx);
    benchmark::DoNotOptimize(bench.widget->revision());
    const long long before = g_allocations.load();
    for (auto _ : state) {
        bench.uptime += 0.008;
        benchmark::DoNotOptimize(bench.widget->revision());
        benchmark::DoNotOptimize(bench.widget->isAnimating(Placement::body, bench.ctx));
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}

BENCHMARK(BM_ClassicMedium)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicLargeSmallFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyMedium)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeftEar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RightEar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameReads);

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
