#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandScreens.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/AnimationCard.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/ExpandMethodCard.h"
#include "settings/FakeSettingsIsland.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsTabContent.h"
#include "settings/SettingsWindow.h"
#include "settings/SizeCard.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

class NoScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
};

// The Island tab as a column of the interaction section's real cards over the fake island; the
// General tab a plain page. Both are built the first time they show.
void registerTabs()
{
    SettingsTabContent::setFactory(SettingsTab::island, [](SettingsModel& model) {
        auto* tab = new QWidget;
        auto* column = new QVBoxLayout(tab);
        column->setSpacing(18);
        column->addWidget(new ExpandMethodCard(model));
        column->addWidget(new AnimationCard(model));
        column->addWidget(new RuntimeSettingsSections(model, [] { return QStringList { "eDP-1" }; }));
        column->addWidget(new SizeCard(model));
        return tab;
    });
    SettingsTabContent::setFactory(SettingsTab::general, [](SettingsModel&) { return new QWidget; });
}

// A settings window over temporary preferences and a fake island, not yet shown.
struct Window {
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    Prefs prefs { defaults, center, Prefs::Neighbours { .providerDetector = [] { return ProviderDetection::result_type(); } } };
    std::shared_ptr<FakeSettingsIsland> island = std::make_shared<FakeSettingsIsland>();
    std::unique_ptr<SettingsController> controller;
    SettingsWindow* window = nullptr;

    Window()
    {
        SettingsModel::Services s;
        s.prefs = &prefs;
        s.island = island;
        s.uptime = [] { return 1000.0; };
        s.after = [](double, std::function<void()>) { };
        controller = SettingsWindow::makeProgramController(
            defaults, std::make_shared<NoScreens>(), std::make_unique<SettingsModel>(s));
        window = static_cast<SettingsWindow*>(&controller->surface());
    }

    SettingsModel& model() { return static_cast<ControlledSettingsModel&>(controller->model()).model(); }

    // Everything laid out and drawn once, as the first frame on screen would be.
    void paint(QImage& target)
    {
        QCoreApplication::processEvents();
        window->window()->centralWidget()->render(&target);
    }
};

QImage frame()
{
    QImage image(1960, 1440, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

// Opening the window on the Island tab: the view, the rail, the tab's cards built on first show and the
// first paint.
void BM_FirstShow(benchmark::State& state)
{
    registerTabs();
    QImage target = frame();
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>();
        state.ResumeTiming();
        w->controller->show(SettingsPane::island);
        w->paint(target);
        state.PauseTiming();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond);

// A language change: the old tree goes on the next turn of the loop, the new one is built with the
// Island tab's cards and painted.
void BM_LanguageRebuild(benchmark::State& state)
{
    registerTabs();
    Window w;
    QImage target = frame();
    w.controller->show(SettingsPane::island);
    w.paint(target);
    bool english = true;
    for (auto _ : state) {
        L10n::set(english ? AppLanguage::en : AppLanguage::de);
        english = !english;
        w.model().setLanguageRevision(w.model().languageRevision() + 1);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.paint(target);
    }
    L10n::set(AppLanguage::system);
}
BENCHMARK(BM_LanguageRebuild)->Unit(benchmark::kMillisecond);

// Back to a tab that is already built: the page change and the paint.
void BM_TabSwitch(benchmark::State& state)
{
    registerTabs();
    Window w;
    QImage target = frame();
    w.controller->show(SettingsPane::island);
    w.paint(target);
    w.model().setPane(SettingsPane::general);
    w.paint(target);
    bool island = true;
    for (auto _ : state) {
        w.model().setPane(island ? SettingsPane::island : SettingsPane::general);
        island = !island;
        w.paint(target);
    }
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
