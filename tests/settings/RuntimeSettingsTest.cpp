/*
 * Drives the runtime settings controls as a user would and checks what reaches the stored
 * defaults, the two islands and the posted notifications. A test stores its starting values,
 * activates a model, builds the sections on it and then clicks. Stored values have to come before
 * the model and the sections where the test is about what they first show. Refresh counters on the
 * fake islands tell a real change from a click that changes nothing.
 */
#include "IslandCardsFixture.h"
#include "settings/RuntimeSettingsSections.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <functional>

class RuntimeSettings : public IslandCardsTest {
protected:
    // Builds fresh sections on the given model and keeps them in the fixture. A second call
    // destroys the earlier sections, so a reference from the first call must not be used after it.
    RuntimeSettingsSections& sections(SettingsModel& m)
    {
        // The callback reads the attached list when it is called, not when the sections are built,
        // so a test can unplug a screen afterwards by assigning to the list.
        m_sections = std::make_unique<RuntimeSettingsSections>(m, [this] { return attached; });
        return *m_sections;
    }

    // Declared before the sections so that it is destroyed after them, since their callback refers
    // to it.
    QStringList attached { "eDP-1", "HDMI-A-1" };

private:
    std::unique_ptr<RuntimeSettingsSections> m_sections;
};

TEST_F(RuntimeSettings, NothingStoredShowsTheDefaults)
{
    SettingsModel& m = active();
    // The snapshot is taken before the sections exist, so a default written while they are built
    // or shown would make the later comparison fail.
    auto before = stored();
    RuntimeSettingsSections& s = sections(m);
    s.show();
    EXPECT_EQ(s.displayPicker()->currentText(), "Automatic display");
    EXPECT_FALSE(s.dragSwitch()->isOn());
    EXPECT_FALSE(s.idleSwitch()->isOn());
    EXPECT_FALSE(s.fullscreenSwitch()->isOn());
    EXPECT_EQ(s.closeModePicker()->selectedIndex(), 0);
    // With nothing stored, the close mode reset is disabled, while the display and bounce resets
    // further down stay enabled.
    EXPECT_FALSE(s.closeModeResetButton()->isEnabled());
    EXPECT_EQ(s.bouncePicker()->selectedIndex(), 0) << "the stored default classic shows as Subtle";
    EXPECT_EQ(s.bouncePicker()->segment(0)->text(), "Subtle");
    EXPECT_FALSE(s.hapticSwitch()->isOn());
    EXPECT_FALSE(s.tryHapticsButton()->isEnabled());
    EXPECT_TRUE(s.centerButton()->isEnabled());
    EXPECT_TRUE(s.displayResetButton()->isEnabled());
    EXPECT_TRUE(s.bounceResetButton()->isEnabled());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(island->runtimeRefreshes, 0);
}

