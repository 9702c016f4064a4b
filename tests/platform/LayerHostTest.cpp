#include "platform/layers/LayerHost.h"

#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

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
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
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

} // namespace
