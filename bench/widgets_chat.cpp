#include "platform/RunningApps.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/chat/WebAppFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

// The chat watcher's poll: its main-thread part (the install table walked, "not installed" published,
// a batch handed off) within 1 ms, and its worker part (process lookups of the five apps over a process
// table of 500 entries, and the badge reads) within 10 ms.

namespace {

// A process table laid out like /proc: 500 numbered folders with exe, comm and stat, three of them
// chat apps.
struct ProcFixture {
    QTemporaryDir dir;

    ProcFixture()
    {
        for (int pid = 1000; pid < 1500; ++pid) {
            const QString comm = pid == 1200 ? QStringLiteral("telegram-desktop")
                : pid == 1300                ? QStringLiteral("whatsapp")
                : pid == 1400                ? QStringLiteral("wechat")
                                             : QStringLiteral("proc-%1").arg(pid);
            const QString folder = dir.filePath(QString::number(pid));
            QDir().mkpath(folder);
            QFile::link(QStringLiteral("/usr/bin/") + comm, folder + QStringLiteral("/exe"));
            QFile c(folder + QStringLiteral("/comm"));
            c.open(QIODevice::WriteOnly);
            c.write(comm.toUtf8() + "\n");
            QFile s(folder + QStringLiteral("/stat"));
            s.open(QIODevice::WriteOnly);
            s.write(QStringLiteral("%1 (%2) S 1 1 1 0 -1").arg(pid).arg(comm).toUtf8());
        }
    }
};

struct Bench {
    ProcFixture proc;
    std::unique_ptr<ProcRunningApps> running;
    std::function<void()> work;
    std::function<void()> done;
    std::unique_ptr<WeChatWatcher> watcher;

    Bench()
    {
        running = std::make_unique<ProcRunningApps>(proc.dir.path(), [](const QString& id) {
            if (id == QLatin1String("com.tencent.xinWeChat"))
                return QStringList { QStringLiteral("wechat") };
            if (id == QLatin1String("net.whatsapp.WhatsApp"))
                return QStringList { QStringLiteral("whatsapp") };
            if (id.contains(QLatin1String("elegram")))
                return QStringList { QStringLiteral("telegram-desktop") };
            return QStringList();
        });
        WeChatWatcher::Sources s;
        s.nativeEntry = [](const QString& id) { return QStringLiteral("/apps/") + id + QStringLiteral(".desktop"); };
        s.processes = [this](const QString& id, bool) { return running->processIDs(id); };
        s.runningAmong = [this](const QStringList& ids) { return running->runningAmong(ids); };
        s.readBadge = [](qint64, const QString&) -> std::optional<QString> { return QStringLiteral("3"); };
        s.findWeb = [](const QStringList&) -> std::optional<WebHit> { return std::nullopt; };
        s.icon = [](const QString&) { return QImage(); };
        s.uptime = [] { return 0.0; };
        // Held, so the two parts are timed apart.
        s.background = [this](std::function<void()> w, std::function<void()> d) {
            work = std::move(w);
            done = std::move(d);
        };
        s.open = [](const QString&) {};
        watcher = std::make_unique<WeChatWatcher>(s);
        watcher->checkInstall();
        if (work) {
            work();
            done();
            work = nullptr;
        }
    }
};

void BM_PollMainThread(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        bench.watcher->poll();
        state.PauseTiming();
        if (bench.work) {
            bench.work();
            bench.work = nullptr;
        }
        state.ResumeTiming();
        if (bench.done) {
            bench.done();
            bench.done = nullptr;
        }
    }
}
BENCHMARK(BM_PollMainThread)->Unit(benchmark::kMicrosecond);

void BM_PollWorker500(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.watcher->poll();
        state.ResumeTiming();
        if (bench.work) {
            bench.work();
            bench.work = nullptr;
        }
        state.PauseTiming();
        if (bench.done) {
            bench.done();
            bench.done = nullptr;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PollWorker500)->Unit(benchmark::kMillisecond);

// The web-app scan over application folders of 200 entries, ten of them browser shortcuts, as the
// watcher runs it every half minute while an app is missing; `settled` lets the entries' change times
// age past what the finder waits for before it keeps what it read.
void webScan(benchmark::State& state, bool settled)
{
    QTemporaryDir folder;
    for (int i = 0; i < 200; ++i) {
        QFile file(folder.filePath(QStringLiteral("app-%1.desktop").arg(i)));
        file.open(QIODevice::WriteOnly);
        const QByteArray exec = i % 20 == 0 ? "Exec=chromium --app=https://site" + QByteArray::number(i)
                + ".example.com/ %U\nStartupWMClass=crx_" + QByteArray::number(i) + "\n"
                                            : "Exec=/usr/bin/app-" + QByteArray::number(i) + " %F\n";
        file.write("[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\nComment=Does what app "
            + QByteArray::number(i) + " does\nIcon=app\n" + exec + "Categories=Utility;\nMimeType=text/plain;\n");
    }
    if (settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const QStringList hosts { QStringLiteral("web.whatsapp.com"), QStringLiteral("messenger.com") };
    const QStringList folders { folder.path() };
    for (auto _ : state)
        benchmark::DoNotOptimize(WebAppFinder::find(hosts, folders, nullptr));
}

void BM_WebScanSettled200(benchmark::State& state)
{
    webScan(state, true);
}
BENCHMARK(BM_WebScanSettled200)->Unit(benchmark::kMicrosecond);

void BM_WebScanJustWritten200(benchmark::State& state)
{
    webScan(state, false);
}
BENCHMARK(BM_WebScanJustWritten200)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