TEST_F(RuntimeSettings, EveryControlWritesItsKeyAndRefreshesOnce)
{
    // One row is one user action and the single key it must write. The value is JSON text, so a
    // string carries its own quotes: the word all is expected as "all" with quotes, a switch as
    // plain true.
    struct Row {
        const char* name;
        std::function<void(RuntimeSettingsSections&)> act;
        const char* key;
        const char* value; // the stored value as JSON
    };
    // The combo box row emits activated itself, because Qt sends that signal for a user's choice
    // and not for an index set by code. The subtle row clicks the segment that already shows as
    // selected, and it must still write, because the stored default behind it is classic.
    const Row rows[] = {
        { "display: all", [](RuntimeSettingsSections& s) { emit s.displayPicker()->activated(3); },
            "island.displayPolicy", "\"all\"" },
        { "horizontal drag", [](RuntimeSettingsSections& s) { s.dragSwitch()->click(); }, "island.horizontalDrag",
            "true" },
        { "hide when idle", [](RuntimeSettingsSections& s) { s.idleSwitch()->click(); }, "island.hideWhenIdle", "true" },
        { "hide in full screen", [](RuntimeSettingsSections& s) { s.fullscreenSwitch()->click(); },
            "island.hideInFullscreen", "true" },
        { "close on click", [](RuntimeSettingsSections& s) { s.closeModePicker()->segment(1)->click(); },
            "island.closeMode", "\"click\"" },
        { "subtle is not the default", [](RuntimeSettingsSections& s) { s.bouncePicker()->segment(0)->click(); },
            "motion.bounce", "\"subtle\"" },
        { "bouncy", [](RuntimeSettingsSections& s) { s.bouncePicker()->segment(2)->click(); }, "motion.bounce",
            "\"bouncy\"" },
        { "haptics", [](RuntimeSettingsSections& s) { s.hapticSwitch()->click(); }, "island.haptics", "true" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one fixture, so what the previous row stored is removed before a new model
        // reads the defaults.
        for (const std::string& key : defaults.keys())
            defaults.remove(key);
        SettingsModel& m = active();
        RuntimeSettingsSections& s = sections(m);
        // Counters are cleared after the model and sections are built, so that what follows counts
        // the action alone.
        island->runtimeRefreshes = 0;
        second->runtimeRefreshes = 0;
        runtimePosts = 0;
        row.act(s);
        // Stops here when the key was not written, because the next line dereferences the
        // optional.
        ASSERT_TRUE(defaults.value(row.key));
        EXPECT_EQ(defaults.value(row.key)->dump(), row.value);
        EXPECT_EQ(island->runtimeRefreshes, 1);
        EXPECT_EQ(second->runtimeRefreshes, 1);
        EXPECT_EQ(runtimePosts, 2);
        // The model's refresh renders when its key changed; the second, unforced render finds nothing new.
        EXPECT_LE(island->renders.size(), 1);
        EXPECT_EQ(islandPosts, 0) << "runtime keys post no preferences change";
    }
}

TEST_F(RuntimeSettings, PickingTheShownValueAgainChangesNothing)
{
    defaults.setString("island.closeMode", "click");
    SettingsModel& m = active();
    RuntimeSettingsSections& s = sections(m);
    EXPECT_TRUE(s.closeModeResetButton()->isEnabled());
    // Segment 1 is the close mode already stored, so this click must not reach the islands.
    s.closeModePicker()->segment(1)->click();
    EXPECT_EQ(island->runtimeRefreshes, 0);
    s.closeModeResetButton()->click();
    EXPECT_FALSE(defaults.contains("island.closeMode"));
    EXPECT_FALSE(s.closeModeResetButton()->isEnabled());
    // The total of one comes from the reset alone, as the click before it left the count at zero.
    EXPECT_EQ(island->runtimeRefreshes, 1);
}

TEST_F(RuntimeSettings, ResetsLeaveTheOtherCardsKeys)
{
    // Stores a value other than the default for the keys of all three cards, so a reset that
    // reaches too far shows up as a missing key.
    auto storeAll = [this] {
        defaults.setString("island.displayPolicy", "all");
        defaults.setBool("island.horizontalDrag", true);
        defaults.setBool("island.hideWhenIdle", true);
        defaults.setBool("island.hideInFullscreen", true);
        defaults.setNumber("island.horizontalOffset.eDP-1", 40);
        defaults.setString("island.closeMode", "click");
        defaults.setString("motion.bounce", "bouncy");
        defaults.setBool("island.haptics", true);
    };
    storeAll();
    SettingsModel& m = active();
    RuntimeSettingsSections& s = sections(m);
    // This reset removes five keys, among them the offset of an attached screen, yet it adds one
    // refresh and not five.
    s.displayResetButton()->click();
    for (const char* key : { "island.displayPolicy", "island.horizontalDrag", "island.hideWhenIdle",
             "island.hideInFullscreen", "island.horizontalOffset.eDP-1" })
        EXPECT_FALSE(defaults.contains(key)) << key;
    EXPECT_EQ(defaults.string("island.closeMode"), "click");
    EXPECT_EQ(defaults.string("motion.bounce"), "bouncy");
    EXPECT_EQ(defaults.boolean("island.haptics"), true);
    EXPECT_EQ(s.displayPicker()->currentText(), "Automatic display");

    // Puts back the display keys that the first reset removed; without them the check that the
    // bounce reset spares the display policy would fail.
    storeAll();
    s.bounceResetButton()->click();
    EXPECT_FALSE(defaults.contains("motion.bounce"));
    EXPECT_FALSE(defaults.contains("island.haptics"));
    EXPECT_EQ(defaults.string("island.closeMode"), "click");
    EXPECT_EQ(defaults.string("island.displayPolicy"), "all");
    EXPECT_EQ(s.bouncePicker()->selectedIndex(), 0);
    EXPECT_FALSE(s.tryHapticsButton()->isEnabled());
    // Two resets, one refresh for each, however many keys they removed.
    EXPECT_EQ(island->runtimeRefreshes, 2);
}

TEST_F(RuntimeSettings, CenterRemovesTheOffsetsOfTheScreensAttachedThen)
{
    defaults.setNumber("island.horizontalOffset.eDP-1", 40);
    defaults.setNumber("island.horizontalOffset.HDMI-A-1", -60);
    defaults.setNumber("island.horizontalOffset.DP-2", 12);
    SettingsModel& m = active();
    RuntimeSettingsSections& s = sections(m);
    // The external screen was unplugged after the window opened.
    attached = { "eDP-1" };
    s.centerButton()->click();
    // Just the offset of the screen still attached goes. HDMI-A-1 was attached when the sections
    // were built and DP-2 was never in the list, and both keep their values.
    EXPECT_FALSE(defaults.contains("island.horizontalOffset.eDP-1"));
    EXPECT_EQ(defaults.number("island.horizontalOffset.HDMI-A-1"), -60);
    EXPECT_EQ(defaults.number("island.horizontalOffset.DP-2"), 12);
    EXPECT_EQ(island->runtimeRefreshes, 1);
    EXPECT_EQ(second->runtimeRefreshes, 1);
}

TEST_F(RuntimeSettings, TryHapticsNeedsAnIslandAndHapticsOn)
{
    SettingsModel& m = active();
    RuntimeSettingsSections& s = sections(m);
    // Qt ignores click() on a disabled button, so this shows that the button's enabled state
    // blocks the haptic.
    s.tryHapticsButton()->click();
    EXPECT_TRUE(haptics.patterns.empty()) << "disabled while haptics are off";

    s.hapticSwitch()->click();
    ASSERT_TRUE(s.tryHapticsButton()->isEnabled());
    s.tryHapticsButton()->click();
    EXPECT_EQ(haptics.patterns, std::vector<HapticPattern> { HapticPattern::levelChange });

    // The island goes away after the button was enabled, so the click handler has to find that out
    // for itself; the one pattern recorded earlier stays the only one.
    island->alive = false;
    s.tryHapticsButton()->click();
    EXPECT_EQ(haptics.patterns.size(), 1u) << "no island: nothing";
}

TEST_F(RuntimeSettings, UnknownStoredValuesSelectNothingAndStay)
{
    defaults.setString("island.displayPolicy", "sideways");
    defaults.setString("island.closeMode", "never");
    defaults.setNumber("motion.bounce", 3);
    SettingsModel& m = active();
    auto before = stored();
    RuntimeSettingsSections& s = sections(m);
    // Minus one is a combo box with no current item, and the picker's counterpart is an empty
    // optional. An unknown word is therefore not shown as the default.
    EXPECT_EQ(s.displayPicker()->currentIndex(), -1);
    EXPECT_EQ(s.closeModePicker()->selectedIndex(), std::nullopt);
    // The reset is enabled because a value is stored, even one that matches no segment, so the
    // user can still get rid of it.
    EXPECT_TRUE(s.closeModeResetButton()->isEnabled());
    EXPECT_EQ(s.bouncePicker()->selectedIndex(), 0) << "a number is no bounce name: the default shows";
    EXPECT_EQ(stored(), before);
}
