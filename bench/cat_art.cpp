#include "cat/CatArt.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

void glyphs(QPainter& p, const QString& text)
{
    p.fillPath(CatArt::textPath(text, { 104, 30 }, 18, FontWeight::heavy), Qt::white);
}

// Every image a rig makes at one size: the cat's parts in their poses and the props.
std::vector<Draw> rigParts()
{
    return {
        [](QPainter& p) { CatArt::spikes(p); },
        [](QPainter& p) { CatArt::ears(p, true); },
        [](QPainter& p) { CatArt::ears(p, false); },
        [](QPainter& p) { CatArt::head(p); },
        [](QPainter& p) { CatArt::spec(p); },
        [](QPainter& p) { CatArt::sclera(p, false); },
        [](QPainter& p) { CatArt::sclera(p, true); },
        [](QPainter& p) { CatArt::pupils(p, false); },
        [](QPainter& p) { CatArt::pupils(p, true); },
        [](QPainter& p) { CatArt::screenGlow(p); },
        [](QPainter& p) { CatArt::paw(p, CatArt::pawRest[0]); },
        [](QPainter& p) { CatArt::paw(p, CatArt::pawRest[1]); },
        [](QPainter& p) { CatArt::laptopBase(p); },
        [](QPainter& p) { CatArt::laptopLid(p); },
        [](QPainter& p) { CatArt::fish(p, { 102, 40 }, 30, 0x4FA3E0, false); },
        [](QPainter& p) { CatArt::fish(p, { 102, 40 }, 30, 0xE0A050, true); },
        [](QPainter& p) { CatArt::bubble(p, { 118, 40 }); },
        [](QPainter& p) { CatArt::tomato(p, { 118, 50 }, 10); },
        [](QPainter& p) { CatArt::drop(p, { 92, 19 }); },
        [](QPainter& p) { glyphs(p, QStringLiteral("z")); },
        [](QPainter& p) { glyphs(p, QStringLiteral("?")); },
        [](QPainter& p) { glyphs(p, QStringLiteral("!")); },
        [](QPainter& p) { glyphs(p, QStringLiteral("♪")); },
        [](QPainter& p) { glyphs(p, QStringLiteral("♫")); },
    };
}

void BM_RigImages(benchmark::State& state)
{
    auto parts = rigParts();
    for (auto _ : state) {
        for (const Draw& draw : parts)
            benchmark::DoNotOptimize(CatArt::image(120, 2, draw));
    }
    state.counters["images"] = static_cast<double>(parts.size());
}
BENCHMARK(BM_RigImages)->Unit(benchmark::kMillisecond);

void BM_OneSmallPart(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CatArt::image(24, 2, [](QPainter& p) { CatArt::head(p); }));
}
BENCHMARK(BM_OneSmallPart)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
