/*
 * Times two drawings of playing music: the band's music module painted through QPainter, and the
 * dancing ear composited from layers. The first runs on Bench, a controller whose band reads one
 * fixed track from MusicSources. The second needs no controller: it drives a MusicEar with a media
 * clock moved by hand. In the module the time stands still, while in the ear it advances with
 * every pass, because there the movement is what costs.
 */
#include "BenchNotch.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "foundation/ReduceMotion.h"
#include "island/IslandLayout.h"
#include "island/Band.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/MusicEar.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "platform/layers/Compositor.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"
#include "support/QuietOwners.h"
#include "widgets/music/NowPlayingSource.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// The side is in pixels, so callers apply the scale themselves: the ear's art callback, asked for
// side 20 at scale 2, makes a 40 × 40 image.
QImage square(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A playing track with artwork, as the music module reads it.
class MusicSources final : public LoneBandSources {
public:
    // Made once. QImage shares its pixels between copies, so returning it from musicArtwork
    // doesn't add a 400 × 400 copy to the timed paint.
    QImage cover = square(400, QColor(180, 60, 90));
    std::optional<BandMusicLines> musicLines() override
    {
        NowPlaying info;
        info.title = QStringLiteral("A fairly long song title that gets cut");
        info.artist = QStringLiteral("Some Band");
        info.state = PlayState::playing;
        info.duration = 241;
        info.position = 73;
        // The same value as musicUptime returns, so no time has passed since the position was
        // reported and the track stands at 73 of 241 in every paint.
        info.positionAt = 1000;
        return BandMusicLines { MusicPlayerID::spotify, info.title, info.artist, PlayState::playing, false, info };
    }
    std::optional<QImage> musicArtwork(MusicPlayerID) override { return cover; }
    double musicUptime() override { return 1000; }
};

struct Bench {
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.json")).toStdString() };
    NotificationCenter center;
    Prefs prefs { defaults, center };
    InputLogPlace logPlace { dir.path().toStdString() };
    std::shared_ptr<IslandBand> band = std::make_shared<IslandBand>(std::make_shared<MusicSources>());
    std::unique_ptr<IslandController> island;
    double now = 1000;

    Bench()
    {
        qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
        // Band gets its defaults through this static call and not through env, so it is pointed at
        // the temporary ones before the controller is built.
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
        env.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        env.band = band;
        NotchScreen notch = benchLaptopNotch();
        testsupport::giveQuietOwners(env);
        island = std::make_unique<IslandController>(notch, nullptr, env);
    }
};

// One paint of the music module into its band image at scale 2 (twelve a second while music plays).
// At most 0.3 ms.
void BM_MusicModulePaint(benchmark::State& state)
{
    Bench b;
    IslandController& c = *b.island;
    // The module's 62 plus a margin of 4 above and below, 70 in all; the width is 196 + 8 = 204.
    // At scale 2 the image is 408 × 140 pixels. The canvas starts at x 4, and topY, counted
    // upwards, is 66, which leaves 4 above it.
    const double height = 62 + 8;
    QImage image(2 * (196 + 8), 2 * int(height), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WidgetCanvas canvas;
    canvas.originX = 4;
    canvas.topY = height - 4;
    for (auto _ : state) {
        // The image is reused, so without the clear the translucent edges of earlier paints would
        // build up. The clear is part of the measured time.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, height);
        b.band->drawBandMusic(c, surface, canvas, 196);
    }
}
BENCHMARK(BM_MusicModulePaint)->Unit(benchmark::kMicrosecond);

// One composited frame of the dancing ear at scale 2: the four bars move, so the ear is drawn afresh.
void BM_DancingEarFrame(benchmark::State& state)
{
    // Keeps a reduced-motion setting of the machine from stopping the bars. The override is
    // global, so it is lifted again after the loop.
    ReduceMotion::setForced(false);
    auto clock = std::make_shared<layers::ManualMediaClock>(10);
    // Opened before the ear is made, so that the animations the ear starts run on the manual
    // clock.
    layers::ScopedMediaClock scope(clock);
    MusicEar::Art art;
    art.image = [](MusicPlayerID, double side, double scale) -> std::optional<QImage> {
        return square(int(side * scale), QColor(40, 160, 220));
    };
    MusicEar ear({}, art);
    ear.update(MusicPlayerID::spotify, true, QColor(40, 160, 220), 2);
    ear.setShown(true);
    clock->advance(1);
    auto host = layers::Layer::create();
    // The host is 80 × 40 with the ear's root at its middle, (40, 20). At scale 2 that fills the
    // 160 × 80 target, whose own pixel ratio stays 1 because renderTo is given the scale.
    host->setBounds({ 0, 0, 80, 40 });
    ear.root()->setPosition({ 40, 20 });
    host->addSublayer(ear.root());
    QImage target(160, 80, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(1);
    for (auto _ : state) {
        // Moves the bars on by a thirtieth of a second before each frame; with a still clock the
        // passes would all show the same moment.
        clock->advance(1.0 / 30);
        target.fill(Qt::transparent);
        layers::Compositor::renderTo(target, *host, { 0, 0, 80, 40 }, 2, clock->now());
    }
    ReduceMotion::setForced(std::nullopt);
}
BENCHMARK(BM_DancingEarFrame)->Unit(benchmark::kMicrosecond);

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
