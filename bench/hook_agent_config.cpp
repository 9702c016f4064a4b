// One install and one uninstall of the Claude Code hooks on a 20 KB settings file, in process: parse,
// lock, back up, write beside, rename (target ≤ 50 ms each).
#include "hook/AgentConfig.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder tree one benchmark works in: a home with a filled settings file, a data path and a
// helpers folder. Both benchmarks pass its places to every AgentConfig::run call.
struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so the pattern
        // has to be a writable string.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        if (mkdtemp(pattern.data()))
            folder = pattern;
        places = { folder + "/home", folder + "/data", folder + "/home/.claude", folder + "/helpers" };
        fs::create_directories(places.claudeDir);
        fs::create_directories(places.helpersDir);
        // The temporary stream closes at the end of the statement, so the stub is fully written
        // before the first run.
        std::ofstream(places.helpersDir + "/brightmoor-hook") << "#!/bin/sh\nexit 0\n";
        // A settings file a long-time user might have: permissions, env and foreign hooks, about 20 KB.
        std::string settings = R"({"permissions":{"allow":[)";
        // Entry 0 gets no leading comma, which keeps the array valid JSON; entry 100 adds 26
        // bytes, comma included.
        for (int i = 0; i < 650; ++i)
            settings += std::string(i ? "," : "") + "\"Bash(tool-" + std::to_string(i) + " --flag:*)\"";
        settings
            += R"(]},"env":{"A":"1"},"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"echo pre"}]}]}})";
        std::ofstream(places.claudeDir + "/settings.json") << settings;
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string folder = "/tmp";
    AgentConfig::Places places;
};

// Every timed install has to start without the hooks, so an uninstall runs first with the clock
// paused. Only the install's status is checked.
void BM_ClaudeHooksInstall(benchmark::State& state)
{
    Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        AgentConfig::run(AgentConfig::Target::claudeHooks, false, scratch.places);
        state.ResumeTiming();
        if (AgentConfig::run(AgentConfig::Target::claudeHooks, true, scratch.places).status != 0)
            state.SkipWithError("install failed");
    }
}
BENCHMARK(BM_ClaudeHooksInstall)->Unit(benchmark::kMillisecond);

// The reverse pairing: an untimed install puts the hooks back, so that each timed uninstall has
// something to remove.
void BM_ClaudeHooksUninstall(benchmark::State& state)
{
    Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        AgentConfig::run(AgentConfig::Target::claudeHooks, true, scratch.places);
        state.ResumeTiming();
        if (AgentConfig::run(AgentConfig::Target::claudeHooks, false, scratch.places).status != 0)
            state.SkipWithError("uninstall failed");
    }
}
BENCHMARK(BM_ClaudeHooksUninstall)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
