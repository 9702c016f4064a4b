#include "app/AppDelegate.h"

#include "AppFakes.h"
#include "app/InstanceChannel.h"
#include "app/IslandMounter.h"
#include "app/MenuBarController.h"
#include "island/IslandController.h"
#include "island/IslandFixture.h"
#include "settings/HelperRefresh.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class Delegate : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<CountingScreens> screens = std::make_shared<CountingScreens>();
    std::shared_ptr<FakeSettingsRecord> settings;
    double systemUptime = 600;
    SingleInstance::Outcome outcome = SingleInstance::Outcome::goOn;
    int migrations = 0;
    int handlerInstalls = 0;
    std::vector<double> scheduled;
    std::vector<std::function<void()>> pending;
    std::unique_ptr<MenuBarController> menu;
    std::unique_ptr<AppDelegate> delegate;

    void SetUp() override
    {
        screens->list = { fakeScreen("eDP-1", 0) };
        MenuBarController::Environment m;
        m.defaults = &defaults;
        m.center = &center;
        menu = std::make_unique<MenuBarController>(m);
        delegate = std::make_unique<AppDelegate>(environment());
    }

    void TearDown() override
    {
        delegate->stopIslands();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppDelegate::Environment environment()
    {
        AppDelegate::Environment e;
        e.defaults = &defaults;
        e.center = &center;
        e.screens = screens;
        e.uptime = [this] { return systemUptime; };
        e.environment = [this](const char* name) -> std::optional<std::string> {
            auto it = environment_.find(name);
            return it == environment_.end() ? std::nullopt : std::optional(it->second);
        };
        e.makeIsland = [this](const NotchScreen& notch, IslandController* primary) {
            return new IslandController(notch, primary, env());
        };
        e.makeSettingsController = [this]() {
            settings = std::make_shared<FakeSettingsRecord>();
            return std::make_unique<SettingsController>(fakeSettingsParts(settings, nullptr, nullptr, &center), defaults, screens);
        };
        e.menuBar = menu.get();
        e.enforce = [this](const SingleInstance::Launch&, InstanceChannel*) { return outcome; };
        e.migrateWeatherUnits = [this] { ++migrations; };
        e.installUrlHandler = [this] { ++handlerInstalls; };
        e.refreshHelpers = [](std::function<void(const QString&)> log) {
            log(QString::fromStdString(helpersUpdatedLine({ "a", "b" })));
        };
        e.schedule = [this](double seconds, std::function<void()> work) {
            scheduled.push_back(seconds);
            pending.push_back(std::move(work));
        };
        return e;
    }

    std::map<std::string, std::string> environment_;

    void launch(std::vector<std::string> arguments = {})
    {
        ASSERT_TRUE(delegate->willFinishLaunching(arguments));
        delegate->didFinishLaunching();
    }

    bool settingsShown() { return settings && settings->fronted > 0; }

    bool logged(const std::string& line)
    {
        for (const std::string& l : logLines())
            if (l == line)
                return true;
        return false;
    }
};

TEST_F(Delegate, TheSettingsWindowOpensOnlyOnAManualLaunchTwoMinutesAfterBoot)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        double uptime;
        bool quiet;
        bool opens;
    };
    const std::vector<Case> cases = {
        { "login item at 30 s", { "--login-item" }, 30, false, false },
        { "manual at 119 s", {}, 119.9, false, false },
        { "manual at 120 s", {}, 120, false, true },
        { "manual, unknown arguments ignored", { "--bogus", "x" }, 600, false, true },
        { "quiet", {}, 600, true, false },
        { "link", { "tarnlight://notify?title=hi" }, 600, false, false },
    };
    for (const Case& c : cases) {
        TearDown();
        settings.reset();
        environment_.clear();
        if (c.quiet)
            environment_["TARNLIGHT_QUIET"] = "1";
        systemUptime = c.uptime;
        delegate = std::make_unique<AppDelegate>(environment());
        launch(c.arguments);
        EXPECT_EQ(settingsShown(), c.opens) << c.name;
        if (c.opens)
            EXPECT_FALSE(settings->pane) << c.name;
    }
}

