/*
 * Drives the two size cards through their sliders, picker and reset buttons, then reads the
 * outcome back from the stored defaults, the model and the text on the controls. A test stores
 * values or changes the fake island first, creates the model next and the card last, so that the
 * card starts from that state. "No limit" is expressed by a missing key, which is why several
 * checks ask whether a key is absent instead of what it holds.
 */
#include "IslandCardsFixture.h"
#include "foundation/IslandBehavior.h"
#include "settings/CompactSizeCard.h"
#include "settings/SizeCard.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/ValueSlider.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSlider>

using SizeCards = IslandCardsTest;

TEST_F(SizeCards, NothingStoredShowsTheDefaultsWithoutAnIsland)
{
    island->alive = false;
    SettingsModel& m = make();
    // Taken after the model exists but before either card does, so the comparison at the end
    // catches any write made by building or showing a card.
    auto before = stored();
    SizeCard size(m);
    CompactSizeCard compact(m);
    size.show();
    compact.show();
    EXPECT_DOUBLE_EQ(SizeCard::availableWidth(m), 1492);
    EXPECT_DOUBLE_EQ(SizeCard::screenHeight(m), 982);
    EXPECT_EQ(size.widthModePicker()->currentText(), "Fit content");
    EXPECT_EQ(size.widthModePicker()->accessibleName(), "Expanded Width");
    EXPECT_DOUBLE_EQ(size.widthSlider()->value(), 1492);
    EXPECT_EQ(size.widthSlider()->text(), "To screen edges");
    EXPECT_DOUBLE_EQ(size.heightSlider()->value(), 0.88);
    // 0.88 of the 982 points of screen height is 864.16, shown as 864.
    EXPECT_EQ(size.heightSlider()->text(), "88% of screen · 864 pt");
    EXPECT_FALSE(size.resetButton()->isEnabled());
    EXPECT_EQ(compact.widthSlider()->text(), "+0.0 pt");
    EXPECT_EQ(compact.heightSlider()->text(), "+0.0 pt");
    EXPECT_FALSE(compact.resetButton()->isEnabled());
    EXPECT_EQ(stored(), before);
}

TEST_F(SizeCards, TheScreenOfTheModelsIslandSetsTheRange)
{
    struct Case {
        const char* name;
        double screenWidth;
        double upper;
        // What the left end stores: on a screen this narrow even 520 is within 5 of the edges.
        std::optional<double> lowest;
    };
    // The available width is the screen width less 20: 1512 gives 1492 and 550 gives 530. At 540
    // that would be 520, equal to the low end, so the slider's top stays at 530 and the range does
    // not collapse to a single value.
    const Case cases[] = {
        { "a laptop screen", 1512, 1492, 520 },
        { "550 wide: available 530", 550, 530, 520 },
        { "540 wide: the upper end stays 530", 540, 530, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen has to be in place before the model and card are made, as each case expects
        // its card to start with that screen's range.
        island->screen = RectF(0, 0, c.screenWidth, 700);
        SettingsModel& m = make();
        SizeCard card(m);
        // The right end is the slider's top position.
        card.widthSlider()->slider()->setValue(card.widthSlider()->slider()->maximum());
        EXPECT_EQ(card.widthSlider()->text(), "To screen edges") << "the right end means no limit";
        // -1 lies below the range and is raised to 520. With 530 available the no-limit zone
        // starts at 525, so 520 is stored; with 520 available it starts at 515, so nothing is.
        card.widthSlider()->valueRule(-1);
        EXPECT_EQ(m.behavior().maxWidth, c.lowest);
        EXPECT_EQ(card.heightSlider()->text(), "88% of screen · 616 pt");
        // Going past the top also counts as no limit and removes the key, which clears the 520
        // that the low end may have just stored.
        card.widthSlider()->valueRule(c.upper + 100);
        EXPECT_FALSE(defaults.contains("island.maxWidth"));
    }
}

TEST_F(SizeCards, MaxWidthNearTheEdgeIsNoLimit)
{
    SettingsModel& m = active();
    SizeCard card(m);
    struct Step {
        double x;
        std::optional<double> stored;
        const char* text;
    };
    // Available 1492: anything from 1487 on is "to the edges"; the step snaps to tens.
    const Step steps[] = {
        { 1000, 1000, "1000 pt" },
        { 1480, 1480, "1480 pt" },
        { 1490, std::nullopt, "To screen edges" },
        { 700, 700, "700 pt" },
    };
    // The order matters: 1490 must remove the key that 1480 left behind, and 700 then shows that a
    // limit can be set again after there was none.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        card.widthSlider()->valueRule(s.x);
        EXPECT_EQ(defaults.number("island.maxWidth"), s.stored);
        EXPECT_EQ(card.widthSlider()->text(), s.text);
        EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    }
    // One post for each of the four steps, including the one that removed the key.
    EXPECT_EQ(islandPosts, 4);
    EXPECT_EQ(m.cheerUntil(), 0) << "slider drags do not cheer";
}

