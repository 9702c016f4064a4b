#include "cat/CatWidget.h"
#include "cat/CatWidgetCenter.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/layers/MediaClock.h"
#include "widgets/WidgetContext.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

WidgetFields catFields()
{
    WidgetFields f;
    f.kind = WidgetKind::cat;
    f.symbol = QStringLiteral("pawprint.circle.fill");
    f.defaultSize = WidgetSize::small;
    f.sizes = { WidgetSize::small, WidgetSize::medium, WidgetSize::large };
    return f;
}

// The large card at scale 2, with two states in the last half hour (so the bar and its labels draw), two
// explanation lines and the still already cached: one frame of the widget.
void BM_LargeCardWithCachedStill(benchmark::State& state)
{
    double wall = 1'700'000'000;
    CatWidgetCenter::Environment env = CatWidgetCenter::Environment::standard();
    env.center = nullptr;
    env.load = {};
    env.save = {};
    env.wallNow = [&wall] { return wall; };
    CatWidgetCenter centre(env);
    centre.update(CatState::fishing, {}, false);
    wall += 600;
    centre.update(CatState::working,
        { QStringLiteral("Claude Code"), QStringLiteral("tarnlight"), QStringLiteral("kitty") }, false);
    wall += 300;
    CatWidget widget(catFields(), { &centre, [&wall] { return wall; } });
    WidgetContext ctx;

    QImage image(360, 360, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.topY = 180;
    // One painter for the run, as the island paints all its widgets with one.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterSurface surface(painter, 180);
    for (auto _ : state)
        widget.draw(surface, canvas, Placement::body, { 180, 180 }, ctx);
    state.counters["stills"] = double(centre.stillCount());
}
BENCHMARK(BM_LargeCardWithCachedStill)->Unit(benchmark::kMicrosecond);

// A still already made: one lookup.
void BM_CachedStill(benchmark::State& state)
{
    CatWidgetCenter::Environment env = CatWidgetCenter::Environment::standard();
    env.center = nullptr;
    env.load = {};
    env.save = {};
    CatWidgetCenter centre(env);
    centre.update(CatState::busy, {}, false);
    centre.still(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(centre.still(100));
}
BENCHMARK(BM_CachedStill)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
