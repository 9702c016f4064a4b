#include "settings/AppBundle.h"
#include "settings/HelperRefresh.h"
#include "settings/HookStatus.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// A settings file of about `bytes` with all nine events installed and padding hooks of other programs,
// as a user with many hooks of their own has it.
std::string settingsFile(const std::string& program, std::size_t bytes)
{
    std::string json = R"({"model":"opus","hooks":{)";
    for (std::size_t i = 0; i < claudeHookEvents.size(); ++i) {
        json += (i ? "," : "") + std::string("\"") + claudeHookEvents[i] + R"(":[{"matcher":"","hooks":[)";
        json += R"({"type":"command","command":")" + program + R"("})";
        json += "]}]";
    }
    json += "},\"permissions\":{\"allow\":[";
    for (int i = 0; json.size() < bytes; ++i)
        json += (i ? ",\"" : "\"") + std::string("Bash(npm run script-number-") + std::to_string(i) + ":*)\"";
    return json + "]}}";
}

// `settled`: the files were last written more than a few seconds ago, as they are on nearly every
// call; otherwise each call finds them just written and parses them again.
void bothReaders(benchmark::State& state, bool settled)
{
    testsupport::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("CLAUDE_CONFIG_DIR");
    unsetenv("TARNLIGHT_AGENT_HOME");
    home.write("bin/brightmoor-hook", "#!/bin/sh\n");
    ::chmod(home.file("bin/brightmoor-hook").c_str(), 0755);
    std::string content = settingsFile(home.file("bin/brightmoor-hook"), static_cast<std::size_t>(state.range(0)));
    home.write(".claude/settings.json", content);
    home.write(".grok/hooks/brightmoor.json", content);
    if (settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readHookStatus());
        benchmark::DoNotOptimize(readClaudeHookStatus());
    }
    if (readClaudeHookStatus() != HookStatus::installed() || readHookStatus() != HookStatus::installed())
        state.SkipWithError("fixture not installed");
}
void BM_BothReaders(benchmark::State& state)
{
    bothReaders(state, true);
}
BENCHMARK(BM_BothReaders)->Arg(2 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

void BM_BothReadersJustWritten(benchmark::State& state)
{
    bothReaders(state, false);
}
BENCHMARK(BM_BothReadersJustWritten)->Arg(2 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

void BM_RefreshUnchanged(benchmark::State& state)
{
    testsupport::TempDir dir;
    std::string program(5 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<char>((i * 2654435761u) >> 13);
    ::mkdir(dir.file("data").c_str(), 0700);
    ::mkdir(dir.file("data/bin").c_str(), 0700);
    for (const char* name : refreshedHelpers) {
        std::string source = std::string(name) == "tarnlight" ? "prefix/bin/" : "prefix/libexec/tarnlight/";
        dir.write(source + name, program);
        ::chmod(dir.file(source + name).c_str(), 0755);
        dir.write(std::string("data/bin/") + name, program);
    }
    AppBundle bundle = AppBundle::at(dir.file("prefix"));
    for (auto _ : state) {
        auto replaced = refreshInstalledHelpers(bundle, dir.file("data"));
        if (!replaced.empty())
            state.SkipWithError("an equal program was replaced");
    }
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
