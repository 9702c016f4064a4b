/*
 * Tests the settings controller against fake parts that note each effect in a shared record, so no
 * real window, menu or clock is involved. Showing, hiding and closing go through the controller or
 * the fake window, time moves only when the fake scheduler is advanced, and preference changes
 * arrive through the notification center. Counts are mostly compared with a value taken just
 * before the step, because earlier steps may have raised them.
 */
#include "settings/SettingsController.h"

#include "foundation/L10n.h"
#include "foundation/Prefs.h"
#include "island/IslandFixture.h"
#include "island/IslandScreens.h"
#include "settings/FakeSettingsParts.h"
#include "settings/kit/FakeScheduler.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Gives the controller a screen list that the test decides.
class FixedScreens final : public ScreenSource {
public:
    std::vector<ScreenInfo> list;
    std::vector<ScreenInfo> screens() const override { return list; }
};

class SettingsControllerTest : public ::testing::Test, public IslandFixture {
protected:
    // Shared with the fake parts, so a test can still read it after the controller has been
    // destroyed.
    std::shared_ptr<FakeSettingsRecord> r = std::make_shared<FakeSettingsRecord>();
    FakeScheduler scheduler;
    // The fake parts receive this pointer's address; tests use it after show(), and it is null
    // before a window has been made.
    FakeSettingsWindow* window = nullptr;
    std::shared_ptr<FixedScreens> screens = std::make_shared<FixedScreens>();
    // Declared last so that it is destroyed first, while the scheduler and the screens it was
    // given still exist.
    std::unique_ptr<SettingsController> controller;

    void SetUp() override
    {
        ScreenInfo s;
        s.frame = { 0, 0, 1512, 982 };
        s.visibleFrame = s.frame;
        // The screen list is filled before the controller is built from it.
        screens->list = { s };
        controller = std::make_unique<SettingsController>(
            fakeSettingsParts(r, &window, &scheduler, &center), defaults, screens);
    }