TEST_F(SizeCards, FixedWidthAloneEnablesTheResetWhichRestoresBothLimits)
{
    SettingsModel& m = active();
    SizeCard card(m);
    m.setPreviewState(IslandPreviewState::collapsed);
    island->renders.clear();
    card.widthModePicker()->setCurrentIndex(0);
    // QComboBox emits activated only when the user picks an item, not from setCurrentIndex, so the
    // test emits it by hand after moving the index.
    emit card.widthModePicker()->activated(0);
    EXPECT_EQ(defaults.string("island.widthMode"), "fixed");
    EXPECT_TRUE(card.resetButton()->isEnabled());
    EXPECT_EQ(m.previewState(), IslandPreviewState::expanded);
    EXPECT_EQ(island->runtimeRefreshes, 1);
    // A mode change refreshes both islands once, not only the first.
    EXPECT_EQ(second->runtimeRefreshes, 1);
    EXPECT_EQ(islandPosts, 0) << "the mode is written straight to its key";

    // Both limits are stored here so that the reset has three settings to undo. The limits lose
    // their keys, while the mode is written back as a value.
    card.heightSlider()->valueRule(0.7);
    card.widthSlider()->valueRule(900);
    card.resetButton()->click();
    EXPECT_EQ(defaults.string("island.widthMode"), "fitContent") << "the key stays present";
    EXPECT_FALSE(defaults.contains("island.maxWidth"));
    EXPECT_FALSE(defaults.contains("island.maxHeightRatio"));
    EXPECT_FALSE(card.resetButton()->isEnabled());
    EXPECT_GT(m.cheerUntil(), now);
}

TEST_F(SizeCards, MaxHeightPassesOneHalfByDirection)
{
    defaults.setNumber("island.maxHeightRatio", 0.48);
    SettingsModel& m = active();
    SizeCard card(m);
    QSlider* slider = card.heightSlider()->slider();
    // Sends the key straight to the slider, so no window focus is needed and the value moves by
    // one slider step, 0.01.
    auto press = [slider](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &down);
    };
    // One half itself is never kept. Replacing it by one fixed value would trap a direction: if
    // 0.50 became 0.51 both ways, the left key could not get below 0.51.
    press(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(m.behavior().maxHeightRatio, 0.49);
    press(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(m.behavior().maxHeightRatio, 0.51) << "rising onto one half keeps 0.51";
    // The points are cut, not rounded: 0.51 of 982 is 500.82 and shows as 500.
    EXPECT_EQ(card.heightSlider()->text(), "51% of screen · 500 pt");
    press(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(m.behavior().maxHeightRatio, 0.49) << "falling onto one half keeps 0.49";
    // Whatever the next refresh reads, the slider stays where it was left.
    m.refresh();
    EXPECT_DOUBLE_EQ(card.heightSlider()->value(), 0.49);
}

TEST_F(SizeCards, UnknownAndOutOfRangeValuesShowWithoutBeingRewritten)
{
    defaults.setString("island.widthMode", "stretchy");
    defaults.setNumber("island.maxWidth", 100);
    defaults.setNumber("compact.widthOffset", 500);
    defaults.setString("compact.heightOffset", "tall");
    SettingsModel& m = make();
    auto before = stored();
    SizeCard size(m);
    CompactSizeCard compact(m);
    EXPECT_EQ(size.widthModePicker()->currentIndex(), -1) << "an unknown mode selects no item";
    // The stored 100 is below the range and shows as its low end. In the same way the offset 500
    // shows as 160, and the text "tall", which is no number, shows as 0.
    EXPECT_EQ(size.widthSlider()->text(), "520 pt");
    EXPECT_TRUE(size.resetButton()->isEnabled());
    EXPECT_EQ(compact.widthSlider()->text(), "+160.0 pt");
    EXPECT_EQ(compact.heightSlider()->text(), "+0.0 pt");
    EXPECT_TRUE(compact.resetButton()->isEnabled());
    EXPECT_EQ(stored(), before);
}

TEST_F(SizeCards, OffsetsMoveThePreviewToCollapsedAndResetRemovesThem)
{
    SettingsModel& m = active();
    CompactSizeCard card(m);
    int revision = m.previewDataRevision();
    card.widthSlider()->valueRule(-40);
    card.heightSlider()->valueRule(24);
    EXPECT_EQ(defaults.number("compact.widthOffset"), -40);
    EXPECT_EQ(defaults.number("compact.heightOffset"), 24);
    EXPECT_EQ(card.widthSlider()->text(), "-40.0 pt");
    EXPECT_EQ(card.heightSlider()->text(), "+24.0 pt");
    EXPECT_EQ(m.previewState(), IslandPreviewState::collapsed);
    // Each of the two offsets raises the revision and refreshes the island once.
    EXPECT_EQ(m.previewDataRevision(), revision + 2);
    EXPECT_EQ(island->runtimeRefreshes, 2);
    EXPECT_EQ(islandPosts, 0);
    ASSERT_TRUE(card.resetButton()->isEnabled());
    card.resetButton()->click();
    EXPECT_FALSE(defaults.contains("compact.widthOffset"));
    EXPECT_FALSE(defaults.contains("compact.heightOffset"));
    EXPECT_FALSE(card.resetButton()->isEnabled());
    // The reset removes two keys but refreshes once, taking the count from 2 to 3.
    EXPECT_EQ(island->runtimeRefreshes, 3);
}

TEST_F(SizeCards, OffsetTextFollowsTheLocaleButNotItsWords)
{
    struct Case {
        AppLanguage language;
        double offset;
        const char* text;
    };
    // Sign and one decimal are shown for whole numbers too, and ties round away from zero, so 0.25
    // gives 0.3 and -0.25 gives -0.3. The language changes the decimal mark but not "pt".
    const Case cases[] = {
        { AppLanguage::en, 1.5, "+1.5 pt" },
        { AppLanguage::de, 1.5, "+1,5 pt" },
        { AppLanguage::de, -0.25, "-0,3 pt" },
        { AppLanguage::en, 0.25, "+0.3 pt" },
        { AppLanguage::zhHans, -8, "-8.0 pt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        L10n::set(c.language);
        EXPECT_EQ(CompactSizeCard::offsetText(c.offset), c.text);
    }
    L10n::set(AppLanguage::de);
    // 0.885 is 88.5 percent, a tie that rounds up to 89, while the points come out even at 885.
    EXPECT_EQ(SizeCard::heightText(0.885, 1000), "89 % des Bildschirms · 885 pt") << "halves away from zero";
}
