#include "devtools/WidgetGallery.h"
#include "island/IslandFixture.h"
#include "island/WidgetFamilies.h"
#include "support/TempDir.h"
#include "widgets/WidgetRegistry.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

// The gallery sheet of every kind but the terminals, 18 rows drawn by the registry's widgets from
// whatever they hold: the command waits 8 s for their data by design, the drawing itself should not
// add a noticeable pause to the frame it runs in (target: 200 ms).

static void BM_GalleryOfEighteenRows(benchmark::State& state)
{
    IslandFixture f;
    std::unique_ptr<IslandController> c = f.island();
    for (auto _ : state) {
        QImage sheet = WidgetGallery::render(
            *c, {}, [](WidgetKind kind) -> IslandWidget& { return WidgetRegistry::widget(kind); });
        benchmark::DoNotOptimize(sheet);
    }
}
// The first render loads fonts, icons and the widgets' stores: enough rounds to see the steady cost.
BENCHMARK(BM_GalleryOfEighteenRows)->MinTime(3)->Unit(benchmark::kMillisecond);

// One row of each kind, to find the row that costs the most.
static void BM_GalleryRowOfKind(benchmark::State& state)
{
    IslandFixture f;
    std::unique_ptr<IslandController> c = f.island();
    const WidgetKind kind = WidgetKinds::allCases[std::size_t(state.range(0))];
    state.SetLabel(WidgetKinds::rawValue(kind).toStdString());
    for (auto _ : state) {
        QImage sheet = WidgetGallery::render(
            *c, { kind }, [](WidgetKind k) -> IslandWidget& { return WidgetRegistry::widget(k); });
        benchmark::DoNotOptimize(sheet);
    }
}
BENCHMARK(BM_GalleryRowOfKind)->DenseRange(0, int(WidgetKinds::allCases.size()) - 1)->Unit(benchmark::kMillisecond);

// What the sheet's pixels alone cost: a fresh 1264 × 7384 bitmap filled black. Most of the sheet's
// time is here, in the pages of a bitmap that large.
static void BM_GallerySheetBitmapAlone(benchmark::State& state)
{
    for (auto _ : state) {
        QImage sheet(1264, 7384, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::black);
        benchmark::DoNotOptimize(sheet);
    }
}
BENCHMARK(BM_GallerySheetBitmapAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widgets' stores read and write below the home folder: a private one keeps the user's apart.
    static testsupport::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    QApplication app(argc, argv);
    // The program's own widgets, not the plain stand-ins of a registry without factories.
    installWidgetFamilies();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
