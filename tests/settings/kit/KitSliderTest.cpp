#include "KitFixture.h"
#include "settings/kit/ValueSlider.h"

#include <QKeyEvent>
#include <QSlider>
#include <cmath>
#include <limits>
#include <set>

using namespace kittest;

class SliderTest : public KitTest {
protected:
    // A slider whose owner stores every reported value and passes it back, as the panes do.
    struct Owned {
        double stored;
        std::vector<double> reported;
        int commits = 0;
        std::unique_ptr<ValueSlider> slider;
    };
    std::unique_ptr<Owned> make(
        double value, SliderRange range, std::optional<double> step, std::optional<double> tickStep = std::nullopt)
    {
        auto o = std::make_unique<Owned>();
        o->stored = value;
        Owned* raw = o.get();
        ValueSlider::Fields f;
        f.value = value;
        f.range = range;
        f.step = step;
        f.text = "50%";
        f.tickStep = tickStep;
        f.onChange = [this, raw](double v) {
            raw->reported.push_back(v);
            raw->stored = v;
            raw->slider->setValue(v);
        };
        f.onCommit = [raw] { ++raw->commits; };
        o->slider = std::make_unique<ValueSlider>(f);
        return o;
    }
    // A drag over the given values, each a separate movement 0.03 s apart.
    void drag(Owned& o, std::initializer_list<double> values)
    {
        o.slider->editingChanged(true);
        for (double v : values) {
            uptime += 0.03;
            o.slider->valueRule(v);
        }
        o.slider->editingChanged(false);
    }
};

