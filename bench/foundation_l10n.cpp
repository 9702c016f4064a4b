#include "foundation/L10n.h"
#include "foundation/StringTables.h"

#include <benchmark/benchmark.h>
#include <vector>

// Every visible text goes through L() on every frame, so a frame's worth of lookups must stay cheap.
namespace {

std::vector<QString> frameOfKeys()
{
    // Texts from the first and the last table in lookup order, plus a key no table holds.
    const std::vector<QString> sample
        = { QStringLiteral("设置…"), QStringLiteral("编辑小组件…"), QStringLiteral("所有屏幕"),
              QStringLiteral("复制文件失败：%@"), QStringLiteral("跳过"), QStringLiteral("没有这一行的文字") };
    std::vector<QString> keys;
    keys.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        keys.push_back(sample[i % sample.size()]);
    return keys;
}

void lookups(benchmark::State& state, AppLanguage language)
{
    L10n::set(language);
    const std::vector<QString> keys = frameOfKeys();
    for (const QString& key : keys)
        benchmark::DoNotOptimize(L(key)); // tables are read before timing starts
    for (auto _ : state) {
        for (const QString& key : keys)
            benchmark::DoNotOptimize(L(key));
    }
    state.SetItemsProcessed(state.iterations() * qint64(keys.size()));
}

void BM_TenThousandLookupsGerman(benchmark::State& state)
{
    lookups(state, AppLanguage::de);
}

void BM_TenThousandLookupsSimplified(benchmark::State& state)
{
    lookups(state, AppLanguage::zhHans);
}

void BM_FormattedPhrase(benchmark::State& state)
{
    L10n::set(AppLanguage::en);
    for (auto _ : state)
        benchmark::DoNotOptimize(L10n::windowCaption(300));
}

}

BENCHMARK(BM_TenThousandLookupsGerman);
BENCHMARK(BM_TenThousandLookupsSimplified);
BENCHMARK(BM_FormattedPhrase);
BENCHMARK_MAIN();
