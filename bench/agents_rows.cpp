#include "BenchSessions.h"
#include "agents/RowViewModels.h"
#include "agents/SessionAreaState.h"
#include "agents/SessionRows.h"
#include "records/HostInfo.h"
#include "sessions/GrokActivity.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

// Built for every drawn frame: 30 rows (10 windows, 20 sessions of their own), the text caches warm.
static void BM_TerminalsInputThirtyRows(benchmark::State& state)
{
    SessionAreaState rows;
    BenchHosting hosts;
    std::vector<AgentSession> sessions;
    for (int i = 0; i < 20; ++i)
        sessions.push_back(benchSession(i));
    for (std::uint32_t w = 1; w <= 10; ++w)
        rows.rawTerminals.push_back(
            { w, QStringLiteral("proj \u2014 \u280B - fixing tests \u2014 zsh \u25B8 claude \u2014 120\u00D740") });
    SessionRows::Environment rowsEnv;
    rowsEnv.sessions = [&sessions]() -> const std::vector<AgentSession>& { return sessions; };
    rowsEnv.hosts = &hosts;
    rowsEnv.promoOn = [] { return false; };
    SessionRows(rows, rowsEnv).applyRows();

    GrokActivity activity;
    activity.phase = "streaming_text";
    activity.phaseAt = 2000;
    activity.files = { { "a.cpp", 12, 3 }, { "b.cpp", 4, 0 } };
    activity.contextPercent = 42;
    rows.rowHover = { { 1, Tween::resting(1) }, { 2, Tween::resting(0) } };

    RowViewModels::Environment env;
    env.hosts = &hosts;
    env.grokActivity = [&activity](const std::string&) { return &activity; };
    env.uptime = [] { return 100.0; };
    env.wallClock = [] { return 1000.0; };
    env.home = [] { return std::string("/home/me"); };
    env.background = [] { return IslandPrefs::Background::classic; };
    env.style = [] { return IslandStyle::frosted; };
    // No layout yet: every row is measured, as before the first layout.
    const LayoutResult layout;
    const RowViewModels models(rows, layout, env);
    if (models.terminalsInput().count != 30) {
        state.SkipWithError("the rows were not built");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(models.terminalsInput());
}
BENCHMARK(BM_TerminalsInputThirtyRows)->Unit(benchmark::kMicrosecond);

// Every second, and again when the window list or tty map answers: 50 sessions, 20 windows, half the
// sessions mapped into windows.
static void BM_ApplyRowsFiftySessions(benchmark::State& state)
{
    SessionAreaState island;
    BenchHosting hosts;
    std::vector<AgentSession> sessions;
    for (int i = 0; i < 50; ++i) {
        sessions.push_back(benchSession(i));
        if (i % 2)
            hosts.map[sessions.back().tty] = std::uint32_t(1 + i % 20);
    }
    for (std::uint32_t w = 1; w <= 20; ++w)
        island.rawTerminals.push_back({ w, QStringLiteral("proj \u2014 zsh \u2014 80\u00D724") });
    SessionRows::Environment env;
    env.sessions = [&sessions]() -> const std::vector<AgentSession>& { return sessions; };
    env.hosts = &hosts;
    env.promoOn = [] { return false; };
    SessionRows rows(island, env);
    for (auto _ : state) {
        rows.applyRows();
        benchmark::DoNotOptimize(island.terminals.data());
    }
}
BENCHMARK(BM_ApplyRowsFiftySessions)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
