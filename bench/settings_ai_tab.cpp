#include "foundation/L10n.h"
#include "settings/AITab.h"
#include "settings/ProviderDetail.h"
#include "settings/ProvidersPane.h"
#include "settings/SettingsModel.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>

namespace {

// A private home, so the model reads and writes nothing of the user's.
struct Home {
    testsupport::TempDir dir;
    testsupport::EnvGuard home { "HOME", dir.file("home") };
    testsupport::EnvGuard data { "XDG_DATA_HOME", dir.file("share") };
    testsupport::EnvGuard config { "XDG_CONFIG_HOME", dir.file("config") };
};

QuotaReading reading(ProviderID provider, int percent)
{
    QuotaSnapshot s;
    s.provider = provider;
    s.percent = percent;
    s.percentExact = percent + 0.25;
    s.planName = QStringLiteral("Pro");
    s.windowMinutes = 300;
    s.resetDate = QDateTime::fromSecsSinceEpoch(1800000000);
    s.others = { { 12, 10080, QDateTime::fromSecsSinceEpoch(1800100000) }, { 40, 1440, std::nullopt } };
    QuotaReading r;
    r.provider = provider;
    r.snapshot = s;
    return r;
}

void BM_BuildAITab(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    model.setQuotaLines(
        { reading(ProviderID::grok, 10), reading(ProviderID::codex, 20), reading(ProviderID::claude, 30) });
    for (auto _ : state) {
        auto* tab = AITab::make(model);
        benchmark::DoNotOptimize(tab);
        delete tab;
    }
}
BENCHMARK(BM_BuildAITab)->Unit(benchmark::kMicrosecond);

// The page shown with three readings; each refresh changes one of them (Codex's percent). Only that
// block is rebuilt and the page laid out again. Budget: 3 ms.
void BM_RefreshOneReadingChanged(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    model.setQuotaLines(
        { reading(ProviderID::grok, 10), reading(ProviderID::codex, 20), reading(ProviderID::claude, 30) });
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* pane = new ProvidersPane(model, &host);
    pane->setGeometry(0, 0, 840, 1600);
    host.resize(840, 1600);
    host.show();
    QApplication::processEvents();
    const int builtBefore = pane->detail()->builtBlocks();
    int percent = 20;
    for (auto _ : state) {
        percent = percent == 20 ? 21 : 20;
        model.setQuotaLines(
            { reading(ProviderID::grok, 10), reading(ProviderID::codex, percent), reading(ProviderID::claude, 30) });
        // The relayout the change asks for, as the next turn of the event loop runs it.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(pane);
    }
    state.counters["blocks built per refresh"]
        = double(pane->detail()->builtBlocks() - builtBefore) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RefreshOneReadingChanged)->Unit(benchmark::kMicrosecond);

// The once-a-second refresh with nothing changed: nothing is rebuilt.
void BM_RefreshUnchanged(benchmark::State& state)
{
    Home home;
    SettingsModel model(nullptr);
    model.setQuotaLines(
        { reading(ProviderID::grok, 10), reading(ProviderID::codex, 20), reading(ProviderID::claude, 30) });
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    auto* pane = new ProvidersPane(model, &host);
    host.resize(840, 1600);
    for (auto _ : state) {
        model.setQuotaLines(
            { reading(ProviderID::grok, 10), reading(ProviderID::codex, 20), reading(ProviderID::claude, 30) });
        benchmark::DoNotOptimize(pane);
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
