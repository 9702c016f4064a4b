/*
 * Checks layer time by driving a hand-set media clock and reading an animated x position from a
 * child layer. The fixture starts a looping one-second animation from 0 to 10 at clock time 100,
 * so x is ten times the fraction of the loop played. The pause and resume helpers change only the
 * speed, time offset and begin time of the layer they get, and the child's animation must follow
 * when that layer is its parent.
 */
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"

#include <gtest/gtest.h>

using namespace layers;

namespace {

double number(const AnimValue& v)
{
    // A missing value or one of another type becomes NaN, which fails EXPECT_NEAR rather than
    // passing for a real position.
    const double* d = std::get_if<double>(&v);
    return d ? *d : NAN;
}

KeyframeAnimation loop()
{
    KeyframeAnimation a("position.x");
    a.setValues({ 0.0, 10.0 });
    a.setDuration(1);
    a.setRepeatCount(Animation::infinity);
    return a;
}

// The pause and resume recipes as the rig and the backdrop write them, on the layer's own timing.
void pause(Layer& layer)
{
    if (layer.speed() == 0)
        return;
    // Read before the speed becomes 0, because from then on the layer's time is just its offset.
    // Paused at clock 100.3, the offset becomes 100.3.
    double paused = layer.convertTime(mediaTime(), nullptr);
    layer.setSpeed(0);
    layer.setTimeOffset(paused);
}

void resume(Layer& layer)
{
    if (layer.speed() != 0)
        return;
    double paused = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    // The begin time has to be 0 for the conversion, so that the difference is the length of the
    // pause. Held at 100.3 and resumed at 107.4, the layer begins at 7.1 and its time goes on from
    // 100.3.
    layer.setBeginTime(0);
    layer.setBeginTime(layer.convertTime(mediaTime(), nullptr) - paused);
}

class PauseResume : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = Layer::create();
        child = Layer::create();
        root->addSublayer(child);
        clock->set(100);
        child->addAnimation(loop(), "loop");
    }
    double childX() const { return number(child->presentationValue("position.x", clock->now())); }

    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(0);
    // Declared after the clock it installs, since members are initialised in order of declaration.
    ScopedMediaClock installed { clock };
    LayerPtr root;
    LayerPtr child;
};

TEST_F(PauseResume, PausedTreeHoldsItsFrame)
{
    clock->advance(0.3);
    EXPECT_NEAR(childX(), 3, 1e-9);
    pause(*root);
    // Not a whole number of loops: an animation still running would show 7.5 here, not 3.
    clock->advance(5.45);
    EXPECT_NEAR(childX(), 3, 1e-9);
    EXPECT_EQ(root->activeFrameRate(clock->now()), 0);
}

TEST_F(PauseResume, ResumeContinuesWhereItStopped)
{
    clock->advance(0.3);
    pause(*root);
    clock->advance(7.1);
    resume(*root);
    EXPECT_NEAR(childX(), 3, 1e-9);
    clock->advance(0.25);
    EXPECT_NEAR(childX(), 5.5, 1e-9);
    EXPECT_GT(root->activeFrameRate(clock->now()), 0);
}

TEST_F(PauseResume, PausingTwiceKeepsTheFirstMoment)
{
    clock->advance(0.2);
    pause(*root);
    clock->advance(0.5);
    pause(*root);
    // The clock is now at 101.7. Holding 100.2 gives 2, while a moment taken again by the second
    // pause, at 100.7, would give 7.
    clock->advance(1);
    resume(*root);
    EXPECT_NEAR(childX(), 2, 1e-9);
}

TEST_F(PauseResume, ResumeOnRunningLayerChangesNothing)
{
    clock->advance(0.4);
    resume(*root);
    EXPECT_EQ(root->beginTime(), 0);
    EXPECT_NEAR(childX(), 4, 1e-9);
}

TEST_F(PauseResume, AnimationAddedWhilePausedStartsOnResume)
{
    pause(*child);
    KeyframeAnimation frames = loop();
    // Without repeats it lasts one second, so it would be over if the three paused seconds
    // counted.
    frames.setRepeatCount(0);
    child->addAnimation(frames, "gif");
    clock->advance(3);
    EXPECT_NEAR(childX(), 0, 1e-9);
    resume(*child);
    clock->advance(0.5);
    EXPECT_NEAR(childX(), 5, 1e-9);
}

TEST_F(PauseResume, FrozenRootAdvancedByTimeOffset)
{
    // The film's way: freeze the root, then move its time offset by each frame's step.
    clock->advance(0.1);
    double frozen = root->convertTime(clock->now(), nullptr);
    root->setSpeed(0);
    root->setTimeOffset(frozen);
    for (int frame = 1; frame <= 15; ++frame) {
        root->setTimeOffset(frozen + frame / 60.0);
        // The clock stands still in this loop, so only the offset moves x: at frame 15 it has
        // grown by 0.25 and x is 3.5.
        EXPECT_NEAR(childX(), 10 * std::fmod(0.1 + frame / 60.0, 1.0), 1e-9) << "frame " << frame;
    }
}

TEST(LayerTime, ConvertTimeBetweenLayers)
{
    auto clock = std::make_shared<ManualMediaClock>(10);
    ScopedMediaClock installed(clock);
    auto a = Layer::create();
    auto b = Layer::create();
    a->addSublayer(b);
    a->setBeginTime(2);
    a->setSpeed(2);
    b->setTimeOffset(1);
    EXPECT_DOUBLE_EQ(b->currentTime(), (10 - 2) * 2 + 1);
    // A time given in the parent's terms only gains the child's offset of 1. The parent's begin
    // time and speed take no part.
    EXPECT_DOUBLE_EQ(b->convertTime(17, a.get()), 18);
    EXPECT_DOUBLE_EQ(a->convertTime(b->currentTime(), b.get()), a->currentTime());
}

} // namespace
