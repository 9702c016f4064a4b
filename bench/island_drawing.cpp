#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Palette.h"
#include "foundation/Prefs.h"
#include "foundation/WidgetCanvas.h"
#include "island/IslandLayout.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "support/QuietOwners.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Widget content of about the weight of the real widgets: a header, three lines of text and a bar.
class BenchSources final : public IslandDrawingSources {
public:
    void drawEditingWidget(
        IslandController&, Surface& surface, WidgetKind, const WidgetCanvas& canvas, SizeF size, Placement) override
    {
        double top = canvas.header(surface, QStringLiteral("cpu"), QStringLiteral("Usage"), DS::running(), size,
            QStringLiteral("42%"));
        for (int i = 0; i < 3; ++i)
            canvas.text(surface, QStringLiteral("Line of text %1").arg(i), DS::body(), DS::ink1(), 14,
                top + 10 + i * 16, size.width - 28, 1);
        canvas.fill(surface, { 14, size.height - 16, size.width - 28, 6 }, DS::track(), 3);
        canvas.fill(surface, { 14, size.height - 16, (size.width - 28) * 0.42, 6 }, DS::running(), 3);
    }
};

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandDrawing> drawing = std::make_shared<IslandDrawing>(std::make_shared<BenchSources>());
    std::unique_ptr<IslandController> island;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.drawing = drawing;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
        island->cat().setCatOn(*island, false);
        island->band().setPreviousSatellites(*island,
            { { IslandActivityKind::music, QString() }, { IslandActivityKind::agent, QStringLiteral("Claude 3m") } });
    }

    // Eight body widgets in two rows of four, 180 × 120 each, in an open island of 820 × 300.
    void open()
    {
        island->open().snapTo(1);
        island->motion().jumpShape(*island, { (1512 - 820) / 2.0, 0, 820, 300 });
        testsupport::resultEdit(*island)->width = 820;
        const WidgetKind kinds[] = { WidgetKind::usage, WidgetKind::battery, WidgetKind::notes, WidgetKind::pomodoro,
            WidgetKind::music, WidgetKind::weather, WidgetKind::clock, WidgetKind::system };
        for (int i = 0; i < 8; ++i) {
            RectF frame { -400 + (i % 4) * 200.0, 50 + (i / 4) * 125.0, 180, 120 };
            WidgetKind kind = kinds[i];
            testsupport::modelEdit(*island)->body.push_back(kind);
            testsupport::resultEdit(*island)->frames[kind] = { frame.x + 410, frame.y, frame.width, frame.height };
            testsupport::resultEdit(*island)->placements[kind] = Placement::body;
            DampedRect anim;
            anim.x.value = frame.x;
            anim.y.value = frame.y;
            anim.w.value = frame.width;
            anim.h.value = frame.height;
            (*testsupport::framesEdit(*island))[kind] = anim;
        }
    }

    void frames(benchmark::State& state, const RectF& dirty)
    {
        QImage image(1512 * 2, 918 * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        const IslandController::PaintArea area(*island, dirty);
        for (auto _ : state) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(QRectF(dirty.x, 918 - dirty.maxY(), dirty.width, dirty.height));
            QPainterSurface surface(painter, 918);
            drawing->draw(*island, surface);
        }
    }
};

} // namespace

// The closed island beside the notch with its percent, name and light: the frame of most of the day.
static void BM_ClosedIslandFrame(benchmark::State& state)
{
    Bench bench;
    RectF island = bench.island->geometry().currentIsland(*bench.island);
    bench.frames(state, { island.x - 20, island.y - 20, island.width + 40, island.height + 40 });
}
BENCHMARK(BM_ClosedIslandFrame)->Unit(benchmark::kMicrosecond);

// The open island with eight widgets, the whole island repainted at 2×.
static void BM_OpenIslandFrame(benchmark::State& state)
{
    Bench bench;
    bench.open();
    RectF island = bench.island->geometry().currentIsland(*bench.island);
    bench.frames(state, { island.x - 20, island.y - 20, island.width + 40, island.height + 40 });
}
BENCHMARK(BM_OpenIslandFrame)->Unit(benchmark::kMicrosecond);

// The drops' layout runs in drawing, hit testing and the repaint key.
static void BM_ActivityDrops(benchmark::State& state)
{
    Bench bench;
    bench.island->band().restSplit(*bench.island, 1);
    RectF island = bench.island->geometry().currentIsland(*bench.island);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.drawing->activityDrops(*bench.island, island));
}
BENCHMARK(BM_ActivityDrops)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
