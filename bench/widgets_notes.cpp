#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/notes/NotesStore.h"
#include "widgets/notes/NotesWidget.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

// The notes widget's body in every look with a note of 2,000 characters, drawn at scale 2 through the
// painter: each draw must stay under 0.5 ms. The ears ask for the first line of the note every frame:
// with a 100 KB note whose first line is short, under 20 µs.

namespace {

struct Bench {
    QTemporaryDir dir;
    QString skin = QStringLiteral("classic");
    std::unique_ptr<NotesStore> store;
    std::unique_ptr<NotesWidget> widget;
    WidgetContext ctx;

    explicit Bench(const QString& text)
    {
        ::setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        NotesStore::Environment env;
        env.now = [] { return 1773136800.0; };
        env.later = [](double, std::function<void()>) {};
        env.cancel = [] {};
        env.save = [](const NotesFile&) {};
        env.post = [] {};
        store = std::make_unique<NotesStore>(env);
        store->setText(text, store->currentNote().id, NotesStore::SaveNow::yes);
        NotesWidget::Sources sources;
        sources.store = [this]() -> NotesStore& { return *store; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [] { return std::int64_t(0); };
        widget = std::make_unique<NotesWidget>(WidgetRegistry::fields(WidgetKind::notes), sources);
        ctx.menuBar = 24;
    }
};

QString longNote()
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral("Remember to write the release notes and ask about the budget. ");
    return text.left(2000);
}

void drawLoop(benchmark::State& state, const QString& skin)
{
    Bench bench(longNote());
    bench.skin = skin;
    const SizeF size { 200, 120 };
    QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = size.height;
    // The first draw loads fonts and rasterises symbols once for the whole program; it is not a frame.
    {
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    }
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        bench.widget->draw(surface, canvas, Placement::body, size, bench.ctx);
    }
}

void BM_Classic(benchmark::State& s)
{
    drawLoop(s, "classic");
}
void BM_Sticky(benchmark::State& s)
{
    drawLoop(s, "sticky");
}
void BM_Ruled(benchmark::State& s)
{
    drawLoop(s, "ruled");
}
void BM_Chalk(benchmark::State& s)
{
    drawLoop(s, "chalk");
}
BENCHMARK(BM_Classic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sticky)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ruled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chalk)->Unit(benchmark::kMicrosecond);

void BM_FirstLineOf100KB(benchmark::State& state)
{
    Bench bench(QStringLiteral("\n\n  Shopping list  \n") + QString(100 * 1024, u'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.widget->firstLine());
}
BENCHMARK(BM_FirstLineOf100KB);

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
