#include "platform/layers/LayerHost.h"

#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace layers;

namespace {

KeyframeAnimation loop(FrameRateRange range)
{
    KeyframeAnimation a("opacity");
    a.setValues({ 0.2, 1.0, 0.2 });
    a.setDuration(1.5);
    a.setRepeatCount(Animation::infinity);
    a.setFrameRateRange(range);
    return a;
}

// Counts the paints of the widget it filters.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A frame source that takes what it is asked while it accepts the range, and remembers the last request.
struct FakeSource {
    bool accepts = true;
    FrameRateRange asked;
    std::function<void()> frame;
    int withdrawals = 0;

    LayerHost::FrameSource source()
    {
        return [this](const FrameRateRange& range, std::function<void()> f) {
            if (!(range.maximum > 0)) {
                ++withdrawals;
                frame = {};
                return true;
            }
            asked = range;
            frame = accepts ? std::move(f) : std::function<void()>();
            return accepts;
        };
    }
};

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(100, 40);
        host.show();
        root = host.rootLayer();
        dots = Layer::create();
        ear = Layer::create();
        root->addSublayer(dots);
        root->addSublayer(ear);
    }

    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(20);
    ScopedMediaClock installed { clock };
    // Declared before the host, so the host, which withdraws its last request as it goes, goes first.
    FakeSource source;
    LayerHost host;
    LayerPtr root, dots, ear;
};

TEST_F(HostFixture, IdleWithoutAnimations)
{
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 0);
}

TEST_F(HostFixture, RunsAtTheHighestPreferredRate)
{
    dots->addAnimation(loop({ 8, 20, 15 }), "breath");
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 15);
    ear->addAnimation(loop({ 15, 30, 30 }), "dance");
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 30);
    ear->addAnimation(loop({}), "plain");
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 60);
    host.setMaximumFramesPerSecond(24);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 24);
}

TEST_F(HostFixture, StopsWhenEverythingIsPausedOrHidden)
{
    dots->addAnimation(loop({ 8, 20, 15 }), "breath");
    ear->addAnimation(loop({ 15, 30, 30 }), "dance");
    ear->setSpeed(0);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 15);
    dots->setHidden(true);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 0);
    dots->setHidden(false);
    root->setSpeed(0);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 0);
}

TEST_F(HostFixture, FinishedAnimationsAreDroppedAndStopTheTimer)
{
    KeyframeAnimation fade("opacity");
    fade.setValues({ 0.0, 1.0 });
    fade.setDuration(0.32);
    dots->addAnimation(fade, "fade");
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 60);
    clock->advance(0.4);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 0);
    EXPECT_TRUE(dots->animationKeys().empty());
}

TEST_F(HostFixture, DriftUnderOpacityZeroLetsTheTimerStop)
{
    // A glow's drift left running after its fade: nothing shows, so nothing needs frames.
    auto glow = Layer::create();
    dots->addSublayer(glow);
    glow->addAnimation(loop({ 15, 30, 30 }), "drift");
    // At 0.01 or less a layer is not drawn at all, so that counts as nothing showing too.
    for (double faint : { 0.01, 0.0 }) {
        dots->setOpacity(faint);
        host.reschedule();
        EXPECT_EQ(host.framesPerSecond(), 0) << faint;
    }
    dots->setOpacity(0.02);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 30);
    dots->setOpacity(0);

    // A fade of the layer's own opacity brings it back, so it keeps the frames coming, its subtree's
    // rates included.
    KeyframeAnimation fade("opacity");
    fade.setValues({ 0.0, 1.0, 0.0 });
    fade.setDuration(3);
    dots->addAnimation(fade, "fade");
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 60);
    clock->advance(3.1);
    host.reschedule();
    EXPECT_EQ(host.framesPerSecond(), 0);
}

TEST_F(HostFixture, SettingValuesTheTreeHoldsDoesNotRepaint)
{
    dots->setFrame({ 0, 0, 10, 10 });
    dots->setOpacity(0.5);
    QCoreApplication::processEvents();
    PaintCounter counter;
    host.installEventFilter(&counter);
    dots->setFrame({ 0, 0, 10, 10 });
    dots->setOpacity(0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    dots->setOpacity(0.6);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(HostFixture, PaintsTheTreeWithTheOriginAtTheBottomLeft)
{
    dots->setAnchorPoint({ 0, 0 });
    dots->setBounds({ 0, 0, 10, 10 });
    dots->setBackgroundColor(Color::rgb(1, 0, 0));
    QImage shot = host.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    double dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(5 * dpr), int(35 * dpr)), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(int(5 * dpr), int(5 * dpr)), QColor(Qt::red));
}

TEST_F(HostFixture, RootCoversTheWidgetYUp)
{
    EXPECT_EQ(root->frame(), (RectF { 0, 0, 100, 40 }));
    host.resize(120, 50);
    EXPECT_EQ(root->frame(), (RectF { 0, 0, 120, 50 }));
}

