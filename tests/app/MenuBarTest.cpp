#include "app/MenuBarController.h"

#include "AppFakes.h"
#include "settings/SettingsController.h"
#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "island/IslandFixture.h"
#include "island/IslandPanel.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

class MenuBar : public ::testing::Test, public IslandFixture {
protected:
    int checks = 0;
    int quits = 0;
    MenuBarController menu { environment() };

    MenuBarController::Environment environment()
    {
        MenuBarController::Environment e;
        e.defaults = &defaults;
        e.center = &center;
        e.checkUpdates = [this] { ++checks; };
        e.quit = [this] { ++quits; };
        return e;
    }

    static QStringList titlesFor(bool hidden)
    {
        return { L(hidden ? QStringLiteral("显示灵动岛") : QStringLiteral("隐藏灵动岛")), L(QStringLiteral("设置…")),
            L(QStringLiteral("关于 tarnlight")), L(QStringLiteral("检查更新")), QStringLiteral("-"),
            L(QStringLiteral("退出")) };
    }
};

TEST_F(MenuBar, TheFirstTitleFollowsTheHiddenKey)
{
    menu.install([] {}, [] {});
    EXPECT_EQ(menu.titles(), titlesFor(false));
    defaults.setBool(MenuBarController::hiddenKey, true);
    menu.menuNeedsUpdate();
    EXPECT_EQ(menu.titles(), titlesFor(true));
    EXPECT_EQ(menu.item()->toolTip(), L(QStringLiteral("灵动岛")));
    EXPECT_EQ(menu.accessibleName(), L(QStringLiteral("灵动岛")));
}

TEST_F(MenuBar, WithoutAnUpdateSourceTheCheckItemSaysSoAndIsOff)
{
    bool sourceSet = false;
    MenuBarController::Environment e = environment();
    e.updateSourceSet = [&] { return sourceSet; };
    MenuBarController bar(e);
    bar.install([] {}, [] {});
    QStringList titles = titlesFor(false);
    titles[3] = L(QStringLiteral("没有设置更新源"));
    EXPECT_EQ(bar.titles(), titles);
    QAction* item = bar.menu()->actions()[3];
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(checks, 0);

    // A source set later: the menu offers the check the next time it opens.
    sourceSet = true;
    bar.menuNeedsUpdate();
    EXPECT_EQ(bar.titles(), titlesFor(false));
    EXPECT_TRUE(bar.menu()->actions()[3]->isEnabled());
}

TEST_F(MenuBar, TogglingWithAndWithoutAnIsland)
{
    menu.install([] {}, [] {});
    // No island: the key alone.
    menu.toggleIsland();
    EXPECT_EQ(defaults.boolean(MenuBarController::hiddenKey), true);
    menu.toggleIsland();
    EXPECT_EQ(defaults.boolean(MenuBarController::hiddenKey), false);

    auto a = island();
    a->window()->orderFront();
    menu.island = a.get();
    menu.toggleIsland();
    EXPECT_EQ(defaults.boolean(MenuBarController::hiddenKey), true);
    EXPECT_FALSE(a->window()->isVisible());
    menu.menuNeedsUpdate();
    menu.menu()->actions().front()->trigger();
    EXPECT_EQ(defaults.boolean(MenuBarController::hiddenKey), false);
    EXPECT_TRUE(a->window()->isVisible());
}

TEST_F(MenuBar, ASecondInstallReplacesOnlyTheActions)
{
    std::vector<std::string> calls;
    menu.install([&] { calls.push_back("settings 1"); }, [&] { calls.push_back("about 1"); });
    QSystemTrayIcon* item = menu.item();
    QMenu* m = menu.menu();
    menu.install([&] { calls.push_back("settings 2"); }, [&] { calls.push_back("about 2"); });
    EXPECT_EQ(menu.item(), item);
    EXPECT_EQ(menu.menu(), m);
    menu.openSettings();
    menu.checkUpdates();
    menu.quit();
    EXPECT_EQ(calls, (std::vector<std::string> { "settings 2", "about 2" }));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(quits, 1);
}

class Settings : public ::testing::Test, public IslandFixture {
protected:
    std::shared_ptr<FixedScreenSource> screens = std::make_shared<FixedScreenSource>();
    std::shared_ptr<FakeSettingsRecord> r = std::make_shared<FakeSettingsRecord>();
    SettingsController controller { fakeSettingsParts(r), defaults, screens };

    void SetUp() override { screens->list = { fakeScreen("eDP-1", 0), fakeScreen("HDMI-A-1", 1512, 1920, 1080) }; }
};

// The laptop (1512 × 982) with the external screen (1920 × 1080) to its right.
TEST_F(Settings, ASavedFrameOpensFittedToTheScreens)
{
    struct Case {
        const char* name;
        const char* saved;
        // Nothing: the window is centred as it is.
        std::optional<QRect> frame;
    };
    const std::vector<Case> cases = {
        { "on the laptop", "200 150 900 620", QRect(200, 150, 900, 620) },
        { "on the external screen", "2000 300 900 620", QRect(2000, 300, 900, 620) },
        { "over the laptop's left edge: moved onto it", "-680 100 900 620", QRect(0, 100, 900, 620) },
        { "straddling both, most on the external one: onto it", "1200 100 900 620", QRect(1512, 100, 900, 620) },
        { "smaller than the window's smallest: grown about its centre", "200 150 720 560",
            QRect(120, 130, 880, 600) },
        { "off every screen: centred on the laptop", "9000 9000 900 620", QRect(306, 181, 900, 620) },
        { "not a frame", "wide", std::nullopt },
        { "no size", "10 10 0 0", std::nullopt },
    };
    for (const Case& c : cases) {
        r->visible = false;
        r->introPending = false;
        r->centred = 0;
        r->frame = { 1, 1, 720, 560 };
        defaults.setString(SettingsController::frameKey, c.saved);
        controller.show();
        EXPECT_EQ(r->centred == 0, c.frame.has_value()) << c.name;
        if (c.frame)
            EXPECT_EQ(r->frame, *c.frame) << c.name;
        EXPECT_TRUE(r->introPending) << c.name;
    }
    EXPECT_EQ(r->made, 1);
}

TEST_F(Settings, AVisibleWindowIsNeitherMovedNorIntroducedButFrontedAndLogged)
{
    auto a = island();
    controller.setIsland(a.get());
    r->visible = true;
    r->frame = { 5, 6, 700, 500 };
    controller.show(SettingsPane::general);
    EXPECT_EQ(r->frame, QRect(5, 6, 700, 500));
    EXPECT_FALSE(r->introPending);
    EXPECT_EQ(r->fronted, 1);
    EXPECT_EQ(r->selections.size(), 1u);
    EXPECT_EQ(logLines().back(), "settings open pane=general");

    controller.show(SettingsPane::sound);
    ASSERT_EQ(r->selections.size(), 2u);
    EXPECT_EQ(r->selections[1].second, SettingsPane::general);
    controller.show();
    EXPECT_EQ(r->selections.size(), 2u);
    EXPECT_EQ(logLines().back(), "settings open pane=sound");
}

}
