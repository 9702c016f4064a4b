#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "platform/LoginItemStatus.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsModel.h"
#include "settings/UpdateSource.h"
#include "settings/kit/KitContext.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

// A check that never ends: the page must show "checking" without waiting for any answer.
class PendingUpdates final : public UpdateSource {
public:
    const UpdateStatus& status() const override { return m_status; }
    const std::optional<QString>& skipped() const override { return m_skipped; }
    void check(bool, bool) override { }
    void openDownload() override { }
    void skip(const QString&) override { }
    QString localVersion() const override { return QStringLiteral("1.0.0"); }

private:
    UpdateStatus m_status { UpdateStatus::Kind::checking, {}, {}, {}, {} };
    std::optional<QString> m_skipped;
};

// Builds the General tab as the window does and lays it out at the window's size. The login item is
// read by a query that takes half a second on its queue; a build that waited for it would show here.
void BM_BuildGeneralPage(benchmark::State& state)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotificationCenter center;
    Prefs prefs(defaults, center, Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } });
    LoginItemStatus login([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return DesktopEntries::LoginStatus::enabled;
    });
    SettingsModel::Services services;
    services.prefs = &prefs;
    services.login = &login;
    SettingsModel model(services);
    PendingUpdates updates;
    QWidget host;
    setSettingsContext(&host, { ColorScheme::light, true, &model });
    host.resize(980, 720);
    // The first page of the process also loads fonts, the cat's art and the icon; measured apart.
    QElapsedTimer first;
    first.start();
    delete GeneralTab::make(model, updates);
    state.counters["first_build_ms"] = first.nsecsElapsed() / 1e6;
    double slowest = 0;
    double buildMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        login.refresh(true);
        model.refresh();
        GeneralTab* tab = GeneralTab::make(model, updates);
        tab->setParent(&host);
        buildMs += timer.nsecsElapsed() / 1e6;
        tab->setGeometry(0, 0, 980, 720);
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        tab->render(&image);
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        delete tab;
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["build_only_ms"] = buildMs / double(state.iterations());
    state.counters["login_read_pending"] = login.isReading() ? 1 : 0;
}
BENCHMARK(BM_BuildGeneralPage)->Unit(benchmark::kMillisecond)->Iterations(30);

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
