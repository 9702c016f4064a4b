#include "BuildPaths.h"
#include "quota/CodexReader.h"
#include "quota/QuotaClient.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

// What a Codex refresh costs the main thread: the branch hands the read to a worker and returns. Every
// iteration refreshes a client of its own (a busy client would return at once); each read fails quickly
// (no such program, no logs) on the workers while the main thread goes on.
void BM_CodexRefreshMainThread(benchmark::State& state)
{
    testsupport::TempDir home;
    QuotaClient::Environment env;
    env.uptime = [] { return 1.0; };
    env.wallClock = [] { return 1781000000.0; };
    env.detection = [] { return std::map<ProviderID, ProviderInstall> {}; };
    CodexQuotaReader::Environment reader;
    reader.binary = [] { return std::optional<std::string>("/nonexistent/codex"); };
    std::string path = home.path();
    reader.home = [path] { return path; };
    auto readers = std::make_shared<QuotaReaders>();
    readers->codex = std::make_shared<CodexQuotaReader>(reader);
    env.readers = readers;
    constexpr int clients = 2000;
    std::vector<std::unique_ptr<QuotaClient>> pool;
    for (int i = 0; i < clients; ++i)
        pool.push_back(std::make_unique<QuotaClient>(ProviderID::codex, env));
    std::size_t next = 0;
    for (auto _ : state)
        pool[next++]->refresh();
    CodexQuotaReader::pool().waitForDone();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CodexRefreshMainThread)->Iterations(2000);

// One whole live read against the stand-in app server: launch, initialize, ask, answer, clean-up.
void BM_CodexLiveRead(benchmark::State& state)
{
    CodexReader::Texts texts = CodexReader::Texts::current();
    CodexReader::EnvironmentMap environment = CodexReader::processEnvironment();
    environment["FAKE_CODEX_MODE"] = "answer";
    for (auto _ : state) {
        auto result = CodexReader::live(TARNLIGHT_FAKE_CODEX, {}, texts, environment);
        if (!std::holds_alternative<QuotaSnapshot>(result))
            state.SkipWithError("the live read failed");
    }
}
BENCHMARK(BM_CodexLiveRead)->Unit(benchmark::kMillisecond)->Iterations(50);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
