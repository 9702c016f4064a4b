#include "app/SettingsControllerLink.h"

#include "AppFakes.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The islands may ask before the delegate made the controller and after it let the controller go (the
// process ending); neither may reach a window.
TEST(SettingsControllerLink, ReachesTheControllerOnlyWhileItLives)
{
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    NotificationCenter center;
    SettingsControllerLink link;

    link.show(SettingsPane::todo);
    link.refresh();
    EXPECT_EQ(link.controller(), nullptr);

    auto record = std::make_shared<FakeSettingsRecord>();
    auto controller = std::make_unique<SettingsController>(
        fakeSettingsParts(record, nullptr, nullptr, &center), defaults, std::make_shared<CountingScreens>());
    link.attach(controller.get());
    EXPECT_EQ(link.controller(), controller.get());

    link.show(SettingsPane::todo);
    EXPECT_EQ(record->pane, SettingsPane::todo);
    EXPECT_EQ(record->fronted, 1);
    // No page keeps the one the window shows.
    link.show(std::nullopt);
    EXPECT_EQ(record->pane, SettingsPane::todo);
    EXPECT_EQ(record->fronted, 2);
    const int refreshed = record->refreshed;
    link.refresh();
    EXPECT_EQ(record->refreshed, refreshed + 1);

    controller.reset();
    EXPECT_EQ(link.controller(), nullptr);
    link.show(SettingsPane::general);
    link.refresh();
    EXPECT_EQ(record->fronted, 2);
    EXPECT_EQ(record->refreshed, refreshed + 1);
}

}
