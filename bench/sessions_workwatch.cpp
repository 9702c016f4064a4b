#include "platform/FakeRunningApps.h"
#include "sessions/WorkLogFiles.h"
#include "sessions/WorkWatch.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr double now = 1'800'000'000.0;

void setModified(const std::string& path, double when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A transcript as Claude Code writes one: user prompts, tool calls and their results.
std::string transcript(std::size_t bytes, bool ended)
{
    std::string out;
    for (int n = 0; out.size() < bytes; ++n) {
        out += R"({"type":"user","cwd":"/home/me/project","entrypoint":"cli","message":{"content":[{"type":"tool_result","content":")"
            + std::string(300, 'r')
            + R"("}]}})"
              "\n";
        out += R"({"type":"assistant","cwd":"/home/me/project","entrypoint":"cli","message":{"stop_reason":"tool_use","content":")"
            + std::string(200, 'a')
            + R"("}})"
              "\n";
    }
    if (ended)
        out += R"({"type":"assistant","message":{"stop_reason":"end_turn"}})"
               "\n";
    return out;
}

// 5,000 transcripts in 100 projects; 300 changed within the last half hour, the rest days ago.
class Tree {
public:
    Tree()
    {
        root = (std::filesystem::temp_directory_path() / ("tarnlight-bench-" + std::to_string(::getpid()))).string();
        std::string text = transcript(4000, false);
        for (int i = 0; i < 5000; ++i) {
            std::string folder = root + "/.claude/projects/-home-me-project" + std::to_string(i % 100);
            std::filesystem::create_directories(folder);
            std::string path = folder + "/session-" + std::to_string(i) + ".jsonl";
            std::ofstream(path) << text;
            bool isRecent = i % 16 == 0 && recent.size() < 300;
            setModified(path, isRecent ? now - 60 - i % 600 : now - 5 * 86400);
            if (isRecent)
                recent.push_back(path);
        }
    }
    ~Tree() { std::filesystem::remove_all(root); }

    std::string root;
    std::vector<std::string> recent;
};

// A warm scan: the turn cache holds every recent log, and 20 of them changed since the last scan.
void BM_WarmScan(benchmark::State& state)
{
    Tree tree;
    FakeRunningApps apps;
    WorkWatch::Services services {};
    services.apps = &apps;
    services.agentOn = [](AgentID) { return true; };
    services.home = [&] { return tree.root; };
    services.claudeDir = [&] { return tree.root + "/.claude"; };
    services.log = [](const std::string&) {};
    WorkWatch watch(services);
    auto rows = watch.scan(now);
    if (rows.size() != 300)
        state.SkipWithError("unexpected row count");
    double tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tick += 0.001;
        for (std::size_t i = 0; i < 20; ++i)
            setModified(tree.recent[i], now - 30 + tick);
        state.ResumeTiming();
        benchmark::DoNotOptimize(watch.scan(now));
    }
}
BENCHMARK(BM_WarmScan)->Unit(benchmark::kMillisecond);

// The largest tail read of any source, walked to its first line: no entry decides or names the
// entry point, so nothing stops the walk early.
void BM_ClaudeTailWithoutEarlyStop(benchmark::State& state)
{
    std::string path
        = (std::filesystem::temp_directory_path() / ("tarnlight-bench-tail-" + std::to_string(::getpid()))).string();
    std::string text;
    while (text.size() < WorkWatch::claudeTailBytes)
        text += R"({"type":"progress","data":{"message":")" + std::string(400, 'p')
            + R"("},"timestamp":"2026-01-01T00:00:00Z"})"
              "\n";
    std::ofstream(path) << text;
    for (auto _ : state) {
        auto read = WorkWatch::claudeTail(path);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(WorkWatch::claudeTailBytes));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ClaudeTailWithoutEarlyStop)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
