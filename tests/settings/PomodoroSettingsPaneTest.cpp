/*
 * Checks that the settings page and the timer behind it stay in step in both directions. Each test
 * builds the page through open(), acts through a control, the fixture's clock or the timer itself
 * where needed, and reads back label texts, ring look, visibility or the timer's PomodoroFile.
 * Tests that need a saved state write it with WidgetStore and call makePomodoro() before open(),
 * because the timer takes its state from the store when it is made.
 */
#include "settings/PomodoroSettingsPane.h"

#include "WidgetPaneFixture.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/Chip.h"
#include "settings/kit/KitLabel.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/Rows.h"
#include "settings/kit/StatTile.h"
#include "widgets/SettingsPane.h"

#include <QLineEdit>
#include <QSpinBox>

namespace {

class PomodoroSettingsPaneTest : public WidgetPaneFixture {
protected:
    PomodoroSettingsPane* page = nullptr;

    // Makes a timer only if the test has not made one, so a timer already loaded from a prepared
    // file is kept. It must run before shown(), which measures visibility against page.
    PomodoroSettingsPane& open()
    {
        if (!pomodoro)
            makePomodoro();
        page = host(new PomodoroSettingsPane(*model, *pomodoro));
        return *page;
    }
    // isVisibleTo() asks whether the widget would be seen if page were shown, so the answer does
    // not depend on a window being on screen. isVisible() would be false for every child of an
    // unshown page.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(page); }
    int customChip() const { return PomodoroPresets::index(PomodoroPreset::custom); }
};

TEST_F(PomodoroSettingsPaneTest, IdleShowsOnlyStartAndTheFullFocusLengthWithAnEmptyArc)
{
    PomodoroSettingsPane& p = open();

    EXPECT_EQ(p.mainButton()->text(), QStringLiteral("开始"));
    EXPECT_FALSE(shown(p.skipButton()));
    EXPECT_FALSE(shown(p.resetButton()));
    EXPECT_EQ(p.clockLabel()->text(), QStringLiteral("25:00"));
    EXPECT_EQ(p.ring()->look().progress, 0);
    EXPECT_EQ(p.ring()->look().symbol, QStringLiteral("scope"));
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("没在计时 · 专注 25 分钟"));
}

TEST_F(PomodoroSettingsPaneTest, ARunningBlockShowsPauseSkipAndResetAndItsArcGrows)
{
    PomodoroSettingsPane& p = open();
    p.mainButton()->click();
    // 60 s into a 25-minute block leaves 1500 - 60 = 1440 s, read as 24:00, and puts the arc at 60
    // / 1500 = 0.04.
    tick(60);

    EXPECT_EQ(p.mainButton()->text(), QStringLiteral("暂停"));
    EXPECT_TRUE(shown(p.skipButton()));
    EXPECT_TRUE(shown(p.resetButton()));
    EXPECT_EQ(p.clockLabel()->text(), QStringLiteral("24:00"));
    EXPECT_NEAR(p.ring()->look().progress, 60.0 / 1500, 1e-6);
    EXPECT_EQ(p.ring()->look().tint, Pomodoro::focusColor());
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("专注 · 第 1 个"));
    // One more second adds only 1 / 1500, so the strict comparison below shows that the arc moves
    // with a single tick and not just with a full minute.
    double before = p.ring()->look().progress;
    tick();
    EXPECT_GT(p.ring()->look().progress, before);

    // Skipping counts nothing and moves on to the break.
    p.skipButton()->click();
    EXPECT_EQ(pomodoro->file().today, 0);
    EXPECT_TRUE(PomodoroPhases::isBreak(pomodoro->phase()));
    p.resetButton()->click();
    EXPECT_EQ(pomodoro->phase(), PomodoroPhase::idle);
    EXPECT_FALSE(shown(p.skipButton()));
}

