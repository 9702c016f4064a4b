#include "agents/TerminalList.h"
#include "agents/TerminalTitle.h"
#include "platform/FakeRunningApps.h"
#include "platform/ProcessInfo.h"
#include "platform/X11WindowServer.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

// The session poll reads the terminal windows every second on a worker; 50 client windows must cost
// at most 5 ms. A bare Xvfb whose client list the benchmark writes itself, so no window manager's
// timing enters the figure.
static void BM_CurrentFiftyWindows(benchmark::State& state)
{
    testsupport::X11Desktop desktop(testsupport::X11Desktop::WindowManager::none);
    testsupport::X11Client client(desktop.display());
    if (!desktop.running() || !client.connected()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 50; ++i) {
        xcb_window_t w = client.createWindow(20 * i, 10 * i, 640, 400);
        client.setCardinals(w, "_NET_WM_PID", { std::uint32_t(::getpid()) });
        client.setCardinals(w, "_NET_FRAME_EXTENTS", { 1, 1, 24, 1 });
        client.setText(w, "_NET_WM_NAME", "UTF8_STRING",
            "proj \u2014 \u280B - fixing tests \u2014 zsh \u25B8 claude \u2014 120\u00D740");
        client.map(w);
        windows.push_back(w);
    }
    client.setProperty(
        client.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32, windows.data(), std::uint32_t(windows.size()));
    client.sync();

    auto apps = std::make_shared<FakeRunningApps>(
        QHash<QString, std::vector<qint64>> { { QStringLiteral("com.apple.Terminal"), { ::getpid() } } });
    TerminalList list(std::make_shared<X11WindowServer>(desktop.display(), 1.0), apps);
    const QString untitled = QStringLiteral("Terminal");
    if (list.current(1512, untitled).size() != 50) {
        state.SkipWithError("the windows were not listed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(list.current(1512, untitled));
}
BENCHMARK(BM_CurrentFiftyWindows)->Unit(benchmark::kMillisecond);

// Finding the running terminals reads the whole process table before each list; it shares the
// worker's second with the window read.
static void BM_RunningTerminals(benchmark::State& state)
{
    const RunningApps& apps = RunningApps::system();
    for (auto _ : state)
        benchmark::DoNotOptimize(apps.processIDs(QStringLiteral("com.apple.Terminal")));
    state.counters["processes"] = double(ProcessInfo::allPids().size());
}
BENCHMARK(BM_RunningTerminals)->Unit(benchmark::kMillisecond);

// Every row's title is parsed on every frame: 50 titles must cost at most 50 µs.
static void BM_ParseFiftyTitles(benchmark::State& state)
{
    const QStringList typical {
        QStringLiteral("tarnlight \u2014 \u280B - Fixing the session rows \u2014 zsh \u25B8 claude \u2014 120\u00D740"),
        QStringLiteral("~ \u2014 -zsh \u2014 80\u00D724"),
        QStringLiteral("api \u2014 \u2733 Review PR 214 - zsh \u2014 zsh \u25B8 codex \u2014 203\u00D752"),
        QStringLiteral("user \u2014 web \u2014 npm run dev - zsh \u2014 zsh \u25B8 node \u2014 160\u00D748"),
        QStringLiteral("\u6587\u6863 \u2014 \u2819 - \u4FEE\u590D\u767B\u5F55\u95EE\u9898 \u2014 zsh \u25B8 claude "
                       "\u2014 100\u00D730"),
        QStringLiteral("Fix the login bug"),
        QStringLiteral("infra \u2014 Deploying to staging\u2026 - terraform apply \u2014 bash \u25B8 terraform \u2014 "
                       "132\u00D743"),
        QStringLiteral("notes \u2014 vim README.md - vim \u2014 zsh \u25B8 vim \u2014 90\u00D728"),
        QStringLiteral(
            "proj \u2014 \U0001F469\u200D\U0001F4BB pairing - ab \u2014 zsh \u25B8 gemini \u2014 120\u00D740"),
        QStringLiteral("ssh build01 \u2014 htop \u2014 ssh \u25B8 htop \u2014 200\u00D760"),
    };
    QStringList titles;
    for (int i = 0; i < 50; ++i)
        titles << typical[i % typical.size()];
    for (auto _ : state) {
        for (const QString& title : titles)
            benchmark::DoNotOptimize(TerminalTitle::parse(title));
    }
}
BENCHMARK(BM_ParseFiftyTitles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The untitled text and the Qt string code want an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
