#include "agents/SessionRefresh.h"
#include "agents/TerminalHosting.h"
#include "island/IslandState.h"
#include "records/HostInfo.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

class BenchHosting : public TerminalHosting {
public:
    std::optional<std::string> bundle(const HostInfo& host) const override { return host.bundle; }
    QString name(const HostInfo&) const override { return QStringLiteral("Terminal"); }
    const std::map<std::string, std::uint32_t>& ttyWindow() const override { return map; }
    std::map<std::string, std::uint32_t> map;
};

}

// The primary island's round once a second with 50 sessions on disk, a third of them in a plain
// terminal: reading the session files, the transitions, the window-list key and the Grok pruning.
static void BM_SessionRoundFiftySessions(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
    for (int i = 0; i < 50; ++i) {
        AgentSession s;
        s.id = "session-" + std::to_string(i);
        s.agent = i % 4 ? "claude" : "grok";
        s.pid = static_cast<std::int32_t>(::getpid());
        s.cwd = "/home/me/src/project-" + std::to_string(i);
        s.tty = "/dev/pts/" + std::to_string(i);
        s.state = static_cast<SessionState>(i % 5);
        s.updated = 1800000000.0 - i;
        if (i % 3 == 0)
            s.host.bundle = TerminalHosting::terminalBundle;
        writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id));
    }
    SessionStore::Environment storeEnv;
    storeEnv.now = [] { return 1800000000.0; };
    storeEnv.liveRows = [](double) { return std::vector<AgentSession>(); };
    storeEnv.agentOn = [](AgentID) { return true; };
    storeEnv.promoOn = [] { return false; };
    storeEnv.processGone = [](std::int32_t) { return false; };
    storeEnv.rejectionReason = [] { return QString(); };
    SessionStore store(storeEnv);
    BenchHosting hosts;
    IslandState island;
    island.progress = 1;

    std::vector<TerminalWindow> windows;
    for (std::uint32_t w = 1; w <= 10; ++w)
        windows.push_back({ w, QStringLiteral("window") });
    SessionRefresh::Environment env;
    env.store = &store;
    env.hosts = &hosts;
    env.screenWidth = [] { return 1512.0; };
    env.currentWindows = [&](double, const QString&) { return windows; };
    env.requestWindows = [&](double, std::function<void(std::vector<TerminalWindow>)> done) { done(windows); };
    env.refreshMap = [](bool, std::function<void()>) { return true; };
    env.now = [] { return 1000.0; };
    env.applyRows = [] {};
    env.noteExternal = [](const ExternalNotice&) {};
    env.sound = [](SoundEvent, const QString&) {};
    env.showNotice = [](const AgentSession&, NoticeTone, double) {};
    env.setLastDone = [](const QStringList&) {};
    env.setLastError = [](const QStringList&) {};
    env.grokRetain = [](const std::set<std::string>&) {};
    env.grokRequest = [](const std::string&, const std::string&, bool) {};
    env.publishGeometry = [] {};
    SessionRefresh round(island, env);
    round.refreshTerminals();
    for (auto _ : state)
        round.refreshTerminals();
}
BENCHMARK(BM_SessionRoundFiftySessions)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
