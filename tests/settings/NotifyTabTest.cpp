// The Notifications tab: the notices card over the model, and the sound page over a sound centre whose
// players record, driven through its controls.

#include "SettingsFixture.h"
#include "settings/NotifyTab.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/SettingsCard.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ValueSlider.h"
#include "settings/kit/Rows.h"

#include <QComboBox>
#include <QTest>

using settingstest::SettingsFixture;

namespace {

// Adds a sound page to the shared settings fixture. pane() builds it on first use and row() goes
// through pane(), so a test can store values before the page exists, and a test of the notices
// card never builds it.
class NotifyTabTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        // The base is set up before make() builds on it; the tests then use the model and the
        // sound centre without checking them.
        SettingsFixture::SetUp();
        make();
    }
    // The sound page on its own, under the embedded context.
    SoundPane& pane()
    {
        // Built once per test, so a later call sees the state that earlier clicks left. The
        // context is on the host before the pane is created as its child, so it is in place during
        // construction.
        if (!m_pane) {
            setSettingsContext(&m_host, SettingsContext { ColorScheme::light, true, model.get() });
            m_pane = new SoundPane(*sounds, &m_host);
        }
        return *m_pane;
    }
    // Finds a row by its event, so the order of the rows doesn't matter. Null when no row has the
    // event.
    SoundEventRow* row(SoundEvent event)
    {
        for (SoundEventRow* r : pane().rows())
            if (r->event() == event)
                return r;
        return nullptr;
    }

    QWidget m_host;
    SoundPane* m_pane = nullptr;
};

TEST_F(NotifyTabTest, NoticesOffDisablesThePreviewAndChatSwitchButKeepsTheChatValue)
{
    prefs.setNotices(true);
    prefs.setWechatNotices(true);
    // The preferences were changed behind the model's back, so it has to read them again before
    // the card is built on it.
    model->refresh();
    QWidget host;
    setSettingsContext(&host, SettingsContext { ColorScheme::light, true, model.get() });
    NoticeCard card(*model, &host);
    EXPECT_TRUE(card.previewButton()->isEnabled());
    EXPECT_TRUE(card.chatSwitch()->isEnabled());

    QTest::mouseClick(card.noticesSwitch(), Qt::LeftButton);

    EXPECT_FALSE(prefs.notices());
    EXPECT_FALSE(card.previewButton()->isEnabled());
    EXPECT_FALSE(card.chatSwitch()->isEnabled());
    // Disabled doesn't mean off: the stored value and the switch position both survive while the
    // control can't be used.
    EXPECT_TRUE(prefs.wechatNotices());
    EXPECT_TRUE(card.chatSwitch()->isOn());
}

TEST_F(NotifyTabTest, AlertSoundsOffDisablesTheAlertControlsButNotTheInterfaceCard)
{
    QTest::mouseClick(pane().enabledSwitch(), Qt::LeftButton);
    // The click toggles, so this confirms that the sounds had been on and are now off.
    ASSERT_FALSE(sounds->enabled());

    EXPECT_FALSE(pane().volumeRow()->isEnabled());
    EXPECT_FALSE(pane().quietRow()->isEnabled());
    for (SoundEventRow* r : pane().rows()) {
        SCOPED_TRACE(r->event().id().toStdString());
        EXPECT_FALSE(r->picker()->isEnabled());
        EXPECT_FALSE(r->previewButton()->isEnabled());
        EXPECT_FALSE(r->toggle()->isEnabled());
    }
    // Interface sounds have a switch of their own, which the alert switch leaves alone.
    EXPECT_TRUE(pane().uiSwitch()->isEnabled());
    EXPECT_TRUE(pane().uiPreview()->isEnabled());
    EXPECT_TRUE(pane().ratchetButton()->isEnabled());
}

TEST_F(NotifyTabTest, ARowSwitchedOffDisablesItsPickerButNotItsPreview)
{
    SoundEventRow* done = row(SoundEvent::done);
    ASSERT_TRUE(done->picker()->isEnabled());
    QTest::mouseClick(done->toggle(), Qt::LeftButton);
    EXPECT_FALSE(sounds->isOn(SoundEvent::done));
    EXPECT_FALSE(done->picker()->isEnabled());
    // Unlike the main switch, which disables the previews too, a row's own switch takes away just
    // its picker.
    EXPECT_TRUE(done->previewButton()->isEnabled());
    EXPECT_FALSE(done->toggle()->isOn());
}

TEST_F(NotifyTabTest, TheCatRowStartsOffAndDividersSitOnlyBetweenRows)
{
    // The comparison covers both cases: the cat row must be off and the others on.
    for (SoundEventRow* r : pane().rows())
        EXPECT_EQ(r->toggle()->isOn(), r->event() != SoundEvent::cat) << r->event().id().toStdString();
    // The event card's rows: row, divider, row, … row.
    QList<QWidget*> children = static_cast<SettingsCard*>(pane().eventCard())->rows()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Seventeen children are nine rows with eight dividers between them. Dividers sit at the odd
    // places 1 to 15, so none comes first or last. A further event would add two children. Looking
    // at direct children alone keeps the widgets inside the rows out of the count.
    ASSERT_EQ(children.size(), 17);
    for (int i = 0; i < children.size(); ++i)
        EXPECT_EQ(dynamic_cast<RowDivider*>(children[i]) != nullptr, i % 2 == 1) << i;
}

