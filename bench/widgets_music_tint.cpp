#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicDownloads.h"
#include "widgets/music/MusicReaders.h"
#include "widgets/music/MusicTint.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

struct Centre {
    Centre()
    {
        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = std::make_shared<FakeRunningApps>();
        services.installedApps = std::make_shared<FakeInstalledApps>();
        services.icons = std::make_shared<FakeAppIcons>();
        services.readers = std::make_shared<MusicReaders>();
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.uptime = [] { return 1000.0; };
        center = std::make_unique<MusicCenter>(services);
    }
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter notifications;
    std::unique_ptr<MusicCenter> center;
};

// A cover as the downloads keep it: decoded and scaled on reading to 400 pixels a side.
QImage cover(int seed)
{
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 400);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 200, 180));
    gradient.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 120, 60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

}

// Asked every frame: at most 0.1 µs.
static void BM_TintUnchangedKey(benchmark::State& state)
{
    Centre c;
    c.center->setArtwork(MusicPlayerID::spotify, { QStringLiteral("k"), cover(1) });
    MusicTint::color(*c.center, MusicPlayerID::spotify);
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicTint::color(*c.center, MusicPlayerID::spotify));
}
BENCHMARK(BM_TintUnchangedKey)->Unit(benchmark::kNanosecond);

// A new track's cover: at most 1 ms on the main thread.
static void BM_TintKeyChange(benchmark::State& state)
{
    Centre c;
    const QImage a = cover(1), b = cover(2);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++i;
        c.center->setArtwork(MusicPlayerID::spotify, { QString::number(i), i % 2 ? a : b });
        state.ResumeTiming();
        benchmark::DoNotOptimize(MusicTint::color(*c.center, MusicPlayerID::spotify));
    }
}
BENCHMARK(BM_TintKeyChange)->Unit(benchmark::kMicrosecond);

// A 200-line lyric: at most 1 ms.
static void BM_ParseLRC200(benchmark::State& state)
{
    QString text = QStringLiteral("[ti:Song]\n[ar:Artist]\n[offset:+120]\n");
    for (int i = 0; i < 200; ++i) {
        text += QStringLiteral("[%1:%2.%3]这一行歌词有几个字 and some words %4\n")
                    .arg(i / 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i * 7 % 100, 2, 10, QLatin1Char('0'))
                    .arg(i);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NeteaseReader::parseLRC(text));
}
BENCHMARK(BM_ParseLRC200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
