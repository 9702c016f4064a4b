#include "app/ProgramIsland.h"

#include "agents/BridgeHosting.h"
#include "agents/ApprovalPresenter.h"
#include "agents/SessionArea.h"
#include "agents/SessionPageSources.h"
#include "agents/TerminalBridge.h"
#include "agents/TerminalHost.h"
#include "agents/TerminalList.h"
#include "agents/TerminalsWidget.h"
#include "app/MenuBarController.h"
#include "app/ProgramReadouts.h"
#include "app/SettingsControllerLink.h"
#include "app/UpdateChecker.h"
#include "app/UpdateCheckerSource.h"
#include "cat/CatWidgetCenter.h"
#include "devtools/DevTools.h"
#include "devtools/ProgramGeometrySources.h"
#include "devtools/PromoCapture.h"
#include "foundation/InputLog.h"
#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/CompactStyle.h"
#include "island/IslandBackdrop.h"
#include "island/IslandBand.h"
#include "island/IslandBattery.h"
#include "island/IslandCat.h"
#include "island/IslandChromeDriver.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandMotion.h"
#include "island/IslandNotices.h"
#include "island/IslandPreferences.h"
#include "island/IslandScreens.h"
#include "island/IslandServices.h"
#include "island/IslandShelf.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/PerfProbe.h"
#include "island/PromoClock.h"
#include "island/SystemLevels.h"
#include "island/WidgetFamilies.h"
#include "platform/DesktopEntries.h"
#include "platform/NotificationCenter.h"
#include "platform/PointerSource.h"
#include "platform/ScreenCapture.h"
#include "platform/SerialQueue.h"
#include "platform/SysfsPowerSupplies.h"
#include "platform/UserDefaults.h"
#include "platform/X11WindowServer.h"
#include "quota/PromoQuota.h"
#include "quota/ProviderDetector.h"
#include "quota/ResetWidget.h"
#include "quota/TokenUseWidget.h"
#include "quota/UsageWidget.h"
#include "records/MonotonicClock.h"
#include "records/SessionPaths.h"
#include "settings/AITab.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/GeneralTab.h"
#include "settings/HelperRefresh.h"
#include "settings/MusicSettingsViews.h"
#include "settings/NotifyTab.h"
#include "settings/OnboardWizard.h"
#include "settings/OnboardWizardController.h"
#include "settings/OnboardWizardModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsWindow.h"
#include "settings/WidgetSettingsViews.h"
#include "settings/kit/Brand.h"
#include "shelf/FileShelfPanel.h"
#include "shelf/FileShelfPanelContent.h"
#include "widgets/chat/WeChatWatcher.h"
#include "widgets/clock/Lunar.h"
#include "widgets/music/MusicCenter.h"
#include "widgets/music/MusicTint.h"
#include "widgets/music/MusicWidget.h"
#include "widgets/notes/NotesWidget.h"
#include "widgets/pomodoro/Pomodoro.h"
#include "widgets/pomodoro/PomodoroWidget.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/todo/TodoWidget.h"
#include "widgets/weather/WeatherCenter.h"
#include "widgets/weather/WeatherRecords.h"
#include "widgets/weather/WeatherWidget.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstdlib>

