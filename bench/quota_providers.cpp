#include "platform/FakeAppIcons.h"
#include "platform/FakeInstalledApps.h"
#include "quota/ProviderDetector.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A home with a typical spread of tools: claude in ~/.local/bin, codex in one of twelve nvm versions,
// the rest missing, so a scan walks most folders for most providers.
struct Home {
    Home()
    {
        const char* versions[] = { "16.20.2", "18.19.0", "18.20.0", "20.10.0", "20.11.1", "20.18.0", "21.7.3", "22.1.0",
            "22.11.0", "23.3.0", "9.0.0", "v24.0.0" };
        for (const char* version : versions) {
            std::string bin = dir.file(std::string(".nvm/versions/node/") + version + "/bin");
            std::filesystem::create_directories(bin);
            for (const char* tool : { "node", "npm", "npx", "corepack" })
                dir.write(std::string(".nvm/versions/node/") + version + "/bin/" + tool, "x");
        }
        makeExecutable(".local/bin/claude");
        makeExecutable(".nvm/versions/node/20.10.0/bin/codex");
    }
    void makeExecutable(const std::string& relative)
    {
        dir.write(relative, "#!/bin/sh\n");
        ::chmod(dir.file(relative).c_str(), 0755);
    }
    ProviderDetector detector(std::function<double()> uptime)
    {
        ProviderDetector::Environment env;
        std::string home = dir.path();
        env.home = [home] { return std::optional<std::string>(home); };
        env.uptime = std::move(uptime);
        env.isExecutable = ProviderDetector::isExecutableFile;
        env.apps = std::make_shared<FakeInstalledApps>();
        env.icons = std::make_shared<FakeAppIcons>();
        return ProviderDetector(env);
    }
    testsupport::TempDir dir;
};

void allFromCache(benchmark::State& state)
{
    Home home;
    ProviderDetector detector = home.detector([] { return 100.0; });
    detector.all();
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.all());
}
BENCHMARK(allFromCache);

void fullScan(benchmark::State& state)
{
    Home home;
    double uptime = 0;
    // Every call finds the last scan too old.
    ProviderDetector detector = home.detector([&uptime] { return uptime += 10; });
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.all());
}
BENCHMARK(fullScan)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