TEST_F(HostFixture, RunningAnimationsAcceptTheNarrowestRangeTheyShare)
{
    struct Case {
        const char* name;
        std::vector<FrameRateRange> running;
        FrameRateRange accepted;
    };
    const Case cases[] = {
        { "none", {}, { 0, 0, 0 } },
        { "the calm loop alone", { { 8, 15, 12 } }, { 8, 15, 12 } },
        { "the calm loop and the breath", { { 8, 15, 12 }, { 8, 20, 15 } }, { 8, 15, 15 } },
        { "a busy loop and a move", { { 10, 30, 24 }, { 20, 30, 30 } }, { 20, 30, 30 } },
        { "no preference takes the host's rate", { {} }, { 60, 60, 60 } },
        { "a calm loop and a sweep share no rate", { { 8, 15, 12 }, { 30, 60, 60 } }, { 30, 15, 60 } },
    };
    for (const Case& c : cases) {
        dots->removeAllAnimations();
        for (size_t i = 0; i < c.running.size(); ++i)
            dots->addAnimation(loop(c.running[i]), "loop" + std::to_string(i));
        EXPECT_EQ(root->activeFrameRateRange(clock->now(), 60), c.accepted) << c.name;
        EXPECT_EQ(root->activeFrameRate(clock->now(), 60), c.accepted.preferred) << c.name;
    }
}

// The answer is kept between frames; each of these must still reach it.
TEST_F(HostFixture, TheKeptRateFollowsEndsChangesAboveAndTimeRunningBack)
{
    KeyframeAnimation fade("opacity");
    fade.setValues({ 0.0, 1.0 });
    fade.setDuration(0.5);
    fade.setRemovedOnCompletion(false);
    fade.setFillMode(FillMode::Forwards);
    fade.setFrameRateRange({ 20, 30, 30 });
    dots->addAnimation(fade, "fade");
    const double start = clock->now();
    EXPECT_EQ(dots->activeFrameRate(start), 30);
    // Its end, with nothing in the tree changed.
    EXPECT_EQ(dots->activeFrameRate(start + 0.499), 30);
    EXPECT_EQ(dots->activeFrameRate(start + 0.5), 0);
    EXPECT_EQ(dots->activeFrameRate(start + 10), 0);
    // A clock set back to before the end.
    EXPECT_EQ(dots->activeFrameRate(start + 0.25), 30);
    // A layer above paused, then running at half speed: the end comes later.
    root->setSpeed(0);
    EXPECT_EQ(dots->activeFrameRate(start + 0.25), 0);
    root->setSpeed(0.5);
    root->setBeginTime(start);
    root->setTimeOffset(start);
    EXPECT_EQ(dots->activeFrameRate(start + 0.9), 30);
    EXPECT_EQ(dots->activeFrameRate(start + 1.01), 0);
    // A loop added below.
    auto glow = Layer::create();
    dots->addSublayer(glow);
    glow->addAnimation(loop({ 8, 15, 12 }), "drift");
    EXPECT_EQ(dots->activeFrameRate(start + 1.01), 12);
    // Hidden.
    glow->setHidden(true);
    EXPECT_EQ(dots->activeFrameRate(start + 1.01), 0);
}

TEST_F(HostFixture, FramesComeFromTheSourceWhileItTakesThemAndFromItsOwnTimerOtherwise)
{
    host.setFrameSource(source.source());
    dots->addAnimation(loop({ 8, 15, 12 }), "breath");
    host.reschedule();
    EXPECT_TRUE(host.sharesFrames());
    EXPECT_EQ(source.asked, (FrameRateRange { 8, 15, 12 }));
    ASSERT_TRUE(source.frame);

    // The frame it gives repaints, and the paint asks for the next one.
    PaintCounter counter;
    host.installEventFilter(&counter);
    auto given = std::exchange(source.frame, {});
    given();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(source.frame) << "the paint asks the source for the next frame";

    // A source that cannot serve the range leaves the host to its own timer, at the rate asked.
    source.accepts = false;
    host.reschedule();
    EXPECT_FALSE(host.sharesFrames());
    EXPECT_EQ(host.framesPerSecond(), 12);

    // Nothing running: a request still standing is withdrawn.
    source.accepts = true;
    host.reschedule();
    ASSERT_TRUE(host.sharesFrames());
    const int before = source.withdrawals;
    dots->removeAllAnimations();
    host.reschedule();
    EXPECT_FALSE(host.sharesFrames());
    EXPECT_EQ(source.withdrawals, before + 1);
    EXPECT_FALSE(source.frame);
}

TEST_F(HostFixture, TheHostsMaximumBoundsWhatItAsksOfTheSource)
{
    host.setFrameSource(source.source());
    host.setMaximumFramesPerSecond(24);
    dots->addAnimation(loop({ 30, 60, 60 }), "sweep");
    host.reschedule();
    EXPECT_EQ(source.asked, (FrameRateRange { 24, 24, 24 }));
}

} // namespace