TEST_F(NotifyTabTest, TheVolumeSnapsShowsItsPercentAndPlaysDoneOnRelease)
{
    // Calls the slider's own handler in place of a drag. 0.52 becomes 0.5, and the centre, the
    // label and the stored setting must all have the snapped value.
    pane().volumeSlider()->valueRule(0.52);
    EXPECT_DOUBLE_EQ(sounds->volume(), 0.5);
    EXPECT_EQ(pane().volumeText()->text(), QStringLiteral("50%"));
    EXPECT_EQ(defaults.number("sound.volume"), std::optional<double>(0.5));

    // True and then false stand for pressing and letting go of the slider.
    pane().volumeSlider()->editingChanged(true);
    pane().volumeSlider()->editingChanged(false);
    EXPECT_TRUE(sounds->lastResult().startsWith(QStringLiteral("preview done ") + sounds->sound(SoundEvent::done)))
        << sounds->lastResult().toStdString();
}

TEST_F(NotifyTabTest, ThePickerSplitsItsSectionsAndAChoicePlaysAtOnceInQuietHours)
{
    // Quiet hours are on to show that they don't silence a sound the user has just picked.
    sounds->setQuietHours(true);
    QComboBox* picker = row(SoundEvent::waiting)->picker();
    // Turns true at the first theme sound; a synthesised one found after that breaks the order.
    bool seenSystem = false;
    for (int i = 0; i < picker->count(); ++i) {
        QString id = picker->itemData(i).toString();
        if (id.isEmpty())
            continue; // the separator
        if (id.startsWith(QStringLiteral("system.")))
            seenSystem = true;
        else
            EXPECT_TRUE(id.startsWith(QStringLiteral("synth."))) << id.toStdString();
        EXPECT_FALSE(seenSystem && id.startsWith(QStringLiteral("synth."))) << "a synthesised sound after the theme's";
    }
    int other = -1;
    // Ends with the last synthesised sound that isn't the present choice, so picking it is a real
    // change. If there is none, other stays -1 and the assertion stops the test.
    for (int i = 0; i < picker->count(); ++i)
        if (picker->itemData(i).toString().startsWith(QStringLiteral("synth."))
            && picker->itemData(i).toString() != sounds->sound(SoundEvent::waiting))
            other = i;
    ASSERT_GE(other, 0);
    QString chosen = picker->itemData(other).toString();
    // Sends the signal of a choice made by the user; setCurrentIndex() doesn't send it.
    picker->activated(other);
    EXPECT_EQ(sounds->sound(SoundEvent::waiting), chosen);
    EXPECT_TRUE(sounds->lastResult().contains(chosen)) << sounds->lastResult().toStdString();
    EXPECT_TRUE(sounds->lastResult().startsWith(QStringLiteral("preview waiting ") + chosen))
        << sounds->lastResult().toStdString();
    // The result line only says what was meant to play, so the newest player is checked for the
    // call itself.
    ASSERT_FALSE(players.made.empty());
    EXPECT_TRUE(players.made.back()->calls.contains(QStringLiteral("play")));
}

TEST_F(NotifyTabTest, AStoredSoundNotOfferedShowsTheBuiltInSound)
{
    // Stored before row() builds the page. The picker has no such entry, so the row falls back to
    // the event's built-in sound.
    defaults.setString("sound.message.name", "system.gone-for-good");
    SoundEventRow* message = row(SoundEvent::message);
    message->update();
    EXPECT_EQ(message->picker()->currentData().toString(), SoundEvent(SoundEvent::message).builtInSound());
}

TEST_F(NotifyTabTest, TheRatchetTicksAcrossTheRangeThenHitsTheEndStop)
{
    QTest::mouseClick(pane().ratchetButton(), Qt::LeftButton);
    // Cleared after the click, so the list holds just what the run asks for as time passes.
    asked.clear();
    // Fifty steps of 0.01 make half a second. The clock moves before the scheduler, so work that
    // falls due sees the new time.
    for (int step = 0; step < 50; ++step) {
        now += 0.01;
        scheduler.advance(0.01);
    }
    EXPECT_EQ(askedNames(),
        QStringList({ "ui.tick.0", "ui.tick.2", "ui.tick.4", "ui.tick.7", "ui.tick.9", "ui.tick.11", "ui.limit" }));
}

TEST_F(NotifyTabTest, InterfaceSoundsOffDisableBothButtonsAndVolumeZeroPlaysNothing)
{
    QTest::mouseClick(pane().uiSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sounds->uiEnabled());
    EXPECT_EQ(defaults.boolean("sound.ui.enabled"), std::optional<bool>(false));
    EXPECT_FALSE(pane().uiPreview()->isEnabled());
    EXPECT_FALSE(pane().ratchetButton()->isEnabled());

    // Switched on again, so that the zero volume alone has to keep things quiet.
    sounds->setUiEnabled(true);
    sounds->setVolume(0);
    now += 1;
    asked.clear();
    // Players made before this point are left out of the last check.
    size_t before = players.made.size();
    QTest::mouseClick(pane().uiPreview(), Qt::LeftButton);
    QTest::mouseClick(pane().ratchetButton(), Qt::LeftButton);
    for (int step = 0; step < 50; ++step) {
        now += 0.01;
        scheduler.advance(0.01);
    }
    // Sounds may still be asked for at volume zero, but none may count as played.
    for (const auto& a : asked)
        EXPECT_FALSE(a.played) << a.name.toStdString();
    for (size_t i = before; i < players.made.size(); ++i)
        EXPECT_FALSE(players.made[i]->calls.contains(QStringLiteral("play")));
}

}
