#include "foundation/SoundCenter.h"
#include "foundation/Synth.h"

#include <benchmark/benchmark.h>

// Every sound is generated once per run, when first played; these measure that first use.

static QStringList everySound()
{
    return SoundCenter::synthIDs() + SoundCenter::uiIDs();
}

static void BM_GenerateEveryWav(benchmark::State& state)
{
    const QStringList names = everySound();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QString& name : names) {
            const auto wav = Synth::wav(name);
            benchmark::DoNotOptimize(wav);
            bytes += wav->size();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_GenerateEveryWav)->Unit(benchmark::kMillisecond);

// The longest buffer alone: what the first waiting event costs.
static void BM_GenerateChime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Synth::wav("synth.chime"));
}
BENCHMARK(BM_GenerateChime)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
