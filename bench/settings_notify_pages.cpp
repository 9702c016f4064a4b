/*
 * Times building the terminal page, building the notify tab, and one refresh with a terminal pane
 * and a sound pane alive. Each benchmark creates its Home first, so the environment already points
 * into a temporary folder when the settings model is made. The sound centre is the shared one,
 * used by both the tab and the sound pane.
 */
#include "foundation/L10n.h"
#include "foundation/SoundCenter.h"
#include "settings/NotifyTab.h"
#include "settings/SettingsModel.h"
#include "settings/TerminalPane.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A private home, so the model and the sound centre read and write nothing of the user's.
struct Home {
    // Declared first because the guards take their paths from it; they are also destroyed before
    // it.
    testsupport::TempDir dir;
    testsupport::EnvGuard home { "HOME", dir.file("home") };
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
};

void BM_BuildTerminalPage(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    for (auto _ : state) {
        auto* page = new TerminalPane(model, &host, [](AgentID) { return WizardAgentState::automatic; });
        benchmark::DoNotOptimize(page);
        // Deleted inside the timed loop, so the figure is build plus teardown.
        delete page;
    }
}
BENCHMARK(BM_BuildTerminalPage)->Unit(benchmark::kMicrosecond);

void BM_BuildNotifyTab(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    for (auto _ : state) {
        // Made without a parent, so the loop has to delete it.
        auto* tab = NotifyTab::make(model, SoundCenter::shared());
        benchmark::DoNotOptimize(tab);
        delete tab;
    }
}
BENCHMARK(BM_BuildNotifyTab)->Unit(benchmark::kMicrosecond);

// The once-a-second refresh while the window shows both pages and nothing changed: no row is rebuilt.
// Budget: 2 ms.
void BM_RefreshUnchanged(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    // Both panes belong to the host, which is declared after the model and so is destroyed, panes
    // included, while the model still exists.
    auto* terminal = new TerminalPane(model, &host, [](AgentID) { return WizardAgentState::automatic; });
    auto* sound = new SoundPane(SoundCenter::shared(), &host);
    host.resize(700, 3000);
    for (auto _ : state) {
        model.refresh();
        // The sound pane was not handed the model, so the loop updates it directly.
        sound->update();
        benchmark::DoNotOptimize(terminal);
    }
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    L10n::set(AppLanguage::zhHans);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
