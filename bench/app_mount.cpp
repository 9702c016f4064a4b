#include "app/IslandMounter.h"
#include "foundation/InputLog.h"
#include "foundation/Prefs.h"
#include "island/IslandDrawing.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandScreens.h"
#include "island/PagelessSources.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/UserDefaults.h"
#include "island/PagelessSources.h"
#include "support/NoSessionArea.h"
#include "support/NoDevTools.h"
#include "support/QuietChrome.h"
#include "support/NoWidgetArea.h"
#include "support/QuietInput.h"
#include "support/QuietOwners.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

// A mount that finds every screen as it was: what the three extra runs after each screen change cost.
static void BM_MountNothingChanged(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("TARNLIGHT_DATA_ROOT", dir.filePath(QStringLiteral("data")).toUtf8());
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")).toStdString());
    defaults.setString("island.displayPolicy", "all");
    NotificationCenter center;
    Prefs prefs(defaults, center);
    InputLogPlace logPlace(dir.path().toStdString());

    auto screens = std::make_shared<FixedScreenSource>();
    for (int i = 0; i < state.range(0); ++i) {
        ScreenInfo s;
        s.name = QStringLiteral("DP-%1").arg(i);
        s.frame = { 1920.0 * i, 0, 1920, 1080 };
        s.visibleFrame = s.frame;
        screens->list.push_back(s);
    }
    IslandMounter::Environment env;
    env.screens = screens;
    env.policy = [&defaults] { return RuntimePrefs::display(defaults); };
    env.makeIsland = [&](const NotchScreen& notch, IslandController* primary) {
        IslandController::Environment e;
        e.defaults = &defaults;
        e.center = &center;
        e.prefs = &prefs;
        e.environment = [](const char*) { return std::optional<std::string>(); };
        e.pointer = std::make_shared<FakePointerSource>();
        e.inputLogPlace = &logPlace;
        e.widgets = testsupport::noWidgetArea();
        e.drawing = std::make_shared<IslandDrawing>();
        e.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        e.devtools = std::make_shared<testsupport::NoDevTools>();
        e.chrome = testsupport::quietChrome();
        e.layout = std::make_shared<IslandLayout>(std::make_shared<PagelessLayoutSources>());
        e.input = testsupport::quietInput();
        e.sessions = std::make_shared<testsupport::NoSessionArea>();
        testsupport::giveQuietOwners(e);
        return new IslandController(notch, primary, e);
    };
    IslandMounter mounter(env);
    mounter.mountIfNeeded();
    for (auto _ : state)
        mounter.mountIfNeeded();
    mounter.stopAll();
}
BENCHMARK(BM_MountNothingChanged)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
