#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/pomodoro/PomodoroWidget.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// Every face of the pomodoro widget and its ear line, drawn at scale 2 through the painter while a
// block runs: each draw must stay under 0.5 ms. The hover test runs on every pointer move: under 5 µs.

namespace {

struct Bench {
    QTemporaryDir dir;
    double clock = 1773136800;
    QString skin = QStringLiteral("classic");
    std::unique_ptr<Pomodoro> timer;
    std::unique_ptr<PomodoroWidget> widget;
    WidgetContext ctx;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        Pomodoro::Environment env = Pomodoro::Environment::standard();
        env.now = [this] { return clock; };
        env.startTimer = [](std::function<void()>) -> std::shared_ptr<void> { return std::make_shared<int>(0); };
        env.post = [] {};
        timer = std::make_unique<Pomodoro>(env);
        timer->start();
        clock += 400;
        PomodoroWidget::Sources sources;
        sources.timer = [this]() -> Pomodoro& { return *timer; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [] { return std::int64_t(0); };
        widget = std::make_unique<PomodoroWidget>(WidgetRegistry::fields(WidgetKind::pomodoro), sources);
        ctx.menuBar = 24;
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
    // The first draw loads fonts and rasterises symbols once for the whole program; it is not a frame.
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
        bench.clock += 0.5;
    }
}

void BM_ClassicSmall(benchmark::State& s)
{
    drawLoop(s, "classic", { 136, 136 }, Placement::body);
}
void BM_ClassicMedium(benchmark::State& s)
{
    drawLoop(s, "classic", { 200, 96 }, Placement::body);
}
void BM_ClassicLarge(benchmark::State& s)
{
    drawLoop(s, "classic", { 200, 200 }, Placement::body);
}
void BM_Tomato(benchmark::State& s)
{
    drawLoop(s, "tomato", { 200, 96 }, Placement::body);
}
void BM_Tide(benchmark::State& s)
{
    drawLoop(s, "tide", { 200, 96 }, Placement::body);
}
void BM_Digits(benchmark::State& s)
{
    drawLoop(s, "digits", { 200, 96 }, Placement::body);
}
void BM_Ear(benchmark::State& s)
{
    drawLoop(s, "classic", { 120, 30 }, Placement::leftEar);
}
BENCHMARK(BM_ClassicSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicMedium)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassicLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tomato)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Digits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ear)->Unit(benchmark::kMicrosecond);

void BM_HoverRegion(benchmark::State& state)
{
    Bench bench;
    const SizeF size { 200, 96 };
    double x = 0;
    for (auto _ : state) {
        x = x > 200 ? 0 : x + 1.5;
        benchmark::DoNotOptimize(bench.widget->hoverRegion({ x, 70 }, Placement::body, size, bench.ctx));
    }
}
BENCHMARK(BM_HoverRegion);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