TEST_F(PomodoroSettingsPaneTest, APausedLongBreakReadsPausedLongBreakWithTheCupInTheBreakColour)
{
    PomodoroFile file;
    file.day = Pomodoro::localDay(wall);
    // A block saved with time left and nothing said about running loads as paused. 900 - 300 = 600
    // s are over, so the arc stands at 600 / 900, about 0.667, and the 300 s left read 5:00 with
    // no leading zero.
    file.phase = PomodoroPhase::longBreak;
    file.remaining = 300;
    file.blockLength = 900;
    WidgetStore::save(file, Pomodoro::fileName);
    makePomodoro();
    PomodoroSettingsPane& p = open();

    EXPECT_EQ(p.mainButton()->text(), QStringLiteral("继续"));
    EXPECT_EQ(p.statusLabel()->text(), QStringLiteral("已暂停 · 长休息"));
    EXPECT_EQ(p.ring()->look().tint, Pomodoro::breakColor());
    EXPECT_EQ(p.ring()->look().symbol, QStringLiteral("cup.and.saucer.fill"));
    EXPECT_NEAR(p.ring()->look().progress, 600.0 / 900, 1e-6);
    EXPECT_EQ(p.clockLabel()->text(), QStringLiteral("5:00"));
}

TEST_F(PomodoroSettingsPaneTest, TheCustomChipShowsItsLengthRowAtOnceAndItsTitleFollowsTheMinutes)
{
    PomodoroSettingsPane& p = open();
    // Stops the test here on a mismatch, because the lines below index into chips().
    ASSERT_EQ(p.chips().size(), PomodoroPresets::allCases.size());
    EXPECT_EQ(p.chips()[1]->title(), QStringLiteral("学习 30 分钟"));
    EXPECT_TRUE(p.chips()[0]->selected());
    EXPECT_FALSE(shown(p.customRow()));

    p.chips()[customChip()]->click();
    EXPECT_TRUE(shown(p.customRow()));
    EXPECT_TRUE(p.chips()[customChip()]->selected());
    EXPECT_FALSE(p.chips()[0]->selected());

    // The timer is idle, so the clock shows the whole focus length. One new value must therefore
    // reach the file, the chip's title and the clock.
    p.customStepper()->setValue(40);
    EXPECT_EQ(pomodoro->file().customMinutes, 40);
    EXPECT_EQ(p.chips()[customChip()]->title(), QStringLiteral("自定义 40 分钟"));
    EXPECT_EQ(p.clockLabel()->text(), QStringLiteral("40:00"));

    p.chips()[1]->click();
    EXPECT_EQ(pomodoro->file().preset, PomodoroPreset::study);
    EXPECT_FALSE(shown(p.customRow()));
}

TEST_F(PomodoroSettingsPaneTest, SteppersKeepTheirRangesAndShowTheirUnits)
{
    PomodoroSettingsPane& p = open();
    // The minutes flag picks the expected suffix. The interval is not a length of time, so its box
    // shows no unit.
    struct Case {
        const char* name;
        QSpinBox* box;
        int low, high, step;
        bool minutes;
    } cases[] = {
        { "short break", p.shortStepper(), 1, 60, 1, true },
        { "long break", p.longStepper(), 1, 90, 5, true },
        { "interval", p.intervalStepper(), 2, 12, 1, false },
        { "custom", p.customStepper(), 1, 180, 5, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.box->minimum(), c.low);
        EXPECT_EQ(c.box->maximum(), c.high);
        EXPECT_EQ(c.box->singleStep(), c.step);
        EXPECT_EQ(c.box->suffix(), c.minutes ? QStringLiteral(" 分钟") : QString());
        // QSpinBox pulls a value outside its range to the nearest end instead of refusing it: for
        // the long break 140 becomes 90 and -49 becomes 1. It does not round to the step, so 1 is
        // valid with a step of 5.
        c.box->setValue(c.high + 50);
        EXPECT_EQ(c.box->value(), c.high);
        c.box->setValue(c.low - 50);
        EXPECT_EQ(c.box->value(), c.low);
    }
    // Each round of the loop set the low end last, so the file must hold the four minimums. The
    // custom length is written although the custom preset is not the chosen one.
    const PomodoroFile& file = pomodoro->file();
    EXPECT_EQ(file.shortBreak, 1);
    EXPECT_EQ(file.longBreak, 1);
    EXPECT_EQ(file.longEvery, 2);
    EXPECT_EQ(file.customMinutes, 1);
}

