/*
 * Presses, hovers and focuses the kit's picker, chip, switch and pill buttons with events sent
 * straight to each widget, then checks what the callbacks received, which sounds the fixture
 * recorded and which colours were drawn. A test's sound list keeps growing until the test ends, so
 * later counts include earlier presses. Drawing checks that depend on a finished slide or hover
 * turn reduceMotion on first, because nothing here steps the animation clock.
 */
#include "KitFixture.h"
#include "foundation/Palette.h"
#include "settings/kit/BrandSwitch.h"
#include "settings/kit/Chip.h"
#include "settings/kit/PillButton.h"
#include "settings/kit/PillPicker.h"
#include "settings/kit/ResetButton.h"
#include "foundation/L10n.h"

#include <QApplication>
#include <QKeyEvent>

using namespace kittest;

class KitControlsTest : public KitTest {
protected:
    // Delivered synchronously, so a check may follow at once; the real cursor stays where it is.
    static void hover(QWidget* w, bool on)
    {
        QEvent e(on ? QEvent::Enter : QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
    static void key(QWidget* w, int k)
    {
        // Both halves are sent because Qt buttons act on Space at its release. One press and
        // release pair must run the action once, which the run counts below rely on.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
};

TEST_F(KitControlsTest, PickerReportsEverySegmentAndSoundsOnlyForANewValue)
{
    std::vector<QVariant> reported;
    PillPicker picker({ { 1, "小" }, { 2, "中" }, { 3, "中" } }, 2, [&](const QVariant& v) { reported.push_back(v); });
    // Value 2 is already selected: the press is still reported, but it makes no sound.
    picker.segment(1)->click();
    EXPECT_TRUE(sounds.empty());
    // Equal titles are distinct segments: the third reports its own value.
    picker.segment(2)->click();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], QVariant(2));
    EXPECT_EQ(reported[1], QVariant(3));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "ui.select");
    EXPECT_FLOAT_EQ(sounds[0].gain, 0.8f);
    EXPECT_DOUBLE_EQ(sounds[0].minGap, 0.02);
    // The picker never changes its selection itself.
    EXPECT_EQ(picker.selectedIndex(), 1);

    // Right presses the next segment through the same path.
    key(&picker, Qt::Key_Right);
    // The selection is still value 2, as nothing fed the report back through setSelection. Right
    // therefore goes from index 1 to index 2 again, and value 3 still counts as new and sounds
    // once more.
    EXPECT_EQ(reported.back(), QVariant(3));
    EXPECT_EQ(soundNames(), QStringList({ "ui.select", "ui.select" }));
}

TEST_F(KitControlsTest, PickerCapsuleSlidesOrJumpsUnderReduceMotion)
{
    PillPicker picker({ { 1, "一" }, { 2, "二" }, { 3, "三" } }, 1, {});
    QRectF first = picker.capsuleRect();
    QRectF last = QRectF(picker.segment(2)->geometry());
    picker.setSelection(3);
    // Sliding: at its start the capsule is still over the old segment.
    EXPECT_EQ(picker.capsuleRect(), first);

    reduceMotion = true;
    picker.setSelection(1);
    // The capsule had not yet left the first segment, so this check alone would not prove a jump;
    // the move to value 3 below does.
    EXPECT_EQ(picker.capsuleRect(), first);
    picker.setSelection(3);
    EXPECT_EQ(picker.capsuleRect(), last);
}

TEST_F(KitControlsTest, ChipSoundsOnEveryPressAndDisabledDoesNothing)
{
    int runs = 0;
    Chip chip("全部", QString("star.fill"), true, true, [&] { ++runs; });
    chip.click();
    key(&chip, Qt::Key_Space);
    key(&chip, Qt::Key_Return);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(soundNames(), QStringList({ "ui.select", "ui.select", "ui.select" }));

    // The fourth argument false makes the chip disabled: neither the run count nor the sound count
    // may move from 3.
    Chip off("全部", std::nullopt, false, false, [&] { ++runs; });
    off.click();
    key(&off, Qt::Key_Return);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(sounds.size(), 3u);
    // Text alpha 0.85 dimmed by 0.4 for the disabled look: 0.34.
    EXPECT_NEAR(Chip::look(ColorScheme::light, false, false, 0).text.alphaF(), 0.85 * 0.4, 0.01);
}

