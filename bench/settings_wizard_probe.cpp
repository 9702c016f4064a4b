// The wizard's agent probe runs on the main thread at every activation while the agents page shows, so
// a full refresh must stay well under a millisecond (budget: 1 ms) on a home holding every agent's files.
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/OnboardWizardModel.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

void BM_RefreshAgentsEveryFolder(benchmark::State& state)
{
    testsupport::TempDir home;
    setenv("TARNLIGHT_AGENT_HOME", home.path().c_str(), 1);
    unsetenv("CLAUDE_CONFIG_DIR");
    for (const char* folder : { ".grok", ".claude", ".codex", ".dsh", ".hermes", ".hermes-bonsai", ".workbuddy",
             ".codebuddy", ".local/bin", ".bun/bin" })
        std::filesystem::create_directories(home.file(folder));
    // A hook file that names a program which exists: the probe reads and parses it on every call.
    home.write("bin/brightmoor-hook", "#!/bin/sh\n");
    ::chmod(home.file("bin/brightmoor-hook").c_str(), 0755);
    home.write(".grok/hooks/brightmoor.json",
        R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":")" + home.file("bin/brightmoor-hook")
            + R"("}]}],"Stop":[{"hooks":[{"type":"command","command":")" + home.file("bin/brightmoor-hook")
            + R"("}]}]}})");

    UserDefaults defaults(home.file("defaults.json"));
    NotificationCenter center;
    OnboardWizardModel::Services services = OnboardWizardModel::Services::standard();
    services.defaults = &defaults;
    services.center = &center;
    OnboardWizardModel model(services);
    for (auto _ : state) {
        model.refreshAgents();
        benchmark::DoNotOptimize(model.agents());
    }
    if (model.agents().at(AgentID::grok) != WizardAgentState::connected
        || model.agents().at(AgentID::hermes) != WizardAgentState::automatic)
        state.SkipWithError("fixture not laid out as meant");
}
BENCHMARK(BM_RefreshAgentsEveryFolder)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