namespace {

// The program's services with the real terminal bridge, made before the island asks for it so the
// session rows can be built around it.
class ProgramServices final : public IslandServiceFactory {
public:
    std::shared_ptr<TerminalBridgeService> bridge = std::make_shared<TerminalBridge>();
    std::shared_ptr<TerminalBridgeService> makeBridge() override { return bridge; }
};

// The program's music centre, made on first use, and the desktop's window list, which the full-screen
// rule reads.
class ProgramMotionSources final : public IslandMotionSources {
public:
    NowPlayingSource* music() override { return &MusicCenter::shared(); }
    // A running focus block keeps an idle island shown; a paused one has no end time.
    bool pomodoroRunning() override { return Pomodoro::shared().running(); }
    const WindowServer& windowServer() override { return X11WindowServer::system(); }
};

// The music widget's transport buttons, while the player it shows can be driven; otherwise a click on
// the widget brings the player forward.
class ProgramInputSources final : public IslandInputSources {
public:
    std::vector<MusicControl> musicControls(SizeF size) override
    {
        std::optional<MusicWidget::Lines> lines = MusicWidget::lines();
        if (!lines || !lines->canControl)
            return {};
        std::vector<MusicControl> controls;
        for (const MusicWidget::Control& control : MusicWidget::controlRects(size))
            controls.push_back({ control.command, control.rect });
        return controls;
    }
};

class ProgramDrawingSources final : public IslandDrawingSources {
public:
    NowPlayingSource* music() override { return &MusicCenter::shared(); }
    std::optional<QImage> artwork(MusicPlayerID player) override
    {
        const auto& all = MusicCenter::shared().artwork();
        auto it = all.find(player);
        if (it == all.end() || it->second.image.isNull())
            return std::nullopt;
        return it->second.image;
    }
    QColor musicTint(MusicPlayerID player) override { return MusicTint::color(player); }
    // In promo mode the film's fixed readings are the frame's lines, and the first of them its quota
    // reading.
    std::optional<QuotaOverrideReading> quotaOverride() override
    {
        const auto& lines = Promo::quotaOverride();
        if (!lines || lines->empty())
            return std::nullopt;
        const QuotaReading& first = lines->front();
        return QuotaOverrideReading { first.provider, first.mark, first.snapshot, *lines };
    }
    // While the promo film runs, its fixed evening.
    std::optional<QDateTime> promoDate() override { return PromoClock::shared().date(); }
    double backdropStrength(IslandController& c) override
    {
        const IslandBackdrop& b = c.chrome().backdrop();
        return b.hasMedia() ? b.config().strength : 0;
    }
};

std::optional<std::string> processEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The battery from the machine's power sources, or from a folder laid out like
// /sys/class/power_supply that TARNLIGHT_POWER_SUPPLY_DIR names (a machine image or a test brings its
// own power sources that way).
IslandBattery::Environment programBattery()
{
    IslandBattery::Environment env = IslandBattery::Environment::standard();
    if (std::optional<std::string> root = processEnvironment("TARNLIGHT_POWER_SUPPLY_DIR"); root && !root->empty())
        env.supplies = std::make_shared<SysfsPowerSupplies>(*root);
    return env;
}

// The Open-Meteo services (forecast and geocoding) at another address when TARNLIGHT_OPEN_METEO_URL
// names one: a machine without the internet brings its own mirror of both, a test its local server.
void configureWeatherServices()
{
    std::optional<std::string> base = processEnvironment("TARNLIGHT_OPEN_METEO_URL");
    if (!base || base->empty())
        return;
    const QUrl url(QString::fromStdString(*base));
    if (!url.isValid())
        return;
    WeatherCenter::Environment env;
    env.forecastBase = url;
    env.geocodingBase = url;
    WeatherCenter::configureShared(std::move(env));
}

} // namespace

