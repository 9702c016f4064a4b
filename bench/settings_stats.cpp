#include "quota/QuotaClient.h"
#include "settings/StatsModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

class SilentReader : public QuotaReader {
public:
    void read(QuotaClient&, QuotaAnswer) override { }
};

// The page's 20 s tick with Grok, Codex and Claude Code installed and none of them due: what is left
// is the detection's cached answer, the client look-ups and the age checks. The scan and the reads
// themselves are left out (the rescan is already running, the readers answer nothing).
void BM_StatsRefreshThreeInstalled(benchmark::State& state)
{
    double uptime = 10'000;
    std::map<ProviderID, ProviderInstall> installs;
    for (ProviderID p : { ProviderID::grok, ProviderID::codex, ProviderID::claude, ProviderID::gemini })
        installs[p] = ProviderInstall { true, QStringLiteral("/usr/bin/tool") };
    auto readers = std::make_shared<QuotaReaders>();
    readers->grok = readers->codex = readers->claude = std::make_shared<SilentReader>();

    StatsModel::Environment env;
    env.uptime = [&uptime] { return uptime; };
    env.detection = [&installs] { return installs; };
    env.rescan = [](std::function<void()>) {};
    env.makeClient = [&](ProviderID provider) {
        QuotaClient::Environment c;
        c.uptime = [&uptime] { return uptime; };
        c.wallClock = [] { return 1'781'000'000.0; };
        c.detection = [&installs] { return installs; };
        c.readers = readers;
        return std::make_unique<QuotaClient>(provider, c);
    };
    StatsModel model(env);
    model.refresh(StatsModel::Force::yes);
    uptime += 1;
    for (auto _ : state) {
        model.refresh(StatsModel::Force::no);
        benchmark::DoNotOptimize(model.quotaRevision());
    }
}
BENCHMARK(BM_StatsRefreshThreeInstalled)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
