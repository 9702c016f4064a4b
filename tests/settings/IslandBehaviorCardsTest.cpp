#include "IslandCardsFixture.h"
#include "foundation/IslandBehavior.h"
#include "settings/AnimationCard.h"
#include "settings/ExpandMethodCard.h"
#include "settings/IslandBehaviorCommit.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ValueSlider.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace {

void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
}

}

using IslandBehaviorCards = IslandCardsTest;

TEST_F(IslandBehaviorCards, NothingStoredShowsTheDefaultsAndOpeningWritesNothing)
{
    SettingsModel& m = active();
    // The model's own first read migrates the quota providers' list; the cards add nothing to it.
    auto before = stored();
    ExpandMethodCard expand(m);
    AnimationCard animation(m);
    expand.show();
    animation.show();
    EXPECT_FALSE(expand.hoverSwitch()->isOn());
    EXPECT_TRUE(expand.delayRow()->isHidden());
    EXPECT_TRUE(expand.clickSwitch()->isOn());
    EXPECT_TRUE(expand.resetButton()->isEnabled()) << "the first card's reset is never disabled";
    EXPECT_EQ(animation.speedPicker()->selectedIndex(), 2);
    EXPECT_EQ(animation.speedPicker()->segment(2)->text(), "Medium");
    EXPECT_EQ(expand.resetButton()->text(), "Reset");
    EXPECT_EQ(stored(), before);
    for (const auto& [key, value] : stored())
        EXPECT_EQ(key.rfind("island.", 0), std::string::npos) << key;
    EXPECT_EQ(islandPosts, 0);
    EXPECT_TRUE(island->renders.isEmpty());
}

