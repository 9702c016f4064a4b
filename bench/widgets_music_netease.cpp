#include "platform/FakeAppIcons.h"
#include "platform/FakeAudioOutput.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "widgets/FakeMusicReaders.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/NeteaseMusicReader.h"
#include "widgets/music/NowPlayingHelper.h"
#include "widgets/music/SystemNowPlaying.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace {

class IdleHelper final : public NowPlayingHelper {
public:
    Launch launch(Report) override { return Launch::failed; }
    bool running() const override { return true; }
};

// NetEase running as this process, its storage in a temporary home with one history row, its sound
// answered from the output's cache.
struct NeteaseWorld {
    testsupport::TempDir home;
    testsupport::EnvGuard homeGuard { "HOME", home.path() };
    testsupport::EnvGuard dataGuard { "XDG_DATA_HOME", home.file("data") };
    UserDefaults defaults { home.file("defaults.json") };
    NotificationCenter notifications;
    FakeMusicReaders readers;
    std::unique_ptr<MusicCenter> center;
    std::unique_ptr<NeteaseMusicReader> reader;
    std::string folder;
    sqlite3* db = nullptr;

    NeteaseWorld()
    {
        folder = home.file("data/com.netease.163music/Documents/storage");
        std::filesystem::create_directories(folder);
        sqlite3_open((folder + "/sqlite_storage.sqlite3").c_str(), &db);
        sqlite3_exec(db,
            "PRAGMA journal_mode=WAL; CREATE TABLE historyTracks(id TEXT, playtime INTEGER, jsonStr TEXT);"
            "INSERT INTO historyTracks VALUES('1', 1, "
            "'{\"name\":\"Song\",\"id\":1,\"artists\":[{\"name\":\"A\"}],\"album\":{\"name\":\"B\",\"picUrl\":"
            "\"http://p1.music.126.net/a.jpg\"},\"duration\":200000,\"playtime\":9999999999999}')",
            nullptr, nullptr, nullptr);

        auto running = std::make_shared<FakeRunningApps>();
        running->launch(QStringLiteral("com.netease.163music"), ::getpid());
        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = running;
        services.installedApps = std::make_shared<FakeInstalledApps>();
        services.icons = std::make_shared<FakeAppIcons>();
        services.readers = std::make_shared<FakeMusicReaders>();
        services.defaults = &defaults;
        services.notifications = &notifications;
        center = std::make_unique<MusicCenter>(services);

        SystemNowPlaying::Services parts;
        parts.helper = std::make_shared<IdleHelper>();
        parts.snapshotFile = home.file("now-playing.json");
        auto audio = std::make_shared<FakeAudioOutput>();
        audio->sounding = { ::getpid() };
        NeteaseMusicReader::Services netease;
        netease.nowPlaying = std::make_shared<SystemNowPlaying>(parts);
        netease.nowPlaying->apply(QVariantMap { { "bundle", "com.tencent.QQMusicMac" }, { "title", "Other" } });
        netease.audio = audio;
        reader = std::make_unique<NeteaseMusicReader>(netease, readers);
        reader->readNetease(*center);
    }
    ~NeteaseWorld() { sqlite3_close(db); }
};

}

// Every tick while NetEase runs: four lstat calls, the cached sound answer, the helper snapshot; at
// most 0.5 ms.
static void BM_TickUnchangedStamp(benchmark::State& state)
{
    NeteaseWorld world;
    if (!world.center->now().contains(MusicPlayerID::netease)) {
        state.SkipWithError("the history was not read");
        return;
    }
    for (auto _ : state)
        world.reader->readNetease(*world.center);
}
BENCHMARK(BM_TickUnchangedStamp)->Unit(benchmark::kMicrosecond);

// A tick after the storage changed opens the uncontended database once: at most 2 ms.
static void BM_TickChangedStamp(benchmark::State& state)
{
    NeteaseWorld world;
    for (auto _ : state) {
        world.center->readerState().neteaseStamp = -1;
        world.reader->readNetease(*world.center);
    }
}
BENCHMARK(BM_TickChangedStamp)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