namespace ProgramIsland {

void installWidgetFamilies()
{
    configureWeatherServices();
    ::installWidgetFamilies();
    // The session rows and the approval card live in the terminals widget of the agents' code.
    TerminalsWidget::install();
    NotesWidget::install();
    PomodoroWidget::install();
    TodoWidget::install();
    // The card's date column carries the lunar date in a Chinese interface.
    WeatherWidget::Sources weather = WeatherWidget::Sources::standard();
    weather.lunar = Lunar::text;
    WeatherWidget::install(std::move(weather));
    UsageWidget::install();
    ResetWidget::install();
    TokenUseWidget::install();
    FileShelfPanel::setContentFactory([](FileShelfRuntime& runtime, QWidget* parent) -> QWidget* {
        FileShelfPanelContent::Style style { Brand::orange(), TextStyle::headline(), TextStyle::callout(),
            TextStyle::caption() };
        return new FileShelfPanelContent(runtime, *runtime.environment().store, *runtime.environment().prefs, style,
            FileShelfRowDragView::Environment::standard(), parent);
    });
    CompactPrefs::installSignature();
}

IslandController::Environment environment(IslandController* primary, std::shared_ptr<SettingsWindowLink> settings)
{
    IslandController::Environment env;
    env.defaults = &UserDefaults::standard();
    env.center = &NotificationCenter::defaultCenter();
    env.prefs = &Prefs::shared();
    // The preferences' default provider list offers the tools found on this machine.
    ProviderDetector::installInto(*env.prefs);
    // A promo film that was killed left the user's quota providers under its recovery key.
    if (!primary)
        PromoCapture::recoverProviders(*env.prefs);
    env.environment = processEnvironment;
    env.uptime = monotonicNow;
    env.pointer = PointerSource::system();
    env.inputLogPlace = &InputLogPlace::shared();
    env.installLogHooks = true;
    env.levels = &SystemLevels::shared();
    env.stickies = &StickyBoard::shared();
    env.chats = &WeChatWatcher::shared();
    env.terminalWindows = TerminalList::system();

    // The shared services: a further island takes the primary's, so only the primary's factory makes them.
    std::shared_ptr<TerminalBridgeService> bridge;
    if (primary) {
        bridge = primary->services().bridge;
        env.services = std::make_shared<IslandServiceFactory>();
    } else {
        // The closed island's readouts read the weather centre and hold the system sampler.
        ProgramReadouts::install();
        auto services = std::make_shared<ProgramServices>();
        bridge = services->bridge;
        env.services = services;
    }

    // The session area first: the layout, the geometry and the band ask it about the detail page. It reads
    // the terminals canvas and the level display's floor from the geometry and the layout's environment,
    // through links filled once those are made (weak, as they hold the session area).
    struct SessionPlaces {
        std::weak_ptr<IslandGeometry> geometry;
        std::weak_ptr<IslandLayout> layout;
    };
    auto places = std::make_shared<SessionPlaces>();
    SessionArea::Environment sessionEnv = SessionArea::Environment::standard();
    sessionEnv.terminalsCanvas = [places](IslandController& island) -> std::optional<WidgetCanvas> {
        std::shared_ptr<IslandGeometry> geometry = places->geometry.lock();
        return geometry ? geometry->terminalsCanvas(island) : std::nullopt;
    };
    sessionEnv.levelWindowFloor = [places](IslandController& island) {
        std::shared_ptr<IslandGeometry> geometry = places->geometry.lock();
        return geometry ? geometry->levelWindowFloor(island) : 0.0;
    };
    sessionEnv.layoutEnv = [places](IslandController& island) {
        std::shared_ptr<IslandLayout> layout = places->layout.lock();
        return layout ? layout->layoutEnv(island, false) : LayoutEnv {};
    };
    auto sessions = std::make_shared<SessionArea>(std::make_shared<BridgeHosting>(bridge), std::move(sessionEnv));
    env.sessions = sessions;
    auto geometry = std::make_shared<IslandGeometry>(std::make_shared<SessionGeometrySources>(sessions));
    auto layout = std::make_shared<IslandLayout>(std::make_shared<SessionLayoutSources>(sessions));
    places->geometry = geometry;
    places->layout = layout;
    env.geometry = geometry;
    env.layout = layout;
    env.motion = std::make_shared<IslandMotion>(std::make_shared<ProgramMotionSources>());
    env.preferences = std::make_shared<IslandPreferences>();
    env.widgets = std::make_shared<IslandEditorPart>(std::make_shared<LayoutStoreLayout>(*env.defaults));
    env.battery = std::make_shared<IslandBattery>(programBattery());
    env.shelf = std::make_shared<IslandShelf>();
    env.band = std::make_shared<IslandBand>(std::make_shared<SessionBandSources>(sessions));
    env.input = std::make_shared<IslandInput>(settings, std::make_shared<ProgramInputSources>());
    env.drawing = std::make_shared<IslandDrawing>(std::make_shared<ProgramDrawingSources>());
    env.snapshot = std::make_shared<IslandWidgetSnapshot>();
    env.notices = std::make_shared<IslandNotices>(IslandNoticeSources::program(env.chats));
    env.chrome
        = std::make_shared<IslandChromeDriver>(IslandChrome::Environment::standard(), IslandChromeDriver::BlurHint::window);
    // The cat's reason lines name the terminal that hosts a running session.
    env.cat = std::make_shared<IslandCat>(
        IslandCatSources::program([](const HostInfo& host) { return TerminalHost::name(host); }));
    // The event log and the promo clock; the timing probe's reports go to the developer folder.
    DevTools::Environment devtools = DevTools::Environment::standard();
    devtools.geometry = std::make_shared<ProgramGeometrySources>(settings, std::make_shared<BridgeHosting>(bridge));
    // The promo film polls and answers the primary's approval card, which its session area presents.
    std::weak_ptr<SessionArea> filmed = sessions;
    devtools.approvals.poll = [filmed] {
        if (std::shared_ptr<SessionArea> area = filmed.lock(); area && area->presenter())
            area->presenter()->pollApprovals();
    };
    devtools.approvals.building = [filmed] {
        std::shared_ptr<SessionArea> area = filmed.lock();
        return area && area->presenter() && area->presenter()->building();
    };
    devtools.approvals.decide = [filmed](const std::string& requestID, bool allow) {
        if (std::shared_ptr<SessionArea> area = filmed.lock(); area && area->presenter())
            area->presenter()->decide(requestID, allow);
    };
    // The self-test's update check goes to the shared checker, as the General page's button does.
    devtools.updates = std::make_shared<UpdateCheckerSource>(UpdateChecker::shared());
    env.devtools = std::make_shared<DevTools>(std::move(devtools));
    DevTools::installProbeReport(PerfProbe::shared(), SessionPaths::home(), *env.defaults);
    return env;
}

AppDelegate::Environment delegateEnvironment(std::function<void(IslandController::Environment&)> adjustIsland)
{
    AppDelegate::Environment env;
    env.defaults = &UserDefaults::standard();
    env.center = &NotificationCenter::defaultCenter();
    env.screens = ScreenSource::system();
    env.uptime = monotonicNow;
    env.environment = processEnvironment;
    // The islands' link to the settings window: the primary's, given to the further islands too, and
    // pointed at the controller as soon as the delegate makes it (at the latest when the primary mounts).
    auto settings = std::make_shared<SettingsControllerLink>();
    env.makeIsland = [settings, adjustIsland](const NotchScreen& notch, IslandController* primary) {
        IslandController::Environment island = environment(primary, settings);
        if (adjustIsland)
            adjustIsland(island);
        return new IslandController(notch, primary, std::move(island));
    };
    UserDefaults* defaults = env.defaults;
    std::shared_ptr<ScreenSource> screens = env.screens;
    env.makeSettingsController = [defaults, screens, settings]() {
        GeneralTab::install(std::make_shared<UpdateCheckerSource>(UpdateChecker::shared()));
        MusicSettingsViews::install();
        WidgetSettingsViews::install();
        NotifyTab::install();
        AITab::install();
        // The island joins later, when the primary island is made.
        std::unique_ptr<SettingsController> controller
            = SettingsWindow::makeProgramController(*defaults, screens, std::make_unique<SettingsModel>(nullptr));
        settings->attach(controller.get());
        return controller;
    };
    MenuBarController::Environment menu = MenuBarController::Environment::standard();
    menu.defaults = env.defaults;
    menu.center = env.center;
    env.makeMenuBar = [menu](QObject* owner) { return new MenuBarController(menu, owner); };
    env.updates = &UpdateChecker::shared();
    env.enforce = [](const SingleInstance::Launch& launch, InstanceChannel* channel) {
        return SingleInstance::enforce(launch, SingleInstance::Operations::real(channel));
    };
    env.migrateWeatherUnits = [] { WeatherUnits::migrate(); };
    env.installUrlHandler = [] {
        // Writing the entry runs xdg-mime; the launch does not wait for it, and a failure stays quiet.
        QString executable = QCoreApplication::applicationFilePath();
        static SerialQueue& queue = SerialQueue::lasting("tarnlight.url-handler");
        queue.async([executable] { DesktopEntries::installUrlHandler(executable); });
    };
    UserDefaults* wizardDefaults = env.defaults;
    env.presentWizard = [wizardDefaults](
                            std::function<IslandController*()> island, std::function<SettingsController*()> settings) {
        OnboardWizard::Environment wizard;
        wizard.defaults = wizardDefaults;
        wizard.environment = processEnvironment;
        // The window is made only on the first show: a quiet or finished start makes none.
        wizard.presenter = &OnboardWizardController::shared();
        wizard.island = OnboardWizardModel::primaryIsland(std::move(island));
        wizard.claudeSetup = OnboardWizardModel::settingsRoads([settings]() -> SettingsModel* {
            SettingsController* controller = settings ? settings() : nullptr;
            auto* controlled = controller ? dynamic_cast<ControlledSettingsModel*>(&controller->model()) : nullptr;
            return controlled ? &controlled->model() : nullptr;
        });
        OnboardWizard::presentIfNeeded(wizard);
    };
    env.screenCaptureAllowed = ScreenCapture::allowed();
    auto queue = std::make_shared<SerialQueue>("tarnlight.helper-refresh", SerialQueue::Priority::Utility);
    env.refreshHelpers
        = [queue](std::function<void(const QString&)> log) { startHelperRefresh(*queue, qApp, std::move(log)); };
    env.schedule = [](double seconds, std::function<void()> work) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), qApp, std::move(work));
    };
    return env;
}

}