TEST_F(SliderTest, LocateRoundsHalvesAwayFromZeroAndFlagsEnds)
{
    struct Row {
        const char* name;
        double value;
        SliderRange range;
        double tick;
        std::optional<int64_t> index;
        bool end;
    };
    const Row rows[] = {
        { "half rounds up", 5, { 0, 100 }, 2, 3, false },
        { "negative half rounds away", -5, { 0, 100 }, 2, -3, true },
        { "just inside the top", 99.99, { 0, 100 }, 2, 50, true },
        { "beyond a hundredth", 99.97, { 0, 100 }, 2, 50, false },
        { "within a hundredth of the bottom", 0.02, { 0, 100 }, 2, 0, true },
        { "middle", 50, { 0, 100 }, 10, 5, false },
        { "infinite quotient", 50, { 0, 100 }, 0, std::nullopt, false },
        { "not a number", std::nan(""), { 0, 100 }, 2, std::nullopt, false },
        { "beyond 64 bits", 1e30, { 0, 1e31 }, 1e-3, std::nullopt, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto at = SliderTickTracker::locate(row.value, row.range, row.tick);
        EXPECT_EQ(at.index, row.index);
        EXPECT_EQ(at.end, row.end);
    }
}

TEST_F(SliderTest, StepSnapsFromZeroClampsAndIgnoresTinyChanges)
{
    auto o = make(0.5, { 0.1, 1 }, 0.25);
    for (double v = 0.0; v <= 1.0; v += 0.01)
        o->slider->valueRule(v);
    std::set<double> seen(o->reported.begin(), o->reported.end());
    EXPECT_EQ(seen, (std::set<double> { 0.1, 0.25, 0.5, 0.75, 1.0 }));

    size_t before = o->reported.size();
    o->slider->setValue(0.5);
    o->slider->valueRule(0.5 + 0.0025); // snaps back to 0.5: within a hundredth of a step
    EXPECT_EQ(o->reported.size(), before);
}

TEST_F(SliderTest, TickSpacingDefaultsToAFiftiethOrTheTickStep)
{
    auto fine = make(0, { 0, 100 }, std::nullopt);
    drag(*fine, { 1.5, 3.5, 5.5 }); // indexes 1, 2, 3: ticks at each
    EXPECT_EQ(sounds.size(), 3u);

    sounds.clear();
    auto coarse = make(0, { 0, 100 }, std::nullopt, 10.0);
    drag(*coarse, { 3, 6, 9, 12, 16 }); // index 0 → 1 at 6, stays 1 to 12, 2 at 16
    EXPECT_EQ(soundNames(), QStringList({ "ui.tick.1", "ui.tick.2" }));
}

TEST_F(SliderTest, DragToTheEndRisesThenLimitsOnceAndAgainAfterLeaving)
{
    auto o = make(50, { 0, 100 }, std::nullopt, 10.0);
    o->slider->editingChanged(true);
    for (double v : { 60.0, 70.0, 80.0, 90.0, 100.0, 100.0, 100.0 }) {
        uptime += 0.03;
        o->slider->valueRule(v);
    }
    EXPECT_EQ(soundNames(), QStringList({ "ui.tick.7", "ui.tick.8", "ui.tick.9", "ui.tick.10", "ui.limit" }));
    EXPECT_FLOAT_EQ(sounds.back().gain, 0.9f);
    uptime += 0.03;
    o->slider->valueRule(80);
    uptime += 0.03;
    o->slider->valueRule(100);
    EXPECT_EQ(soundNames().mid(5), QStringList({ "ui.tick.9", "ui.limit" }));
    o->slider->editingChanged(false);
    EXPECT_EQ(o->commits, 1);
    EXPECT_FALSE(o->slider->tracker().index);
    EXPECT_TRUE(o->slider->tracker().atEnd);
}

TEST_F(SliderTest, DragStartingAtAnEndIsSilentAndWithoutDragNothingSounds)
{
    auto o = make(100, { 0, 100 }, std::nullopt, 10.0);
    // Without a drag the tracker only records.
    o->slider->valueRule(100);
    EXPECT_TRUE(sounds.empty());
    drag(*o, { 100, 100 });
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SliderTest, FeedbackWithinTheGapIsDroppedAcrossSliders)
{
    auto a = make(50, { 0, 100 }, std::nullopt, 10.0);
    auto b = make(50, { 0, 100 }, std::nullopt, 10.0);
    a->slider->editingChanged(true);
    b->slider->editingChanged(true);
    uptime += 0.03;
    a->slider->valueRule(60);
    uptime += 0.01;
    b->slider->valueRule(40);
    EXPECT_EQ(sounds.size(), 1u);
    uptime += 0.03;
    b->slider->valueRule(30);
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(SliderTest, TickNumbersNearTheEndsAndHaptics)
{
    auto o = make(50, { 0, 100 }, std::nullopt, 1.0);
    drag(*o, { 3, 97 });
    EXPECT_EQ(soundNames(), QStringList({ "ui.tick.0", "ui.tick.11" }));
    EXPECT_TRUE(haptics.patterns.empty());
    hapticsOn = true;
    drag(*o, { 50, 100 });
    EXPECT_EQ(haptics.patterns, (std::vector<HapticPattern> { HapticPattern::alignment, HapticPattern::levelChange }));
}

TEST_F(SliderTest, BadRangesTurnFeedbackOffButTheSliderWorks)
{
    auto flat = make(5, { 5, 5 }, std::nullopt);
    drag(*flat, { 5, 5 });
    EXPECT_EQ(flat->reported.size(), 2u);
    auto negative = make(5, { 0, 10 }, std::nullopt, -1.0);
    drag(*negative, { 1, 9, 10 });
    EXPECT_EQ(negative->reported.size(), 3u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(negative->slider->tracker().atEnd);
}

TEST_F(SliderTest, KeysStepThroughTheRuleAndCommitEachStep)
{
    auto o = make(0.5, { 0, 1 }, 0.25);
    auto press = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(o->slider->slider(), &e);
    };
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Right); // clamped at 1: nothing reported, still a commit
    press(Qt::Key_PageDown);
    EXPECT_EQ(o->reported, (std::vector<double> { 0.75, 1.0, 0.75 }));
    EXPECT_EQ(o->commits, 4);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SliderTest, AFullDragRisesThroughTheTwelveTicksAtMostOnePer25Milliseconds)
{
    auto o = make(0, { 0, 1 }, std::nullopt, 0.02);
    o->slider->editingChanged(true);
    std::vector<double> times;
    auto move = [&](double value) {
        size_t before = sounds.size();
        o->slider->valueRule(value);
        if (sounds.size() > before)
            times.push_back(uptime);
    };
    for (int i = 1; i < 1000; ++i) {
        uptime += 0.002;
        move(i / 1000.0);
    }
    // The end, after a pause: the limit is spaced like the ticks.
    uptime += 0.03;
    move(1.0);
    o->slider->editingChanged(false);
    ASSERT_GE(sounds.size(), 13u);
    EXPECT_EQ(sounds.front().name, "ui.tick.0");
    EXPECT_EQ(sounds[sounds.size() - 2].name, "ui.tick.11");
    EXPECT_EQ(sounds.back().name, "ui.limit");
    std::set<QString> names;
    int last = -1;
    for (size_t i = 0; i + 1 < sounds.size(); ++i) {
        int n = sounds[i].name.mid(8).toInt();
        EXPECT_GE(n, last) << "ticks rise with the value";
        last = n;
        names.insert(sounds[i].name);
    }
    EXPECT_EQ(names.size(), 12u) << "every one of the twelve sounds";
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 0.025 - 1e-9);
    EXPECT_EQ(o->commits, 1) << "the drag's end commits once";
}

TEST_F(SliderTest, SnappingToAStepAndClampingOnlyWithOne)
{
    auto stepped = make(0.5, { 0, 1 }, 0.05);
    stepped->slider->valueRule(0.5249);
    EXPECT_TRUE(stepped->reported.empty()) << "0.5249 snaps to the 0.5 already shown";
    stepped->slider->valueRule(0.53);
    EXPECT_EQ(stepped->reported, std::vector<double> { 0.55 });
    stepped->slider->valueRule(1.7);
    EXPECT_DOUBLE_EQ(stepped->reported.back(), 1.0) << "a step clamps to the range";

    auto free = make(0.5, { 0, 1 }, std::nullopt);
    free->slider->valueRule(1.7);
    EXPECT_DOUBLE_EQ(free->reported.back(), 1.7) << "without a step the value passes as it is";
    sounds.clear();
    free->slider->editingChanged(true);
    uptime += 0.03;
    free->slider->valueRule(std::nan(""));
    EXPECT_TRUE(sounds.empty()) << "a value without a tick index gives no feedback";
}

TEST_F(SliderTest, ANaNPositionTicksTheLowestSoundAndInfinitiesClamp)
{
    UIFeedback::tick(std::nan(""));
    uptime += 0.03;
    UIFeedback::tick(std::numeric_limits<double>::infinity());
    uptime += 0.03;
    UIFeedback::tick(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(soundNames(), QStringList({ "ui.tick.0", "ui.tick.11", "ui.tick.0" }));
}
