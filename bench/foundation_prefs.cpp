#include "foundation/IslandPrefs.h"
#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A defaults file in a fresh folder, removed when the benchmark ends.
struct Scratch {
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnlight-bench-XXXXXX";
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<UserDefaults>(folder + "/defaults.json");
        // A file of realistic size: every setting the island has, plus the widgets' own keys.
        for (int i = 0; i < 150; ++i)
            defaults->setString("widget.setting." + std::to_string(i), "value");
        IslandBehavior b;
        b.hoverExpand = true;
        b.maxWidth = 720;
        IslandBehavior::save(b, *defaults);
        defaults->setNumber("background.strength", 0.7);
    }
    ~Scratch()
    {
        defaults.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder = "/tmp";
    std::unique_ptr<UserDefaults> defaults;
};

// Getters sit on the frame path: a flag, the behaviour record and the look signature per frame.
void BM_GetFlag(benchmark::State& state)
{
    Scratch s;
    NotificationCenter center;
    Prefs prefs(*s.defaults, center);
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.hoverGlow());
}
BENCHMARK(BM_GetFlag);

void BM_GetBehavior(benchmark::State& state)
{
    Scratch s;
    NotificationCenter center;
    Prefs prefs(*s.defaults, center);
    for (auto _ : state)
        benchmark::DoNotOptimize(prefs.behavior());
}
BENCHMARK(BM_GetBehavior);

void BM_IslandSignature(benchmark::State& state)
{
    Scratch s;
    for (auto _ : state)
        benchmark::DoNotOptimize(IslandPrefs::signature(*s.defaults));
}
BENCHMARK(BM_IslandSignature);

// A setter writes the whole file atomically and posts once.
void BM_SetFlag(benchmark::State& state)
{
    Scratch s;
    NotificationCenter center;
    Prefs prefs(*s.defaults, center);
    bool on = false;
    for (auto _ : state)
        prefs.setBorder(on = !on);
}
BENCHMARK(BM_SetFlag);

}

BENCHMARK_MAIN();
