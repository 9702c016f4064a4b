#include "agents/TerminalBridge.h"
#include "agents/TerminalScripting.h"
#include "platform/FakeInstalledApps.h"
#include "platform/FakeRunningApps.h"
#include "platform/FakeWindowControl.h"
#include "records/AgentSession.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

class QuietScripting : public TerminalScripting {
public:
    Result selectTab(const std::string&, const std::optional<TmuxTarget>&) override { return { 0, "tab", {} }; }
    Result selectWindow(std::uint32_t) override { return { 0, "window", {} }; }
    Result selectITermSession(const std::string&) override { return { 0, "session", {} }; }
    Result listTabs() override { return { 0, {}, {} }; }
};

}

// A click on a row's jump button calls jump() on the main thread, inside the frame's mouse handling; it
// must cost at most 50 µs there. The work it queues runs elsewhere; its answers are drained outside
// the timing.
static void BM_JumpOnTheMainThread(benchmark::State& state)
{
    testsupport::TempDir tools; // no tools at all: the queued work stays short
    TerminalBridge::Services services;
    services.scripting = std::make_shared<QuietScripting>();
    services.apps = std::make_shared<FakeRunningApps>(
        QHash<QString, std::vector<qint64>> { { QStringLiteral("com.apple.Terminal"), { 100 } } });
    services.installed = std::make_shared<FakeInstalledApps>();
    services.windows = std::make_shared<FakeWindowControl>(std::vector<StackedWindow> { { 11, 100 } });
    services.tools.root = tools.path();
    TerminalBridge bridge(services);
    std::size_t logged = 0;
    bridge.setLog([&](const QString& line) { logged += std::size_t(line.size()); });

    AgentSession session;
    session.tty = "/dev/pts/7";
    session.cwd = "/home/user/projects/tarnlight";
    session.host.tmuxPane = "%12";
    session.host.tmuxSocket = "/tmp/tmux-1000/default";
    session.host.termProgram = "tmux";
    int sinceDrain = 0;
    for (auto _ : state) {
        bridge.jump(&session, 4242u);
        if (++sinceDrain == 256) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(logged);
}
BENCHMARK(BM_JumpOnTheMainThread)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
