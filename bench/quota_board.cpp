#include "foundation/Prefs.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "quota/IslandQuotas.h"
#include "quota/QuotaClient.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const std::vector<ProviderID> everyProvider { ProviderID::grok, ProviderID::codex, ProviderID::claude,
    ProviderID::gemini, ProviderID::copilot, ProviderID::cursor, ProviderID::qwen, ProviderID::kimi };

QuotaClient::Environment quietClient()
{
    QuotaClient::Environment env;
    env.uptime = [] { return 1.0; };
    env.wallClock = [] { return 1781000000.0; };
    env.detection = [] { return std::map<ProviderID, ProviderInstall> {}; };
    env.readers = std::make_shared<QuotaReaders>();
    return env;
}

// `lines` runs for every drawn frame of the island: eight providers, their icons already looked up, the list
// read from the preferences as the island reads it.
void BM_BoardLinesEightProviders(benchmark::State& state)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter center;
    Prefs prefs(defaults, center);
    prefs.setQuotaProviders(everyProvider);
    QuotaClient primary(ProviderID::grok, quietClient());
    QuotaSnapshot snapshot;
    snapshot.provider = ProviderID::grok;
    snapshot.percent = 40;
    snapshot.planName = QStringLiteral("GrokBuild");
    snapshot.others.push_back(QuotaWindow { 20, 300, std::nullopt });
    primary.finish(0, snapshot);

    IslandQuotas::Environment env;
    env.uptime = [] { return 1.0; };
    env.providers = [&prefs] { return prefs.quotaProviders(); };
    env.icon = [](ProviderID provider) -> std::optional<QImage> {
        if (provider == ProviderID::codex)
            return QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        return std::nullopt;
    };
    env.makeClient = [](ProviderID provider) { return std::make_unique<QuotaClient>(provider, quietClient()); };
    IslandQuotas board(primary, env);
    board.sync();
    for (auto _ : state)
        benchmark::DoNotOptimize(board.lines());
}
BENCHMARK(BM_BoardLinesEightProviders);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
