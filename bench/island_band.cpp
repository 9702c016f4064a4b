#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "support/NoSessionArea.h"
#include "support/QuietOwners.h"
#include "widgets/WidgetRegistry.h"
#include "support/WidgetAreaEdits.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// The registry's widgets, no music.
class BenchSources final : public LoneBandSources {
public:
    IslandWidget* widget(WidgetKind kind) override { return &WidgetRegistry::widget(kind); }
};

// A session area whose share of the repaint key holds a jump button's hover for each of `rows` rows, as
// the session area's own share would with every row hovered once.
class HoveredRows final : public testsupport::NoSessionArea {
public:
    int rows = 0;
    PaintKey detailAndJumpPaintKey(double) const override
    {
        PaintKey key;
        key.values.assign(std::size_t(6 + rows), 0.0);
        return key;
    }
};

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandGeometry> geometry
        = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(std::make_shared<BenchSources>());
    std::shared_ptr<HoveredRows> sessions = std::make_shared<HoveredRows>();
    std::unique_ptr<IslandController> island;
    double now = 1000;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        Band::useDefaults(&defaults);
        IslandController::Environment env;
        env.defaults = &defaults;
        env.center = &center;
        env.prefs = &prefs;
        env.environment = [](const char*) { return std::optional<std::string>(); };
        env.pointer = std::make_shared<FakePointerSource>();
        env.inputLogPlace = &logPlace;
        env.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        env.uptime = [this] { return now; };
        // A fixed wall clock.
        env.wallClock = [] { return qint64(1'800'000'000'000); };
        env.geometry = geometry;
        env.sessions = sessions;
        env.band = band;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
    }
};

// One frame of the band while it widens: the swell step, the widened island, the module offsets and
// the five default modules' fades.
void BM_BandFrame(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    RectF closed = b.geometry->collapsedRect(c);
    b.band->stepBand(c, true, b.now);
    b.now += 0.3;
    b.band->stepBand(c, true, b.now);
    for (auto _ : state) {
        b.now += 1.0 / 120;
        if (b.now > 1001)
            b.now = 1000.3;
        b.band->stepBand(c, true, b.now);
        benchmark::DoNotOptimize(b.band->banded(c, closed));
        PointF origin = IslandBand::bandRowOrigin(c);
        benchmark::DoNotOptimize(b.band->bandLefts(c, origin.x));
        for (int i = 0; i < 5; ++i)
            benchmark::DoNotOptimize(b.band->bandModuleAlpha(c, i));
    }
}
BENCHMARK(BM_BandFrame)->Unit(benchmark::kMicrosecond);

// The repaint key of an open island with 30 session rows and every widget but the terminals placed.
void BM_PaintKey(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    c.open().snapTo(1);
    for (std::uint32_t id = 1; id <= 30; ++id) {
        Piece piece;
        piece.id = id;
        piece.title = QStringLiteral("~/src/project-%1 — claude").arg(id);
        piece.replyText = QStringLiteral("Edited three files and ran the tests");
        piece.state = id % 3 ? SessionState::running : SessionState::waiting;
        piece.pill = piece.state;
        piece.elapsed = 12.5 * id;
        piece.step = QStringLiteral("Bash: cmake --build build");
        piece.project = QStringLiteral("project-%1").arg(id);
        testsupport::contextEdit(c)->terminals.pieces.push_back(piece);
        b.sessions->lookNow.rowHover[id] = 0;
    }
    b.sessions->rows = 30;
    for (WidgetKind kind : WidgetKinds::allCases) {
        testsupport::resultEdit(c)->placements[kind] = Placement::body;
        (*testsupport::framesEdit(c))[kind] = {};
    }
    for (auto _ : state) {
        b.now += 1.0 / 60;
        benchmark::DoNotOptimize(b.band->paintKey(c));
    }
}
BENCHMARK(BM_PaintKey)->Unit(benchmark::kMicrosecond);

// The five fixed modules rendered again into their images at scale 2 (a changed content hash each time).
void BM_BandImagesRebuild(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    b.band->restSwell(c, 1);
    QImage target(1600, 300, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainter painter(&target);
    QPainterSurface surface(painter, 918);
    const std::vector<BandItem> items = Band::items();
    int before = b.band->rebuilds();
    for (auto _ : state) {
        // The same modules stored again: a new band revision, so the images are built anew.
        state.PauseTiming();
        Band::setItems(items);
        state.ResumeTiming();
        b.band->drawBand(c, surface);
    }
    state.counters["rebuilds"] = b.band->rebuilds() - before;
}
BENCHMARK(BM_BandImagesRebuild)->Unit(benchmark::kMillisecond);

// A band frame from the cached images at scale 2.
void BM_BandFrameFromCache(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    b.band->restSwell(c, 1);
    QImage target(1600, 300, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QPainter painter(&target);
    QPainterSurface surface(painter, 918);
    b.band->drawBand(c, surface);
    int before = b.band->rebuilds();
    for (auto _ : state)
        b.band->drawBand(c, surface);
    state.counters["rebuilds"] = b.band->rebuilds() - before;
}
BENCHMARK(BM_BandFrameFromCache)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Band::useDefaults(nullptr);
    return 0;
}
