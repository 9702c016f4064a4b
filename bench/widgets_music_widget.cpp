#include "foundation/WidgetCanvas.h"
#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"
#include "widgets/music/MusicWidget.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A centre over fakes with one player playing a track with artwork and a known length.
struct Scene {
    explicit Scene(MusicPlayerID player)
    {
        running->launch(MusicCenter::player(player).bundleIDs.first(), 42);
        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = running;
        services.installedApps = std::make_shared<FakeInstalledApps>();
        services.icons = std::make_shared<FakeAppIcons>();
        services.readers = std::make_shared<MusicReaders>();
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.uptime = [this] { return clock; };
        center = std::make_unique<MusicCenter>(services);
        center->tick();
        NowPlaying r;
        r.player = player;
        r.title = QStringLiteral("A song with a longer title than fits");
        r.artist = QStringLiteral("Some artist");
        r.state = PlayState::playing;
        r.source = QStringLiteral("notification");
        r.key = r.title;
        r.updated = clock;
        r.duration = 240;
        r.position = 60;
        r.positionAt = clock;
        center->setRecord(r);
        QImage art(300, 300, QImage::Format_ARGB32_Premultiplied);
        art.fill(QColor(200, 80, 40));
        center->setArtwork(player, { r.key, art });

        MusicWidget::Sources sources;
        sources.center = [this]() -> MusicCenter& { return *center; };
        sources.skin = [] { return QStringLiteral("classic"); };
        sources.skinRevision = [] { return std::int64_t(0); };
        sources.reduceMotion = [] { return false; };
        widget = std::make_unique<MusicWidget>(WidgetRegistry::fields(WidgetKind::music), sources);
    }

    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter notifications;
    std::shared_ptr<FakeRunningApps> running = std::make_shared<FakeRunningApps>();
    double clock = 1000;
    std::unique_ptr<MusicCenter> center;
    std::unique_ptr<MusicWidget> widget;
};

// One draw at scale 2 into an image of the widget's size, the clock moving a frame each time.
void drawAtScale2(benchmark::State& state, MusicPlayerID player, Placement placement, SizeF size)
{
    Scene scene(player);
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetContext ctx;
    ctx.menuBar = size.height;
    const WidgetCanvas canvas { 0, size.height, 1, 1, 1, 1, std::nullopt, 0 };
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::transparent);
        scene.clock += 1.0 / 60;
        state.ResumeTiming();
        QPainter painter(&image);
        QPainterSurface surface(painter, size.height);
        scene.widget->draw(surface, canvas, placement, size, ctx);
    }
}

}

// Each at most 1 ms.
static void BM_ClassicDraw(benchmark::State& state)
{
    drawAtScale2(state, MusicPlayerID::spotify, Placement::body, { 200, 96 });
}
BENCHMARK(BM_ClassicDraw)->Unit(benchmark::kMicrosecond);

static void BM_PosterDraw(benchmark::State& state)
{
    drawAtScale2(state, MusicPlayerID::netease, Placement::body, { 200, 200 });
}
BENCHMARK(BM_PosterDraw)->Unit(benchmark::kMicrosecond);

static void BM_EarDraw(benchmark::State& state)
{
    drawAtScale2(state, MusicPlayerID::spotify, Placement::rightEar, { 160, 38 });
}
BENCHMARK(BM_EarDraw)->Unit(benchmark::kMicrosecond);

// Asked several times a frame: at most 2 µs.
static void BM_Lines(benchmark::State& state)
{
    Scene scene(MusicPlayerID::spotify);
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicWidget::lines(*scene.center));
}
BENCHMARK(BM_Lines)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
