// The Notifications tab as the running program shows it: the window reaches it on the sound page, its
// switches write the program's settings, and its preview reaches the primary island.

#include "foundation/Prefs.h"
#include "foundation/SoundCenter.h"
#include "island/IslandNotices.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"
#include "settings/NotifyTab.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "island/IslandController.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts its own program and no
// switch clicked in one test carries over through it.
class ProgramPanes : public ::testing::Test {
protected:
    ProgramFixture program;

    SettingsController& settings() { return program.settings(); }

    // The Notifications tab once the window shows it on the sound page.
    NotifyTab* openNotifyTab()
    {
        WidgetHost::openSettings(SettingsPane::sound);
        NotifyTab* found = nullptr;
        // Looks through all widgets on each turn, because the tab may not exist yet or may exist
        // unseen. Gives null when the wait runs out, so callers assert on it before use.
        ProgramFixture::turnUntil(
            [&] {
                for (QWidget* widget : QApplication::allWidgets())
                    if (auto* tab = dynamic_cast<NotifyTab*>(widget); tab && tab->isVisible())
                        found = tab;
                return found != nullptr;
            },
            30000);
        return found;
    }
};

TEST_F(ProgramPanes, TheSoundPageShowsTheNotificationsTabOnTheSharedSoundCentre)
{
    NotifyTab* tab = openNotifyTab();
    ASSERT_NE(tab, nullptr) << "the window never showed the Notifications tab";
    EXPECT_EQ(settings().model().pane(), SettingsPane::sound);
    // Also guards the fixed index into the rows below.
    ASSERT_EQ(tab->sound()->rows().size(), 9u);

    // The alert switch goes to the program's sound centre and its stored setting; the rows follow.
    SoundEventRow* done = tab->sound()->rows()[2];
    // The picker must start enabled, or finding it disabled after the click would prove nothing.
    ASSERT_TRUE(done->picker()->isEnabled());
    QTest::mouseClick(tab->sound()->enabledSwitch(), Qt::LeftButton);
    EXPECT_FALSE(SoundCenter::shared().enabled());
    // An optional holding false differs from an empty one: the setting has to be stored, not just
    // absent.
    EXPECT_EQ(program.defaults().boolean("sound.enabled"), std::optional<bool>(false));
    EXPECT_FALSE(done->picker()->isEnabled());
    EXPECT_FALSE(tab->sound()->volumeRow()->isEnabled());
    // The interface sounds have their own switch, which stays usable with the alerts off.
    EXPECT_TRUE(tab->sound()->uiSwitch()->isEnabled());
}

TEST_F(ProgramPanes, TurningPopUpNoticesOffWritesTheSettingAndDisablesTheChatSwitch)
{
    NotifyTab* tab = openNotifyTab();
    ASSERT_NE(tab, nullptr);
    NoticeCard* card = tab->notices();
    ASSERT_TRUE(card->chatSwitch()->isEnabled());
    // Read before the click, so the comparison at the end holds whichever way the choice stood.
    bool chatBefore = Prefs::shared().wechatNotices();

    QTest::mouseClick(card->noticesSwitch(), Qt::LeftButton);

    // Checks the stored value and the live preference apart, since either could change without the
    // other.
    EXPECT_EQ(program.defaults().boolean("notices"), std::optional<bool>(false));
    EXPECT_FALSE(Prefs::shared().notices());
    EXPECT_FALSE(card->chatSwitch()->isEnabled());
    EXPECT_FALSE(card->previewButton()->isEnabled());
    EXPECT_EQ(Prefs::shared().wechatNotices(), chatBefore) << "the chat choice is kept";
}

TEST_F(ProgramPanes, ThePreviewButtonShowsASampleNoticeOnTheIsland)
{
    NotifyTab* tab = openNotifyTab();
    ASSERT_NE(tab, nullptr);
    IslandController& island = program.island();
    // A notice already up would end the wait below at once, whatever the button did.
    ASSERT_FALSE(island.notices().notice().has_value());

    QTest::mouseClick(tab->notices()->previewButton(), Qt::LeftButton);

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.notices().notice().has_value(); }, 30000))
        << "no notice reached the island";
    // The prefix tells the sample from a notice raised by a real session; the rest of the id is
    // left open.
    EXPECT_TRUE(island.notices().notice()->id.startsWith(QStringLiteral("demo.waiting.")));
}

}
