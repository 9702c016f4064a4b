#include "devtools/DevTools.h"
#include "island/IslandFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

// The primary island looks for the command file on every third tick in developer mode: a look that
// finds nothing must cost next to nothing; a script's batch of pointer commands runs in one tick.

namespace {

struct Commands {
    IslandFixture f;
    std::shared_ptr<DevTools> tools;
    std::unique_ptr<IslandController> c;
    std::string folder;

    Commands()
    {
        f.environment["BRIGHTMOOR_DEBUG"] = "1";
        DevTools::Environment env;
        env.home = f.dir.file("dev-home");
        env.developerMode = true;
        folder = env.home + "/bright-moor/selftest";
        tools = std::make_shared<DevTools>(env);
        IslandController::Environment parts = f.env();
        parts.devtools = tools;
        c = f.island(parts);
    }
};

} // namespace

static void BM_CommandPollWithoutFile(benchmark::State& state)
{
    Commands commands;
    for (auto _ : state) {
        // Every third call looks at the folder.
        commands.tools->pollCommands(*commands.c);
        commands.tools->pollCommands(*commands.c);
        commands.tools->pollCommands(*commands.c);
    }
}
BENCHMARK(BM_CommandPollWithoutFile)->Unit(benchmark::kMicrosecond);

static void BM_CommandBatchOfHundredPointerCommands(benchmark::State& state)
{
    Commands commands;
    std::string batch;
    for (int i = 0; i < 25; ++i)
        batch += "point 700 12\ndown 700 12\ndrag 720 14\nup 720 14\n";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(commands.folder + "/cmd.txt", std::ios::binary) << batch;
        state.ResumeTiming();
        commands.tools->pollCommands(*commands.c);
        commands.tools->pollCommands(*commands.c);
        commands.tools->pollCommands(*commands.c);
    }
}
BENCHMARK(BM_CommandBatchOfHundredPointerCommands)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
