#include "agents/SessionAreaState.h"
#include "agents/SessionRefresh.h"
#include "agents/TerminalHosting.h"
#include "island/FrameRequests.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/OpenState.h"
#include "records/HostInfo.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

namespace {

class BenchHosting : public TerminalHosting {
public:
    std::optional<std::string> bundle(const HostInfo& host) const override { return host.bundle; }
    QString name(const HostInfo&) const override { return QStringLiteral("Terminal"); }
    const std::map<std::string, std::uint32_t>& ttyWindow() const override { return map; }
    std::map<std::string, std::uint32_t> map;
};

// 50 sessions on disk, a third of them in a plain terminal, and the primary island's round over them.
// `settled`: the file system's clock well ahead, so every record read is kept in the store's cache, as
// records are a couple of seconds after the hook wrote them.
class FiftySessions {
public:
    explicit FiftySessions(bool settled)
    {
        qputenv("TARNLIGHT_DATA_ROOT", m_dir.filePath(QStringLiteral("data")).toUtf8());
        for (int i = 0; i < 50; ++i)
            write(i, static_cast<SessionState>(i % 5));
        SessionStore::Environment storeEnv;
        storeEnv.now = [] { return 1800000000.0; };
        storeEnv.liveRows = [](double) { return std::vector<AgentSession>(); };
        storeEnv.agentOn = [](AgentID) { return true; };
        storeEnv.promoOn = [] { return false; };
        storeEnv.processGone = [](std::int32_t) { return false; };
        storeEnv.rejectionReason = [] { return QString(); };
        if (settled)
            storeEnv.fileClock = [] { return double(QDateTime::currentSecsSinceEpoch()) + 60; };
        m_store = std::make_unique<SessionStore>(storeEnv);
        m_open.snapTo(1);

        for (std::uint32_t w = 1; w <= 10; ++w)
            m_windows.push_back({ w, QStringLiteral("window") });
        SessionRefresh::Environment env;
        env.store = m_store.get();
        env.hosts = &m_hosts;
        env.screenWidth = [] { return 1512.0; };
        env.currentWindows = [this](double, const QString&) { return m_windows; };
        env.requestWindows = [this](double, std::function<void(std::vector<TerminalWindow>)> done) { done(m_windows); };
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
        m_round = std::make_unique<SessionRefresh>(m_rows, m_open, m_snapshot, m_layout, env);
        m_round->refreshTerminals();
    }

    SessionRefresh& round() { return *m_round; }

    // The record of session `i` as the hook writes it.
    static void write(int i, SessionState state)
    {
        AgentSession s;
        s.id = "session-" + std::to_string(i);
        s.agent = i % 4 ? "claude" : "grok";
        s.pid = static_cast<std::int32_t>(::getpid());
        s.cwd = "/home/me/src/project-" + std::to_string(i);
        s.tty = "/dev/pts/" + std::to_string(i);
        s.state = state;
        s.updated = 1800000000.0 - i;
        if (i % 3 == 0)
            s.host.bundle = TerminalHosting::terminalBundle;
        writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SessionStore> m_store;
    BenchHosting m_hosts;
    SessionAreaState m_rows;
    FrameRequests m_requests;
    OpenState m_open { m_requests };
    IslandWidgetSnapshot m_snapshot;
    // No layout: every row is in view.
    LayoutResult m_layout;
    std::vector<TerminalWindow> m_windows;
    std::unique_ptr<SessionRefresh> m_round;
};

// One step of the round, over and over.
void repeat(benchmark::State& state, bool settled, void (SessionRefresh::*step)())
{
    FiftySessions sessions(settled);
    for (auto _ : state)
        (sessions.round().*step)();
}

}

// The primary island's round once a second: reading the session files, the transitions, the
// window-list key and the Grok pruning. The records were written within the store's settle time, so
// they are read every time.
static void BM_SessionRoundFiftySessions(benchmark::State& state)
{
    repeat(state, false, &SessionRefresh::refreshTerminals);
}
BENCHMARK(BM_SessionRoundFiftySessions)->Unit(benchmark::kMicrosecond);

// The same round over settled records, which the store keeps: what the round costs most seconds.
static void BM_SessionRoundFiftySettledSessions(benchmark::State& state)
{
    repeat(state, true, &SessionRefresh::refreshTerminals);
}
BENCHMARK(BM_SessionRoundFiftySettledSessions)->Unit(benchmark::kMicrosecond);

// What a change of the sessions folder costs when nothing the store reads changed (the hook's temporary
// file appearing, say): the listing and the cache.
static void BM_SessionsFolderChangeNothingNew(benchmark::State& state)
{
    repeat(state, true, &SessionRefresh::refreshSessions);
}
BENCHMARK(BM_SessionsFolderChangeNothingNew)->Unit(benchmark::kMicrosecond);

// One hook event: one record rewritten with a new state, then the folder's change taken in.
static void BM_SessionsFolderChangeOneRecord(benchmark::State& state)
{
    FiftySessions sessions(true);
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FiftySessions::write(7, ++turn % 2 ? SessionState::waiting : SessionState::running);
        state.ResumeTiming();
        sessions.round().refreshSessions();
    }
}
BENCHMARK(BM_SessionsFolderChangeOneRecord)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