TEST_F(KitControlsTest, SwitchFlipsThenSoundsByWhatItReadsBack)
{
    bool value = false;
    // The switch works through its binding: the setter gets the flipped value, then the getter is
    // read to choose between ui.on and ui.off.
    BrandSwitch toggle({ [&] { return value; }, [&](bool v) { value = v; } });
    toggle.click();
    EXPECT_TRUE(value);
    key(&toggle, Qt::Key_Space);
    EXPECT_FALSE(value);
    EXPECT_EQ(soundNames(), QStringList({ "ui.on", "ui.off" }));
    EXPECT_EQ(toggle.accessibleValue(), toggle.accessibleDescription());

    // A binding that refuses the change reads back false: the switch says so.
    bool stuck = false;
    BrandSwitch refusing({ [&] { return stuck; }, [](bool) {} });
    refusing.click();
    EXPECT_EQ(sounds.back().name, "ui.off");
    EXPECT_FALSE(refusing.isOn());

    // The value is false by now, so the drawing below shows an off track, black at 0.13, dimmed by
    // 0.4: alpha 0.052. The sound count stays at 3, the third being the refusing switch's.
    toggle.setEnabled(false);
    toggle.click();
    key(&toggle, Qt::Key_Return);
    EXPECT_FALSE(value);
    EXPECT_EQ(sounds.size(), 3u);
    // Off: the knob rests at the left, the track shows at the right.
    EXPECT_NEAR(pixelAt(render(toggle), 27, 10).alphaF(), 0.4 * 0.13, 0.02);
}

TEST_F(KitControlsTest, KnobSitsTwoPointsInFromItsEnd)
{
    bool value = true;
    reduceMotion = true; // no slide, so the drawing shows the end state
    BrandSwitch toggle({ [&] { return value; }, [&](bool v) { value = v; } });
    QImage on = render(toggle);
    // Knob of 16 points: from 16 to 32, leaving 2 of orange at the right end.
    EXPECT_GT(pixelAt(on, 31, 10).blue(), 240);
    // Point 33.2 is pixel 66 at scale 2, inside the strip from 32 to 34 that the knob leaves free.
    EXPECT_TRUE(near(pixelAt(on, 33.2, 10), LightUI::accent(), 40));
    EXPECT_TRUE(near(pixelAt(on, 3, 10), LightUI::accent(), 3));

    toggle.click();
    QImage off = render(toggle);
    // Mirrored, the knob covers 2 to 18, so point 3 is now white and point 31 is bare track. High
    // blue tells the white knob from the orange and the black track alike.
    EXPECT_GT(pixelAt(off, 3, 10).blue(), 240);
    EXPECT_TRUE(near(pixelAt(off, 31, 10), QColor::fromRgbF(0, 0, 0, 0.13f), 3));
}