TEST_F(PomodoroSettingsPaneTest, TogglesWriteTheTimerAndFollowIt)
{
    PomodoroSettingsPane& p = open();
    EXPECT_TRUE(p.autoBreakToggle()->toggle()->isOn());
    EXPECT_FALSE(p.autoFocusToggle()->toggle()->isOn());
    p.autoFocusToggle()->toggle()->click();
    EXPECT_TRUE(pomodoro->file().autoFocus);
    // This change goes through the timer and not through the switch, so the switch can only follow
    // if the page listens to the timer.
    pomodoro->update([](PomodoroFile& file) { file.autoBreak = false; });
    EXPECT_FALSE(p.autoBreakToggle()->toggle()->isOn());
}

TEST_F(PomodoroSettingsPaneTest, AfterMidnightTodayShowsZeroAndAllTimeKeepsItsNumbers)
{
    PomodoroFile file;
    // The day's counts belong to the day stored with them. Saving the clock's own day keeps 3 and
    // 75 on show until the date changes.
    file.day = Pomodoro::localDay(wall);
    file.today = 3;
    file.todayMinutes = 75;
    file.total = 10;
    file.totalMinutes = 250;
    WidgetStore::save(file, Pomodoro::fileName);
    makePomodoro();
    PomodoroSettingsPane& p = open();
    EXPECT_EQ(p.todayTile()->valueLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(p.todayTile()->captionLabel()->text(), QStringLiteral("75 分钟"));

    // The clock is now on another day than the saved one, so the day's counts read 0 while the
    // totals, which are not tied to a day, stay at 10 and 250.
    wall = at(2026, 3, 11, 0, 5);
    // Any change of the timer refreshes the page.
    pomodoro->update([](PomodoroFile&) {});

    EXPECT_EQ(p.todayTile()->valueLabel()->text(), QStringLiteral("0"));
    EXPECT_EQ(p.todayTile()->captionLabel()->text(), QStringLiteral("0 分钟"));
    EXPECT_EQ(p.totalTile()->valueLabel()->text(), QStringLiteral("10"));
    EXPECT_EQ(p.totalTile()->captionLabel()->text(), QStringLiteral("250 分钟"));
}

TEST_F(PomodoroSettingsPaneTest, OpenSoundSettingsSwitchesTheWindowToTheSoundPage)
{
    PomodoroSettingsPane& p = open();
    p.soundButton()->click();
    EXPECT_EQ(model->pane(), SettingsPane::sound);
}

TEST_F(PomodoroSettingsPaneTest, AnEditedSpinBoxKeepsFocusAndCaretWhileTheTimerTicks)
{
    PomodoroSettingsPane& p = open();
    // A widget holds keyboard focus only in an active window, so this has to come before
    // setFocus().
    ASSERT_TRUE(showActive());
    p.mainButton()->click();
    QSpinBox* box = p.shortStepper();
    QLineEdit* line = box->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 30000));
    // Selecting in a spin box leaves out the suffix, so the typed digits replace the number and
    // the unit stays.
    box->selectAll();
    QTest::keyClicks(line, QStringLiteral("12"));
    ASSERT_EQ(pomodoro->file().shortBreak, 12);
    // Puts the caret between the 1 and the 2, where a refresh that rewrote the text would be
    // likely to move it.
    line->setCursorPosition(1);
    std::vector<QWidget*> before { p.mainButton(), p.shortStepper(), p.chips()[0] };

    for (int i = 0; i < 5; ++i)
        tick();

    // Proves that the ticks reached the page; otherwise the checks below would pass without
    // testing a refresh.
    EXPECT_GE(p.live()->tick(), 5);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(line->cursorPosition(), 1);
    EXPECT_EQ(line->text(), QStringLiteral("12 分钟"));
    EXPECT_EQ((std::vector<QWidget*> { p.mainButton(), p.shortStepper(), p.chips()[0] }), before)
        << "no control was made again";
    EXPECT_EQ(p.clockLabel()->text(), QStringLiteral("24:55"));
}

}
