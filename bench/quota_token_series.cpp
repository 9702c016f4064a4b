#include "quota/TokenSeries.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

// The token-use widget asks for the month's series on every draw: over 20,000 buckets (a busy month of
// hours, providers and models) it must stay under 1 ms.

namespace {

TokenBuckets busyMonth(std::int64_t nowHour)
{
    TokenBuckets buckets;
    const ProviderID providers[] = { ProviderID::codex, ProviderID::claude, ProviderID::grok };
    int n = 0;
    for (std::int64_t hour = nowHour - 720; n < 20'000; ++hour) {
        for (int m = 0; m < 28 && n < 20'000; ++m, ++n)
            buckets[{ hour, providers[m % 3], "model-" + std::to_string(m) }] = { 1000 + m, 200, 300 + m };
    }
    return buckets;
}

void BM_MonthSeries(benchmark::State& state)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'767'000'000);
    const TokenBuckets buckets = busyMonth(now.toSecsSinceEpoch() / 3600);
    for (auto _ : state) {
        TokenSeries s = TokenSeriesBuilder::build(buckets, TokenRange::month, now);
        benchmark::DoNotOptimize(s);
    }
    state.counters["buckets"] = double(buckets.size());
}
BENCHMARK(BM_MonthSeries)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
