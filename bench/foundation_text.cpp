#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

// The island asks for the same widths, line heights and symbols every frame at up to 60 fps: after the
// first frame each call must be a cache lookup.

static std::vector<QString> frameTexts()
{
    std::vector<QString> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(QStringLiteral("Session %1 · Editing src/app/File%2.cpp").arg(i % 50).arg(i));
    return texts;
}

static void BM_CachedMeasureText(benchmark::State& state)
{
    auto texts = frameTexts();
    for (const auto& t : texts)
        measureText(t, DS::body());
    for (auto _ : state)
        for (const auto& t : texts)
            benchmark::DoNotOptimize(measureText(t, DS::body()));
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_CachedMeasureText);

static void BM_CachedLineBox(benchmark::State& state)
{
    const QFont* fonts[] = { &DS::caption(), &DS::micro(), &DS::body(), &DS::bodyStrong(), &DS::title() };
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(lineBox(*fonts[i % 5]));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CachedLineBox);

static void BM_CachedSymbolImage(benchmark::State& state)
{
    const QString names[] = { "terminal", "bolt.fill", "checkmark.circle.fill", "music.note", "timer" };
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(
                SymbolCache::image(names[i % 5], 12 + (i % 4) * 0.5, FontWeight::semibold, DS::running()));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CachedSymbolImage);

// A line of an approval card cut to its width, as each frame of the card's entrance asks, for a Write
// of megabytes of combining accents: the cut costs what the line shows, not what the text holds.
static void BM_TruncateMegabyteLine(benchmark::State& state)
{
    const QString line = (QStringLiteral("a") + QString(200, QChar(0x0301))).repeated(int(state.range(0)));
    const QFont& font = DS::body();
    for (auto _ : state) {
        TextCaches::clear(); // each frame of the entrance draws the card at another emphasis
        benchmark::DoNotOptimize(truncateEllipsis(line, 300, font));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(line.size()) * 2);
}
BENCHMARK(BM_TruncateMegabyteLine)->Arg(40)->Arg(40000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
