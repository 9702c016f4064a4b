#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeMprisPlayers.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowServer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/X11WindowServer.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/X11Desktop.h"
#include "widgets/music/BrowserTitleReader.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/ScriptTransport.h"
#include "widgets/music/SystemMusicReaders.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Answers at once, so the figure is the main thread's share alone.
class InstantTransport final : public ScriptTransport {
public:
    ScriptAnswer run(const QString&, ScriptOperation) override { return { QVariantList(), 0 }; }
};

}

// A transport press runs on the main thread up to handing the script to the queue: at most 0.1 ms.
static void BM_CommandMainThread(benchmark::State& state)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter notifications;
    auto running = std::make_shared<FakeRunningApps>();
    running->launch(QStringLiteral("com.spotify.client"), 42);
    MusicCenter::Services services;
    services.mpris = std::make_shared<FakeMprisPlayers>();
    services.runningApps = running;
    services.installedApps = std::make_shared<FakeInstalledApps>();
    services.icons = std::make_shared<FakeAppIcons>();
    services.readers = std::make_shared<SystemMusicReaders>(
        SystemMusicReaders::Services { std::make_shared<InstantTransport>(), std::make_shared<FakeWindowServer>() });
    services.defaults = &defaults;
    services.notifications = &notifications;
    services.uptime = [] { return 1000.0; };
    MusicCenter center(services);
    int pressed = 0;
    for (auto _ : state) {
        center.command(MusicCommand::playPause, MusicPlayerID::spotify);
        ++pressed;
        state.PauseTiming();
        // Answers and refreshes are handled outside the measured part.
        if (pressed % 64 == 0)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommandMainThread)->Unit(benchmark::kMicrosecond);

// The browser-title query runs on a worker every third second; with 200 client windows it must cost
// at most 2 ms. A bare Xvfb whose stacking list the benchmark writes itself.
static void BM_TitleQueryTwoHundredWindows(benchmark::State& state)
{
    testsupport::X11Desktop desktop(testsupport::X11Desktop::WindowManager::none);
    testsupport::X11Client client(desktop.display());
    if (!desktop.running() || !client.connected()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 200; ++i) {
        xcb_window_t w = client.createWindow(5 * i, 3 * i, 640, 400);
        client.setCardinals(w, "_NET_WM_PID", { std::uint32_t(::getpid()) + std::uint32_t(i == 0 ? 0 : 1) });
        client.setText(w, "_NET_WM_NAME", "UTF8_STRING",
            i == 0 ? "Teardrop - YouTube Music - Chromium" + std::string() + " - YouTube Music"
                   : "Some page " + std::to_string(i) + " - Chromium");
        client.map(w);
        windows.push_back(w);
    }
    client.setProperty(client.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, windows.data(),
        std::uint32_t(windows.size()));
    client.sync();

    const X11WindowServer server(
        desktop.display(), 1.0, X11WindowServer::Order::frontFirst, X11WindowServer::Detail::names);
    const QSet<qint64> pids { qint64(::getpid()) };
    for (auto _ : state) {
        auto list = server.windows();
        benchmark::DoNotOptimize(BrowserTitleReader::titleIn(list.value(), pids));
    }
}
BENCHMARK(BM_TitleQueryTwoHundredWindows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
