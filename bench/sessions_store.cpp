#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "sessions/SessionStore.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One second's work of the island against a data folder as busy as it gets: 50 sessions, 5 pending
// requests and 10 notices waiting to be collected.
class StoreFolder {
public:
    StoreFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnlight-bench-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        ::setenv("TARNLIGHT_DATA_ROOT", m_root.c_str(), 1);
        // The agent switches read the user defaults; keep the bench away from the real ones.
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        double now = wallNow();
        const char* agents[] = { "claude", "codex", "grok", "deepseek", "my-agent" };
        const SessionState states[] = { SessionState::running, SessionState::waiting, SessionState::done,
            SessionState::idle, SessionState::error };
        for (int i = 0; i < 50; ++i) {
            AgentSession s;
            s.id = "session-" + std::to_string(1000 + i);
            s.agent = agents[i % 5];
            s.pid = static_cast<std::int32_t>(::getpid());
            s.tty = "/dev/pts/" + std::to_string(i);
            s.cwd = "/home/me/projects/project-" + std::to_string(i);
            s.state = states[i % 5];
            s.detail = "Edit src/file" + std::to_string(i) + ".cpp";
            s.prompt = "Make the tests pass and explain what was wrong with the parser";
            s.updated = now - i * 10;
            writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id));
        }
        for (int i = 0; i < 5; ++i) {
            ApprovalRequest r;
            r.id = "request-" + std::to_string(i);
            r.session = "session-" + std::to_string(1000 + i);
            r.agent = "claude";
            r.tool = "Edit";
            r.kind = "edit";
            r.cwd = "/home/me/projects/project";
            r.tty = "/dev/pts/1";
            r.pid = static_cast<std::int32_t>(::getpid());
            r.filePath = "/home/me/projects/project/src/main.cpp";
            r.oldText = std::string(2000, 'o');
            r.newText = std::string(2400, 'n');
            r.created = now - i;
            writeJSON(r, SessionPaths::file(SessionPaths::pending(), r.id));
        }
    }
    ~StoreFolder() { std::filesystem::remove_all(m_root); }

    void dropNotices() const
    {
        double now = wallNow();
        for (int i = 0; i < 10; ++i) {
            ExternalNotice n;
            n.id = "notice-" + std::to_string(i);
            n.title = "Build finished";
            n.status = ExternalNotice::Status::done;
            n.app = "make";
            n.detail = "all targets up to date";
            n.created = now - i;
            n.elapsed = 42.5;
            n.exitCode = 0;
            n.source = "cli";
            writeFileAtomically(SessionStore::noticesFolder() + "/" + n.id + ".json", n.encode());
        }
    }

private:
    std::string m_root;
};

void BM_StoreRound(benchmark::State& state)
{
    StoreFolder folder;
    SessionStore store;
    for (auto _ : state) {
        state.PauseTiming();
        folder.dropNotices();
        state.ResumeTiming();
        store.heartbeat();
        benchmark::DoNotOptimize(store.reloadSessions());
        benchmark::DoNotOptimize(store.reloadApprovals());
        auto notices = store.takeNotices();
        benchmark::DoNotOptimize(notices);
    }
}
BENCHMARK(BM_StoreRound)->Unit(benchmark::kMicrosecond);

// The sessions' part of a quiet second: fifty session files written a while ago and unchanged since.
void BM_ReloadFiftySettledSessions(benchmark::State& state)
{
    StoreFolder folder;
    SessionStore::Environment env = SessionStore::Environment::standard();
    env.fileClock = [] { return wallNow() + SessionStore::settleTime + 60; };
    SessionStore store(env);
    store.reloadSessions();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.reloadSessions());
    state.counters["reads"] = double(store.sessionReads());
}
BENCHMARK(BM_ReloadFiftySettledSessions)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
