#include "quota/ClaudeBridge.h"
#include "quota/QuotaClient.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// The Claude branch of a refresh runs on the main thread: the settings file and the quota file, both small.
void BM_RefreshClaude(benchmark::State& state)
{
    testsupport::TempDir dir;
    testsupport::EnvGuard home("HOME", dir.path());
    testsupport::EnvGuard root("TARNLIGHT_DATA_ROOT", std::nullopt);
    testsupport::EnvGuard xdg("XDG_DATA_HOME", std::nullopt);
    testsupport::EnvGuard config("CLAUDE_CONFIG_DIR", std::nullopt);
    dir.write(".claude/settings.json",
        R"({"model":"opus","permissions":{"allow":["Read","Edit"]},"statusLine":{"type":"command",)"
        R"("command":"/opt/tarnlight/libexec/tarnlight/tarnlight-statusline","padding":0}})");
    dir.write(".local/share/Brightmoor/providers/claude.json",
        R"({"captured_at":1781000000.25,"rate_limits":{"five_hour":{"resets_at":1781010000,"used_percentage":23.5},)"
        R"("seven_day":{"resets_at":1781500000,"used_percentage":41.2}}})");

    QuotaClient::Environment env;
    env.uptime = [] { return 1.0; };
    env.wallClock = [] { return 1781000100.0; };
    env.detection = [] {
        return std::map<ProviderID, ProviderInstall> { { ProviderID::claude,
            { true, QStringLiteral("/usr/bin/claude") } } };
    };
    auto readers = std::make_shared<QuotaReaders>();
    readers->claude = std::make_shared<ClaudeReader>();
    env.readers = readers;
    QuotaClient client(ProviderID::claude, env);
    for (auto _ : state) {
        client.refresh();
        benchmark::DoNotOptimize(client.snapshot());
    }
    if (client.state().kind() != QuotaState::Kind::ok)
        state.SkipWithError("the refresh did not read the file");
}
BENCHMARK(BM_RefreshClaude);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