    // Matches a whole log line, not a part of one.
    bool logged(const std::string& line)
    {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(SettingsControllerTest, RefreshesOnceASecondExactlyWhileTheWindowCanBeSeen)
{
    controller->show();
    EXPECT_TRUE(r->modelVisible);
    EXPECT_EQ(r->compactUpdates, 1);
    EXPECT_TRUE(controller->timerRunning());
    int before = r->refreshed;
    scheduler.advance(3.0);
    EXPECT_EQ(r->refreshed, before + 3);

    // Minimised or covered: the flag drops, the timer goes, nothing refreshes.
    window->setVisible(false);
    EXPECT_FALSE(r->modelVisible);
    EXPECT_EQ(r->compactUpdates, 2);
    EXPECT_FALSE(controller->timerRunning());
    before = r->refreshed;
    scheduler.advance(5.0);
    EXPECT_EQ(r->refreshed, before);

    // Seen again: one refresh at once, then one a second.
    window->setVisible(true);
    EXPECT_EQ(r->refreshed, before + 1);
    EXPECT_EQ(r->compactUpdates, 3);
    // Two half seconds fix the phase: the second is counted from the moment the window is seen
    // again, so nothing happens at 0.5 and one refresh comes at 1.0.
    scheduler.advance(0.5);
    EXPECT_EQ(r->refreshed, before + 1);
    scheduler.advance(0.5);
    EXPECT_EQ(r->refreshed, before + 2);

    // An unchanged visibility re-evaluated leaves the preview alone and keeps one timer.
    controller->updateWindowActivity();
    EXPECT_EQ(r->compactUpdates, 3);
    // A second timer would show up here as another pending entry.
    EXPECT_EQ(scheduler.pending(), 1);
}

TEST_F(SettingsControllerTest, ClosingStopsTheTimerLogsAndKeepsWindowAndModelForTheNextShowing)
{
    // The explicit this-> is needed, because the new variable already hides the fixture's method
    // of the same name inside its own initialiser.
    auto island = this->island();
    controller->setIsland(island.get());
    controller->show(SettingsPane::cat);
    ASSERT_TRUE(controller->timerRunning());
    controller->close();
    EXPECT_EQ(r->closes, 1);
    EXPECT_FALSE(controller->timerRunning());
    EXPECT_FALSE(r->modelVisible);
    EXPECT_TRUE(logged("settings closed"));
    // The menu goes on the next turn.
    EXPECT_EQ(r->menusRemoved, 0);
    // Advancing by zero runs what was put off to the next turn without letting a second pass.
    scheduler.advance(0);
    EXPECT_EQ(r->menusRemoved, 1);
    int before = r->refreshed;
    scheduler.advance(3);
    EXPECT_EQ(r->refreshed, before);

    controller->show();
    // The count of windows made stays at one, and showing without a page returns to the cat page
    // chosen before the close.
    EXPECT_EQ(r->made, 1);
    EXPECT_EQ(r->pane, SettingsPane::cat);
    EXPECT_TRUE(controller->timerRunning());
    EXPECT_TRUE(logged("settings open pane=cat"));
}

TEST_F(SettingsControllerTest, AShowingBeforeTheNextTurnKeepsItsMenu)
{
    controller->show();
    controller->close();
    controller->show();
    // Read after the second showing, so the check covers just the removal that close() had put
    // off: it must not take the menu now in use.
    int removed = r->menusRemoved;
    scheduler.advance(0);
    EXPECT_EQ(r->menusRemoved, removed);
}

TEST_F(SettingsControllerTest, APreferenceChangeRefreshesRetitlesAndRebuildsTheMenuOnlyWhileVisible)
{
    // No window yet: only the model.
    int refreshed = r->refreshed;
    center.post(Prefs::didChange);
    EXPECT_EQ(r->refreshed, refreshed + 1);
    EXPECT_TRUE(r->title.isEmpty());

    controller->show();
    L10n::set(AppLanguage::en);
    int menus = r->menusInstalled;
    // The language is set before the post, because the new title is read when the notification
    // arrives.
    center.post(Prefs::didChange, nullptr, { { QStringLiteral("area"), QStringLiteral("language") } });
    EXPECT_EQ(r->title, QStringLiteral("tarnlight Settings"));
    EXPECT_EQ(r->menusInstalled, menus + 1);

    window->setVisible(false);
    L10n::set(AppLanguage::zhHans);
    center.post(Prefs::didChange);
    // A hidden window still gets its new title, but its menu is not rebuilt.
    EXPECT_EQ(r->title, QStringLiteral("tarnlight 设置"));
    EXPECT_EQ(r->menusInstalled, menus + 1);
    // The language is global state, so it is put back for the tests that run after this one.
    L10n::set(AppLanguage::system);
}

TEST_F(SettingsControllerTest, SelfTestCommandsDoNothingBeforeTheFirstShowing)
{
    // A recognisable frame, so that any resize before the first showing would be noticed.
    r->frame = { 10, 20, 300, 200 };
    controller->setAppearance(QStringLiteral("dark"));
    controller->setSize(500, 400);
    controller->close();
    EXPECT_FALSE(r->appearance);
    EXPECT_EQ(r->frame, QRect(10, 20, 300, 200));
    EXPECT_EQ(r->closes, 0);
    EXPECT_EQ(r->made, 0);
}

TEST_F(SettingsControllerTest, SizesAreClampedUpSideBySideWithTheTopLeftKept)
{
    struct Case {
        const char* name;
        double width, height;
        QSize expected;
    };
    // Each side is raised on its own to at least 880 by 600, so 100 by 700 becomes 880 by 700. NaN
    // and infinity both end at the minimum, which means infinity does not count as a large size.
    const Case cases[] = {
        { "both too small", 500, 400, { 880, 600 } },
        { "large enough", 1200, 900, { 1200, 900 } },
        { "only the width too small", 100, 700, { 880, 700 } },
        { "not a number", std::nan(""), INFINITY, { 880, 600 } },
    };
    controller->show();
    for (const Case& c : cases) {
        // The frame is put back for each case, so the kept corner at 40, 60 is not left over from
        // the case before.
        r->frame = { 40, 60, 980, 720 };
        controller->setSize(c.width, c.height);
        EXPECT_EQ(r->frame, QRect(QPoint(40, 60), c.expected)) << c.name;
    }
}

TEST_F(SettingsControllerTest, AppearanceWordsForceASchemeOrFollowTheDesktop)
{
    controller->show();
    const std::pair<const char*, std::optional<ColorScheme>> cases[] = {
        { "dark", ColorScheme::dark },
        { "light", ColorScheme::light },
        { "system", std::nullopt },
        { "Dark", std::nullopt },
    };
    for (const auto& [word, expected] : cases) {
        // Starts from a forced dark scheme, so the empty result for system must come from the
        // call. The capitalised word gives the same result, as words are matched by exact case.
        r->appearance = ColorScheme::dark;
        controller->setAppearance(QString::fromLatin1(word));
        EXPECT_EQ(r->appearance, expected) << word;
    }
}

TEST_F(SettingsControllerTest, MenuActionsOpenTheGeneralPageOrKeepThePage)
{
    controller->show(SettingsPane::cat);
    controller->showSettings();
    EXPECT_EQ(r->pane, SettingsPane::cat);
    controller->showAbout();
    EXPECT_EQ(r->pane, SettingsPane::general);
}

TEST_F(SettingsControllerTest, TheObserverEndsWithTheController)
{
    // Destroys the controller before the post; an observer left registered would raise the refresh
    // count in the record.
    controller.reset();
    int refreshed = r->refreshed;
    center.post(Prefs::didChange);
    scheduler.advance(2);
    EXPECT_EQ(r->refreshed, refreshed);
}

} // namespace
