#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicReaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

// `current` is read several times per drawn frame: a cached answer must cost well under 1 µs. The
// one-second tick reads the process table once for every player and browser: with 400 processes and
// nothing changed it must stay under 1 ms.

namespace {

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    NotificationCenter notifications;
    double clock = 1000;
    std::unique_ptr<MusicCenter> center;

    explicit Bench(std::shared_ptr<const RunningApps> running)
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")).toStdString());
        MusicCenter::Services services;
        services.mpris = std::make_shared<FakeMprisPlayers>();
        services.runningApps = std::move(running);
        services.installedApps = std::make_shared<FakeInstalledApps>();
        services.icons = std::make_shared<FakeAppIcons>();
        services.readers = std::make_shared<MusicReaders>();
        services.defaults = defaults.get();
        services.notifications = &notifications;
        services.uptime = [this] { return clock; };
        services.launch = [](const QString&, const QStringList&) {};
        center = std::make_unique<MusicCenter>(services);
    }
};

// A process table like /proc with `count` processes of ordinary programs, one of them Spotify.
void fillProcTable(const QString& root, int count)
{
    const char* programs[] = { "bash", "systemd", "kworker", "pipewire", "gnome-shell", "code", "python3", "sshd" };
    for (int pid = 1; pid <= count; ++pid) {
        const QString folder = root + u'/' + QString::number(pid);
        QDir().mkpath(folder);
        const QString name = pid == count / 2 ? QStringLiteral("spotify") : QString::fromLatin1(programs[pid % 8]);
        QFile::link(QStringLiteral("/usr/bin/") + name, folder + QStringLiteral("/exe"));
        QFile comm(folder + QStringLiteral("/comm"));
        comm.open(QIODevice::WriteOnly);
        comm.write(name.toUtf8() + '\n');
        QFile stat(folder + QStringLiteral("/stat"));
        stat.open(QIODevice::WriteOnly);
        stat.write(QByteArray::number(pid) + " (" + name.toUtf8() + ") S 1 1 1 0 -1");
    }
}

}

static void BM_CurrentCacheHit(benchmark::State& state)
{
    auto running = std::make_shared<FakeRunningApps>();
    running->launch(QStringLiteral("com.spotify.client"), 10);
    Bench bench(running);
    bench.center->tick();
    NowPlaying record;
    record.player = MusicPlayerID::spotify;
    record.title = QStringLiteral("Teardrop");
    record.state = PlayState::playing;
    bench.center->setRecord(record);
    bench.center->current();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.center->current());
}
BENCHMARK(BM_CurrentCacheHit);

static void BM_TickNothingChanged400Processes(benchmark::State& state)
{
    QTemporaryDir proc;
    fillProcTable(proc.path(), 400);
    Bench bench(std::make_shared<ProcRunningApps>(proc.path()));
    bench.center->tick();
    for (auto _ : state) {
        bench.clock += 1;
        bench.center->tick();
    }
}
BENCHMARK(BM_TickNothingChanged400Processes)->Unit(benchmark::kMicrosecond);

// The same on this machine's own process table, for comparison.
static void BM_TickNothingChangedRealProc(benchmark::State& state)
{
    Bench bench(std::make_shared<ProcRunningApps>());
    bench.center->tick();
    for (auto _ : state) {
        bench.clock += 1;
        bench.center->tick();
    }
    state.counters["processes"] = static_cast<double>(QDir(QStringLiteral("/proc")).entryList(QDir::Dirs).size());
}
BENCHMARK(BM_TickNothingChangedRealProc)->Unit(benchmark::kMicrosecond);

// The centre schedules timers on launches; they need an application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