TEST_F(KitControlsTest, PillFillsFollowStateAndDisabledPillsStillFollowHover)
{
    struct Row {
        const char* name;
        PillButton::Form form;
        ColorScheme scheme;
        bool hovered;
        QColor fill;
    };
    const Row rows[] = {
        { "prominent", PillButton::Form::prominent, ColorScheme::light, false, LightUI::accent() },
        { "plain dark", PillButton::Form::plain, ColorScheme::dark, false, QColor::fromRgbF(0, 0, 0, 0.28f) },
        { "plain dark hovered", PillButton::Form::plain, ColorScheme::dark, true, QColor::fromRgbF(1, 1, 1, 0.10f) },
        { "plain light", PillButton::Form::plain, ColorScheme::light, false, LightUI::well() },
        { "plain light hovered", PillButton::Form::plain, ColorScheme::light, true, QColor::fromRgbF(1, 1, 1, 0.78f) },
    };
    reduceMotion = true; // hover changes land at once
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget host;
        // The button finds its scheme through the host's context, so each row gets a host of its
        // own.
        setSettingsContext(&host, { row.scheme });
        auto* button = new PillButton("好", row.form, &host);
        // No layout runs here. Sizing the host to the button makes image points the same as the
        // button's own.
        button->resize(button->sizeHint());
        host.resize(button->size());
        hover(button, row.hovered);
        QImage image = render(host);
        // The hovered rows have white fills, so the extra white changes only their alpha: 0.10
        // becomes 0.04 + 0.096 = 0.136, and 0.78 becomes about 0.789.
        QColor expected = row.fill;
        if (row.hovered) // brightened by 0.04 of white
            expected = QColor::fromRgbF(1, 1, 1, float(0.04 + expected.alphaF() * 0.96)).toRgb();
        EXPECT_TRUE(near(pixelAt(image, 4, button->height() / 2.0), row.hovered ? expected : row.fill, 6));
    }

    QWidget host;
    setSettingsContext(&host, { ColorScheme::light });
    auto* disabled = new PillButton("好", PillButton::Form::plain, &host);
    disabled->setEnabled(false);
    disabled->resize(disabled->sizeHint());
    host.resize(disabled->size());
    hover(disabled, true);
    EXPECT_TRUE(disabled->hovered());
    auto look = PillButton::look(PillButton::Form::plain, ColorScheme::light, 1, false, false);
    EXPECT_EQ(look.brighten, 0);
    EXPECT_EQ(look.opacity, 0.45);
    // The hovered fill's alpha 0.78 times the disabled opacity 0.45 is about 0.351: hover still
    // picks the fill, though it no longer brightens it.
    QColor drawn = pixelAt(render(host), 4, disabled->height() / 2.0);
    EXPECT_NEAR(drawn.alphaF(), 0.78 * 0.45, 0.03);

    auto glow = PillButton::look(PillButton::Form::prominent, ColorScheme::dark, 1, true, false).glow;
    EXPECT_NEAR(glow.alphaF(), 0.45, 0.01);
}

TEST_F(KitControlsTest, FocusRingOnlyWithFocus)
{
    QWidget window;
    auto* chip = new Chip("全部", std::nullopt, false, true, {}, &window);
    auto* other = new Chip("部分", std::nullopt, false, true, {}, &window);
    chip->setGeometry(10, 10, 80, 30);
    other->setGeometry(10, 50, 80, 30);
    window.resize(100, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus is parked on the other chip first, so that the ring check starts from a chip without
    // it.
    other->setFocus();
    QCoreApplication::processEvents();
    // Samples 0.8 points inside the chip's left edge, at half its height. Strong red with little
    // blue and a fairly solid alpha counts as the ring.
    auto ring = [&] {
        QColor c = pixelAt(render(window), 10 + 0.8, 25);
        return c.red() > 200 && c.blue() < 120 && c.alpha() > 150;
    };
    EXPECT_FALSE(ring());
    chip->setFocus();
    QCoreApplication::processEvents();
    // Stops here if the platform withheld focus, since the ring check would then fail for the
    // wrong reason.
    ASSERT_TRUE(chip->hasFocus());
    EXPECT_TRUE(ring());
}

TEST_F(KitControlsTest, ResetButtonIsAPlainPillTitledByItsKeyThatRunsOnEveryPress)
{
    int runs = 0;
    // The button comes back without a parent, so the test owns and deletes it.
    std::unique_ptr<PillButton> button(resetButton(QStringLiteral("恢复默认"), [&] { ++runs; }));
    EXPECT_EQ(button->form(), PillButton::Form::plain);
    EXPECT_EQ(button->text(), L(QStringLiteral("恢复默认")));
    EXPECT_EQ(button->accessibleName(), button->text());
    button->click();
    key(button.get(), Qt::Key_Space);
    key(button.get(), Qt::Key_Return);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(sounds.empty()) << "the card's action decides what sounds";
    button->setEnabled(false);
    button->click();
    EXPECT_EQ(runs, 3);
}
