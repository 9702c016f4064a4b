#include "foundation/DisplayText.h"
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

// The quota rows write their reset time every frame they are shown.
void BM_ResetWhenText(benchmark::State& state)
{
    L10n::set(AppLanguage::en);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const QDateTime reset = now.addSecs(20 * 3600);
    for (auto _ : state)
        benchmark::DoNotOptimize(DS::resetWhen(reset, now));
}

}

BENCHMARK(BM_TenThousandLookupsGerman);
BENCHMARK(BM_TenThousandLookupsSimplified);
BENCHMARK(BM_FormattedPhrase);
BENCHMARK(BM_ResetWhenText);
BENCHMARK_MAIN();