TEST_F(IslandBehaviorCards, TheIslandStaysOpenableWhateverIsSwitched)
{
    struct Case {
        const char* name;
        bool hover;
        bool click;
        // Which switch is pressed.
        bool pressHover;
        bool hoverAfter;
        bool clickAfter;
        bool delayRowShown;
    };
    const Case cases[] = {
        { "hover off with click on keeps click", true, true, true, false, true, false },
        { "click off while hover is off returns to on", false, true, false, false, true, false },
        { "hover off with click off turns click on", true, false, true, false, true, false },
        { "click off while hover is on stands", true, true, false, true, false, true },
        { "hover on shows the delay", false, true, true, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValues({}, { "island.hoverExpand", "island.clickExpand" });
        if (c.hover)
            defaults.setBool("island.hoverExpand", true);
        if (!c.click)
            defaults.setBool("island.clickExpand", false);
        SettingsModel& m = active();
        ExpandMethodCard card(m);
        (c.pressHover ? card.hoverSwitch() : card.clickSwitch())->click();
        EXPECT_EQ(m.behavior().hoverExpand, c.hoverAfter);
        EXPECT_EQ(m.behavior().clickExpand, c.clickAfter);
        EXPECT_EQ(card.hoverSwitch()->isOn(), c.hoverAfter);
        EXPECT_EQ(card.clickSwitch()->isOn(), c.clickAfter);
        EXPECT_EQ(!card.delayRow()->isHidden(), c.delayRowShown);
        IslandBehavior read = IslandBehavior::load(defaults);
        EXPECT_EQ(read.hoverExpand, c.hoverAfter);
        EXPECT_EQ(read.clickExpand, c.clickAfter);
    }
    // Click off while hover is off stored nothing: both keys stay absent.
    defaults.setValues({}, { "island.hoverExpand", "island.clickExpand" });
    SettingsModel& m = active();
    ExpandMethodCard card(m);
    card.clickSwitch()->click();
    EXPECT_FALSE(defaults.contains("island.clickExpand"));
    EXPECT_FALSE(defaults.contains("island.hoverExpand"));
}

TEST_F(IslandBehaviorCards, EachResetRemovesOnlyItsOwnKeys)
{
    auto storeAll = [this] {
        defaults.setBool("island.hoverExpand", true);
        defaults.setNumber("island.hoverDelay", 0.6);
        defaults.setBool("island.clickExpand", false);
        defaults.setString("island.expandSpeed", "fast");
        defaults.setNumber("island.maxWidth", 900);
        defaults.setNumber("island.maxHeightRatio", 0.7);
    };
    storeAll();
    SettingsModel& m = active();
    ExpandMethodCard expand(m);
    AnimationCard animation(m);
    expand.resetButton()->click();
    for (const char* key : { "island.hoverExpand", "island.hoverDelay", "island.clickExpand" })
        EXPECT_FALSE(defaults.contains(key)) << key;
    EXPECT_EQ(defaults.string("island.expandSpeed"), "fast");
    EXPECT_EQ(defaults.number("island.maxWidth"), 900);
    EXPECT_EQ(defaults.number("island.maxHeightRatio"), 0.7);
    EXPECT_TRUE(expand.delayRow()->isHidden());

    storeAll();
    animation.resetButton()->click();
    EXPECT_FALSE(defaults.contains("island.expandSpeed"));
    EXPECT_EQ(animation.speedPicker()->selectedIndex(), 2);
    EXPECT_EQ(defaults.number("island.hoverDelay"), 0.6);
    EXPECT_EQ(defaults.boolean("island.clickExpand"), false);
    EXPECT_EQ(defaults.number("island.maxWidth"), 900);
}

TEST_F(IslandBehaviorCards, ACommitStartsFromTheStoredRecordAndReachesEveryIslandOnce)
{
    SettingsModel& m = active();
    AnimationCard animation(m);
    int revision = m.previewDataRevision();
    // Another card (or program) stores a limit the model has not seen yet.
    defaults.setNumber("island.maxWidth", 800);
    ASSERT_FALSE(m.behavior().maxWidth);

    animation.speedPicker()->segment(3)->click();
    EXPECT_EQ(defaults.string("island.expandSpeed"), "fast");
    EXPECT_EQ(defaults.number("island.maxWidth"), 800) << "the record is reloaded before the change";
    EXPECT_EQ(m.behavior().maxWidth, 800);
    EXPECT_EQ(islandPosts, 1);
    EXPECT_EQ(island->runtimeRefreshes, 1);
    EXPECT_EQ(second->runtimeRefreshes, 1);
    EXPECT_EQ(runtimePosts, 2);
    EXPECT_EQ(m.previewDataRevision(), revision + 1);
    EXPECT_EQ(island->renders, QStringList { "open@2" }) << "one forced render of the state shown";
    EXPECT_GT(m.cheerUntil(), now) << "a picker cheers";
}

TEST_F(IslandBehaviorCards, SlidersDoNotCheerSwitchesDo)
{
    defaults.setBool("island.hoverExpand", true);
    SettingsModel& m = active();
    ExpandMethodCard card(m);
    QSlider* slider = card.delaySlider()->slider();
    slider->setFocus();
    press(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(m.behavior().hoverDelay, 0.30);
    EXPECT_EQ(card.delaySlider()->text(), "0.30 s");
    EXPECT_EQ(m.cheerUntil(), 0);
    EXPECT_EQ(islandPosts, 1);

    card.hoverSwitch()->click();
    EXPECT_GT(m.cheerUntil(), now);
    EXPECT_EQ(islandPosts, 2);
}

TEST_F(IslandBehaviorCards, DelaySliderEndsAndItsText)
{
    defaults.setBool("island.hoverExpand", true);
    SettingsModel& m = active();
    ExpandMethodCard card(m);
    EXPECT_EQ(card.delaySlider()->text(), "0.25 s");
    card.delaySlider()->valueRule(0.0);
    EXPECT_DOUBLE_EQ(m.behavior().hoverDelay, 0.05);
    EXPECT_EQ(card.delaySlider()->text(), "0.05 s");
    card.delaySlider()->valueRule(7);
    EXPECT_DOUBLE_EQ(m.behavior().hoverDelay, 1);
    EXPECT_EQ(card.delaySlider()->text(), "1.00 s");
}

TEST_F(IslandBehaviorCards, OutOfRangeAndWrongTypedValuesShowClampedAndStayStored)
{
    defaults.setBool("island.hoverExpand", true);
    defaults.setNumber("island.hoverDelay", 5);
    defaults.setString("island.expandSpeed", "warp");
    defaults.setString("island.clickExpand", "yes");
    SettingsModel& m = active();
    auto before = stored();
    ExpandMethodCard expand(m);
    AnimationCard animation(m);
    expand.show();
    animation.show();
    EXPECT_EQ(expand.delaySlider()->text(), "1.00 s");
    EXPECT_EQ(animation.speedPicker()->selectedIndex(), 2);
    EXPECT_TRUE(expand.clickSwitch()->isOn());
    EXPECT_EQ(stored(), before) << "opening rewrites nothing";
}

TEST_F(IslandBehaviorCards, AHalfHeightIsKeptByTheDirectionItCameFrom)
{
    struct Case {
        const char* name;
        std::optional<double> storedRatio;
        double committed;
        double kept;
    };
    const Case cases[] = {
        { "rose to one half", 0.45, 0.5, 0.51 },
        { "fell to one half", 0.6, 0.5, 0.49 },
        { "fell from the default", std::nullopt, 0.503, 0.49 },
        { "rose to just inside the band", 0.3, 0.505, 0.51 },
        { "just outside the band stays, as it reads back", 0.45, 0.507, 0.507 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedRatio)
            defaults.setNumber("island.maxHeightRatio", *c.storedRatio);
        else
            defaults.remove("island.maxHeightRatio");
        SettingsModel& m = make();
        double ratio = c.committed;
        commitIslandBehavior(m, [ratio](IslandBehavior& b) { b.maxHeightRatio = ratio; }, Cheer::no);
        EXPECT_DOUBLE_EQ(*defaults.number("island.maxHeightRatio"), c.kept);
        EXPECT_DOUBLE_EQ(IslandBehavior::load(defaults).maxHeightRatio, c.kept) << "and it reads back as kept";
        EXPECT_DOUBLE_EQ(m.behavior().maxHeightRatio, c.kept);
    }
    // A file that already holds the old one half still reads as the default.
    defaults.setNumber("island.maxHeightRatio", 0.5);
    EXPECT_DOUBLE_EQ(IslandBehavior::load(defaults).maxHeightRatio, 0.88);
}

TEST_F(IslandBehaviorCards, TabReachesEveryControlAndArrowsChangeTheSpeed)
{
    defaults.setBool("island.hoverExpand", true);
    SettingsModel& m = active();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* expand = new ExpandMethodCard(m);
    auto* animation = new AnimationCard(m);
    layout->addWidget(expand);
    layout->addWidget(animation);
    window.show();
    std::vector<QWidget*> expected { expand->resetButton(), expand->hoverSwitch(), expand->delaySlider()->slider(),
        expand->clickSwitch(), animation->resetButton() };
    for (int i = 0; i < animation->speedPicker()->count(); ++i)
        expected.push_back(animation->speedPicker()->segment(i));
    QWidget* w = expected.front();
    for (size_t i = 1; i < expected.size(); ++i) {
        w = w->nextInFocusChain();
        while (w && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        EXPECT_EQ(w, expected[i]) << "focus stop " << i;
    }
    press(animation->speedPicker(), Qt::Key_Right);
    EXPECT_EQ(m.behavior().speed, ExpandSpeed::fast);
    press(expand->hoverSwitch(), Qt::Key_Space);
    EXPECT_FALSE(m.behavior().hoverExpand);
}