TEST_F(Delegate, TheLaunchLineAndTheHelperLine)
{
    systemUptime = 30.9;
    launch({ "--login-item" });
    EXPECT_TRUE(delegate->launchedAsLoginItem());
    EXPECT_TRUE(logged("launch tarnlight screenCapture=1 loginItem=1 uptime=30"));
    EXPECT_TRUE(logged("helpers updated a,b"));
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(handlerInstalls, 1);
    EXPECT_EQ(menu->island.data(), delegate->island());
}

TEST_F(Delegate, AYieldingCopyStopsBeforeTheWeatherUnits)
{
    outcome = SingleInstance::Outcome::exitNow;
    EXPECT_FALSE(delegate->willFinishLaunching({}));
    EXPECT_EQ(migrations, 0);
}

TEST_F(Delegate, AHandOverNobodyTookEndsWithAFailureNamingThePath)
{
    outcome = SingleInstance::Outcome::handOverFailed;
    testsupport::TempDir runtime;
    testsupport::EnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    std::filesystem::create_directories(runtime.file("tarnlight.sock"));
    InstanceChannel channel;
    EXPECT_FALSE(channel.listen());
    EXPECT_FALSE(delegate->willFinishLaunching({ "tarnlight://notify?title=a" }, &channel));
    EXPECT_EQ(delegate->exitStatus(), 1);
    EXPECT_EQ(delegate->exitLine().toStdString(),
        "tarnlight: a copy is running but cannot be reached: " + runtime.file("tarnlight.sock") + " is a folder");
    EXPECT_EQ(migrations, 0);

    // Without the channel's own word, the line still names where it looked.
    auto second = std::make_unique<AppDelegate>(environment());
    EXPECT_FALSE(second->willFinishLaunching({}));
    EXPECT_EQ(second->exitLine().toStdString(),
        "tarnlight: a copy is running but did not answer at " + runtime.file("tarnlight.sock"));
}

TEST_F(Delegate, ReopenLogsAndShowsTheSettingsWindow)
{
    systemUptime = 10;
    launch();
    EXPECT_FALSE(settingsShown());
    delegate->reopen();
    EXPECT_TRUE(logged("reopen"));
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(logged("settings open pane=-"));
}

TEST_F(Delegate, OnlyADisplayPolicyChangeMountsAgain)
{
    launch();
    int reads = screens->reads;
    defaults.setString("island.hideWhenIdle", "true");
    center.post(RuntimePrefs::didChange);
    EXPECT_EQ(screens->reads, reads);
    defaults.setString("island.displayPolicy", "all");
    center.post(RuntimePrefs::didChange);
    EXPECT_EQ(screens->reads, reads + 1);
    center.post(RuntimePrefs::didChange);
    EXPECT_EQ(screens->reads, reads + 1);
}

TEST_F(Delegate, AScreenChangeMountsAtOnceNextTurnAndTwiceMore)
{
    launch();
    IslandController* primary = delegate->island();
    int reads = screens->reads;
    delegate->screensChanged();
    EXPECT_EQ(screens->reads, reads + 1);
    EXPECT_EQ(scheduled, (std::vector<double> { 0, 0.35, 0.9 }));
    for (auto& work : pending)
        work();
    EXPECT_EQ(screens->reads, reads + 4);
    EXPECT_EQ(delegate->island(), primary);
}

TEST_F(Delegate, LinksReachThePrimaryIslandOrAreRefusedInItsLog)
{
    launch();
    delegate->openUrls({ QStringLiteral("tarnlight://bogus") });
    bool refused = false;
    for (const std::string& line : logLines())
        refused = refused || line.starts_with("url refused: ");
    EXPECT_TRUE(refused);
}

}
