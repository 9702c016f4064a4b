#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/stickies/StickiesWidget.h"
#include "widgets/stickies/StickyBoard.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// The sticky notes on the main thread: reading a typed 40-character text within 0.1 ms and a text the
// expression backtracks over (16,000 spaces) within 50 ms; the once-a-second tick over 10,000 open notes,
// none due, within 1 ms; the open list of 10,000 within 5 ms; a medium and a large body at scale 2 within
// 0.5 ms each.

namespace {

// Tuesday 2026-03-10 13:00:00 UTC.
constexpr double clock = 1773147600.0;

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<StickyBoard> board;
    std::unique_ptr<StickiesWidget> widget;
    WidgetContext ctx;

    Bench()
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        StickyBoard::Environment env;
        env.now = [] { return clock; };
        // Setting up thousands of notes writes nothing.
        env.save = [](const StickiesFile&) {};
        env.post = [] {};
        env.detector = []() -> const DateDetector& { return StickyBoard::standardDetector(); };
        board = std::make_unique<StickyBoard>(env);
        StickiesWidget::Sources sources;
        sources.board = [this]() -> StickyBoard& { return *board; };
        sources.now = [] { return clock; };
        widget = std::make_unique<StickiesWidget>(WidgetRegistry::fields(WidgetKind::stickies), sources);
        ctx.menuBar = 24;
    }

    void addNotes(int n)
    {
        for (int i = 0; i < n; ++i)
            board->add(QStringLiteral("sticky note number %1").arg(i),
                i % 3 ? std::optional<double>(clock + 3600 + i * 600) : std::nullopt);
    }
};

void BM_Parse40(benchmark::State& state)
{
    const QString text = QStringLiteral("把季度报告的第三部分改完然后发给产品经理和设计师一起看 明天下午3点30");
    for (auto _ : state)
        benchmark::DoNotOptimize(StickyBoard::parse(text, clock, StickyBoard::standardDetector()));
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_Parse40)->Unit(benchmark::kMicrosecond);

void BM_ParseSpaces16000(benchmark::State& state)
{
    const QString text = QStringLiteral("1") + QString(16000, u' ') + QStringLiteral("x");
    for (auto _ : state)
        benchmark::DoNotOptimize(StickyBoard::parse(text, clock, StickyBoard::standardDetector()));
}
BENCHMARK(BM_ParseSpaces16000)->Unit(benchmark::kMillisecond);

void BM_Tick10000(benchmark::State& state)
{
    Bench bench;
    bench.addNotes(10000);
    bench.board->tick();
    for (auto _ : state)
        bench.board->tick();
}
BENCHMARK(BM_Tick10000)->Unit(benchmark::kMicrosecond);

void BM_OpenItems10000(benchmark::State& state)
{
    Bench bench;
    bench.addNotes(10000);
    const QString id = bench.board->file().items.back().id;
    for (auto _ : state) {
        // A change in between, so the list is built anew each time.
        bench.board->edit(id, [](StickyItem&) {});
        benchmark::DoNotOptimize(bench.board->openItems().data());
    }
}
BENCHMARK(BM_OpenItems10000)->Unit(benchmark::kMillisecond);

void drawLoop(benchmark::State& state, SizeF size)
{
    Bench bench;
    bench.addNotes(7);
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    canvas.pointer = PointF { 60, 40 };
    canvas.hoverAmount = 1;
    // One painter over the image, as the island paints all its widgets in one pass; clearing the image
    // is the island's cost, not the widget's.
    QPainter painter(&image);
    QPainterSurface surface(painter, size.height);
    for (auto _ : state)
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
}

void BM_DrawMedium(benchmark::State& state)
{
    drawLoop(state, { 220, 96 });
}
BENCHMARK(BM_DrawMedium)->Unit(benchmark::kMicrosecond);

void BM_DrawLarge(benchmark::State& state)
{
    drawLoop(state, { 220, 220 });
}
BENCHMARK(BM_DrawLarge)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "Europe/Berlin", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
