#include "cat/CatRig.h"

#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/MediaClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using layers::Animation;
using layers::KeyframeAnimation;
using layers::LayerPtr;
using layers::Transform3D;

namespace {

constexpr double kHeight = 50; // u = 0.5 points
constexpr double u = kHeight / 100;

class CatRigTest : public testing::Test {
protected:
    std::shared_ptr<layers::ManualMediaClock> clock = std::make_shared<layers::ManualMediaClock>(100);
    layers::ScopedMediaClock scoped { clock };
    CatRig rig { kHeight, 1 };
    const CatRig::Parts& t = rig.parts();
};

PointF translation(const Transform3D& m)
{
    return { m.m[3][0], m.m[3][1] };
}

double scaleY(const Transform3D& m)
{
    return m.m[1][1];
}

const KeyframeAnimation* keyframes(const LayerPtr& layer, const std::string& key)
{
    return dynamic_cast<const KeyframeAnimation*>(layer->animation(key));
}

std::vector<double> numbersOf(const KeyframeAnimation& a)
{
    std::vector<double> out;
    for (const auto& v : a.values())
        out.push_back(std::get<double>(v));
    return out;
}

TEST_F(CatRigTest, AFreshRigIsAtRest)
{
    EXPECT_FALSE(rig.state());
    EXPECT_TRUE(rig.props().empty());
    EXPECT_EQ(t.root->bounds(), RectF(0, 0, 70, 50));
    EXPECT_EQ(t.scleraLayer->opacity(), 1);
    EXPECT_EQ(t.pupilsLayer->opacity(), 1);
    for (const LayerPtr& hidden : { t.spikes, t.scleraWide, t.pupilsSmall, t.happyEyes, t.closedEyes, t.blushLayer, t.glow })
        EXPECT_EQ(hidden->opacity(), 0);
    EXPECT_TRUE(t.posePawL->transform().isIdentity());
    EXPECT_EQ(translation(t.laptopPose->transform()).y, -30 * u);
    EXPECT_DOUBLE_EQ(scaleY(t.lid->transform()), 0.06);
    // Pivots: a design point (x, y) is the anchor (x / 140, 1 − y / 100), and every layer covers the box.
    EXPECT_NEAR(t.body->anchorPoint().x, 50.0 / 140, 1e-12);
    EXPECT_NEAR(t.body->anchorPoint().y, 0.05, 1e-12);
    EXPECT_NEAR(t.body->frame().x, 0, 1e-9);
    EXPECT_NEAR(t.lid->anchorPoint().y, 1 - 0.915, 1e-12);
    EXPECT_NEAR(t.lookEarR->anchorPoint().x, (4 + 92.0 * 17 / 21) / 140, 1e-12);
    EXPECT_EQ(t.laptopClip->frame(), RectF(0, -8, 70, 58));
    EXPECT_TRUE(t.laptopClip->masksToBounds());
    EXPECT_FALSE(t.head->contents().isNull());
    EXPECT_EQ(t.head->contents().size(), QSize(70, 50));
    for (const LayerPtr& layer : { t.body, t.eyes, t.pawL, t.lookFace })
        EXPECT_FALSE(layer->hasAnimations());

    rig.follow(PointF { 0.5, 0.5 });
    EXPECT_FALSE(rig.following());
    EXPECT_TRUE(t.lookFace->transform().isIdentity());
}

// The model after each state, set on a fresh rig.
TEST(CatRigStates, ModelPerState)
{
    auto clock = std::make_shared<layers::ManualMediaClock>(10);
    layers::ScopedMediaClock scoped(clock);
    struct Case {
        CatState state;
        double normalEyes, wideEyes, happy, closed, blush, spikes, glow;
        PointF pawL, pawR; // design units, dy downward
        bool laptopOpen;
        int props;
    };
    const Case cases[] = {
        { CatState::working, 1, 0, 0, 0, 0, 0, 1, { 8.5, -22 }, { -8.5, -22 }, true, 0 },
        { CatState::busy, 1, 0, 0, 0, 0, 0, 1, { 8.5, -22 }, { -8.5, -22 }, true, 1 },
        { CatState::waiting, 1, 0, 0, 0, 0, 0, 0, { 0, 0 }, { 0, 0 }, false, 1 },
        { CatState::fishing, 1, 0, 0, 0, 0, 0, 0, { 0, 0 }, { 0, 0 }, false, 1 },
        { CatState::music, 0, 0, 1, 0, 1, 0, 0, { 0, 0 }, { 0, 0 }, false, 2 },
        { CatState::sleeping, 0, 0, 0, 1, 0, 0, 0, { 2, 2 }, { -2, 2 }, false, 2 },
        { CatState::happy, 0, 0, 1, 0, 1, 0, 0, { -15, -14 }, { 15, -14 }, false, 3 },
        { CatState::error, 0, 1, 0, 0, 0, 1, 0, { -17, -19 }, { 17, -19 }, false, 1 },
        { CatState::eating, 0, 0, 1, 0, 1, 0, 0, { 6, -9 }, { -6, -9 }, false, 1 },
        { CatState::message, 1, 0, 0, 0, 1, 0, 0, { 0, 0 }, { 13, -10 }, false, 1 },
        { CatState::focusing, 1, 0, 0, 0, 0, 0, 0, { 4, -1 }, { -4, -1 }, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CatStates::rawValue(c.state).toStdString());
        CatRig rig(kHeight, 1);
        const auto& t = rig.parts();
        rig.set(c.state, false);
        EXPECT_EQ(rig.state(), c.state);
        EXPECT_EQ(t.scleraLayer->opacity(), c.normalEyes);
        EXPECT_EQ(t.pupilsLayer->opacity(), c.normalEyes);
        EXPECT_EQ(t.scleraWide->opacity(), c.wideEyes);
        EXPECT_EQ(t.pupilsSmall->opacity(), c.wideEyes);
        EXPECT_EQ(t.happyEyes->opacity(), c.happy);
        EXPECT_EQ(t.closedEyes->opacity(), c.closed);
        EXPECT_EQ(t.blushLayer->opacity(), c.blush);
        EXPECT_EQ(t.spikes->opacity(), c.spikes);
        EXPECT_EQ(t.glow->opacity(), c.glow);
        EXPECT_NEAR(translation(t.posePawL->transform()).x, c.pawL.x * u, 1e-9);
        EXPECT_NEAR(translation(t.posePawL->transform()).y, -c.pawL.y * u, 1e-9);
        EXPECT_NEAR(translation(t.posePawR->transform()).x, c.pawR.x * u, 1e-9);
        EXPECT_NEAR(translation(t.posePawR->transform()).y, -c.pawR.y * u, 1e-9);
        EXPECT_EQ(t.laptopPose->transform().isIdentity(), c.laptopOpen);
        EXPECT_NEAR(scaleY(t.lid->transform()), c.laptopOpen ? 1 : 0.06, 1e-12);
        EXPECT_EQ(int(rig.props().size()), c.props);
        // The first set is instant: no change bounce, no moves.
        EXPECT_EQ(t.body->animation("pop"), nullptr);
        EXPECT_EQ(t.posePawL->animation("move"), nullptr);
        // Props sit below the laptop and above the body.
        for (const LayerPtr& prop : rig.props()) {
            const auto& order = t.root->sublayers();
            auto at = std::find(order.begin(), order.end(), prop);
            ASSERT_NE(at, order.end());
            EXPECT_LT(at - order.begin(), std::find(order.begin(), order.end(), t.laptopClip) - order.begin());
            EXPECT_GT(at - order.begin(), std::find(order.begin(), order.end(), t.body) - order.begin());
        }
    }
}

// A few rows of the state tables, read back as the engine holds them.
TEST_F(CatRigTest, LoopsCarryTheTables)
{
    rig.set(CatState::fishing, false);
    rig.set(CatState::working, false);
    // Typing starts after the laptop has opened.
    const KeyframeAnimation* bob = keyframes(t.body, "transform.translation.y");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(numbersOf(*bob), (std::vector<double> { 0, 0.8 * u, 0 }));
    EXPECT_DOUBLE_EQ(bob->duration(), 0.68);
    EXPECT_NEAR(bob->beginTime(), t.body->currentTime() + 0.72, 1e-9);
    EXPECT_EQ(bob->repeatCount(), Animation::infinity);
    EXPECT_FALSE(bob->isRemovedOnCompletion());
    EXPECT_EQ(bob->frameRateRange(), (layers::FrameRateRange { 10, 30, 24 }));
    const KeyframeAnimation* pawR = keyframes(t.pawR, "transform.translation.y");
    ASSERT_NE(pawR, nullptr);
    EXPECT_DOUBLE_EQ(pawR->timeOffset(), 0.17);
    const KeyframeAnimation* glow = keyframes(t.glowImage, "opacity");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->timingFunctions().size(), 4u);
    EXPECT_NEAR(glow->beginTime(), t.glowImage->currentTime(), 1e-9);
    const KeyframeAnimation* blink = keyframes(t.eyes, "transform.scale.y");
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->keyTimes(), (std::vector<double> { 0, 0.93, 0.965, 1 }));
    EXPECT_DOUBLE_EQ(blink->duration(), 4.2);

    // working → busy: the laptop stays put and the loops start at once.
    clock->advance(2);
    const Animation* opened = t.laptopPose->animation("move");
    rig.set(CatState::busy, false);
    EXPECT_EQ(t.laptopPose->animation("move"), opened);
    EXPECT_TRUE(t.laptopPose->transform().isIdentity());
    bob = keyframes(t.body, "transform.translation.y");
    ASSERT_NE(bob, nullptr);
    EXPECT_NEAR(bob->beginTime(), t.body->currentTime(), 1e-9);
    const KeyframeAnimation* pupils = keyframes(t.pupilsLayer, "transform.translation.x");
    ASSERT_NE(pupils, nullptr);
    EXPECT_EQ(pupils->keyTimes(), (std::vector<double> { 0, 0.4, 0.5, 0.9, 1 }));
    ASSERT_EQ(rig.props().size(), 1u);
    const KeyframeAnimation* drop = keyframes(rig.props()[0], "opacity");
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->keyTimes(), (std::vector<double> { 0, 0.2, 0.75, 1 }));

    // The calm states ask for fewer frames; fishing blinks twice.
    rig.set(CatState::fishing, false);
    const KeyframeAnimation* breath = keyframes(t.body, "transform.scale.y");
    ASSERT_NE(breath, nullptr);
    EXPECT_EQ(breath->frameRateRange(), (layers::FrameRateRange { 8, 15, 12 }));
    EXPECT_EQ(keyframes(t.eyes, "transform.scale.y")->values().size(), 7u);
    EXPECT_NE(t.lookFace->animation("lookAround"), nullptr);
    EXPECT_NEAR(t.lookFace->animation("lookAround")->beginTime(), t.lookFace->currentTime() + 0.4, 1e-9);

    // Music: each note rises from its own offset.
    rig.set(CatState::music, false);
    ASSERT_EQ(rig.props().size(), 2u);
    EXPECT_EQ(keyframes(rig.props()[1], "transform.translation.y")->timeOffset(), 1);
    EXPECT_EQ(numbersOf(*keyframes(rig.props()[1], "transform.translation.y")), (std::vector<double> { -2 * u, 30 * u }));

    // Happy hops with its own curves.
    rig.set(CatState::happy, false);
    const KeyframeAnimation* hop = keyframes(t.body, "transform.translation.y");
    ASSERT_NE(hop, nullptr);
    ASSERT_EQ(hop->timingFunctions().size(), 3u);
    EXPECT_EQ(hop->timingFunctions()[0], layers::TimingFunction(0.2, 0.6, 0.4, 1));
}

TEST_F(CatRigTest, LaptopOpensAndClosesOnTime)
{
    rig.set(CatState::fishing, false);
    clock->advance(1);
    rig.set(CatState::working, false);
    const Animation* slide = t.laptopPose->animation("move");
    ASSERT_NE(slide, nullptr);
    EXPECT_DOUBLE_EQ(slide->duration(), 0.42);
    EXPECT_NEAR(slide->beginTime(), t.laptopPose->currentTime(), 1e-9);
    const Animation* lid = t.lid->animation("move");
    ASSERT_NE(lid, nullptr);
    EXPECT_DOUBLE_EQ(lid->duration(), 0.3);
    EXPECT_NEAR(lid->beginTime(), t.lid->currentTime() + 0.36, 1e-9);
    EXPECT_NEAR(t.glow->animation("fade")->beginTime(), t.glow->currentTime() + 0.5, 1e-9);
    EXPECT_NEAR(t.posePawL->animation("move")->beginTime(), t.posePawL->currentTime() + 0.12, 1e-9);
    EXPECT_NE(t.body->animation("pop"), nullptr);

    clock->advance(2);
    rig.set(CatState::busy, false);
    clock->advance(2);
    rig.set(CatState::happy, false);
    EXPECT_DOUBLE_EQ(t.lid->animation("move")->duration(), 0.22);
    EXPECT_DOUBLE_EQ(t.laptopPose->animation("move")->duration(), 0.36);
    EXPECT_NEAR(t.laptopPose->animation("move")->beginTime(), t.laptopPose->currentTime() + 0.16, 1e-9);
    EXPECT_DOUBLE_EQ(t.glow->animation("fade")->duration(), 0.18);
    // Halfway through its delay the laptop is still fully open on screen.
    clock->advance(0.08);
    EXPECT_TRUE(t.laptopPose->presentation(layers::mediaTime()).transform.isIdentity());
}

TEST_F(CatRigTest, TheSameStateTwiceChangesNothing)
{
    rig.set(CatState::waiting, false);
    clock->advance(1);
    const LayerPtr question = rig.props().at(0);
    const Animation* tap = t.pawR->animation("transform.translation.y");
    rig.set(CatState::waiting, true);
    EXPECT_EQ(rig.props().at(0), question);
    EXPECT_EQ(t.pawR->animation("transform.translation.y"), tap);
    EXPECT_EQ(t.body->animation("pop"), nullptr);
}

TEST_F(CatRigTest, ReduceMotionShowsThePoseStill)
{
    rig.set(CatState::music, true);
    EXPECT_EQ(t.happyEyes->opacity(), 1);
    EXPECT_EQ(t.blushLayer->opacity(), 1);
    ASSERT_EQ(rig.props().size(), 2u);
    for (const LayerPtr& note : rig.props()) {
        EXPECT_EQ(note->opacity(), 1);
        EXPECT_FALSE(note->hasAnimations());
    }
    EXPECT_FALSE(t.body->hasAnimations());
    EXPECT_FALSE(t.eyes->hasAnimations());
    // Later changes land at once too.
    rig.set(CatState::working, true);
    EXPECT_EQ(t.laptopPose->animation("move"), nullptr);
    EXPECT_TRUE(t.laptopPose->transform().isIdentity());
    rig.yawn(2);
    EXPECT_EQ(t.eyes->animation("yawn"), nullptr);
}

TEST_F(CatRigTest, FollowingThePointer)
{
    rig.set(CatState::fishing, false);
    rig.follow(PointF { 5, -3 });
    EXPECT_TRUE(rig.following());
    // Clamped to (1, −0.6): the face moves 8.5 x and −3.8 y units.
    EXPECT_NEAR(translation(t.lookFace->transform()).x, 8.5 * u, 1e-9);
    EXPECT_NEAR(translation(t.lookFace->transform()).y, 3.8 * 0.6 * u, 1e-9);
    EXPECT_DOUBLE_EQ(t.lookFace->animation("look")->duration(), 0.3);
    EXPECT_EQ(t.lookFace->animation("lookAround"), nullptr);
    clock->advance(0.1);
    const Animation* look = t.lookFace->animation("look");
    rig.follow(PointF { 0.99, -0.59 });
    EXPECT_EQ(t.lookFace->animation("look"), look);

    // Letting go returns to the rest look and looks around again half a second later.
    rig.follow(std::nullopt);
    EXPECT_FALSE(rig.following());
    EXPECT_TRUE(t.lookFace->transform().isIdentity());
    EXPECT_DOUBLE_EQ(t.lookFace->animation("look")->duration(), 0.45);
    EXPECT_NEAR(t.lookFace->animation("lookAround")->beginTime(), t.lookFace->currentTime() + 0.5, 1e-9);

    // Waiting keeps following; music stops it and turns to its own rest look.
    rig.follow(PointF { -0.5, 0.2 });
    rig.set(CatState::waiting, false);
    EXPECT_TRUE(rig.following());
    EXPECT_NEAR(translation(t.lookFace->transform()).x, -0.5 * 8.5 * u, 1e-9);
    rig.set(CatState::music, false);
    EXPECT_FALSE(rig.following());
    EXPECT_NEAR(translation(t.lookFace->transform()).y, -3.8 * -0.3 * u, 1e-9);

    // Outside fishing and waiting a point only lets go.
    rig.set(CatState::working, false);
    rig.follow(PointF { 0.5, 0.5 });
    EXPECT_FALSE(rig.following());
    EXPECT_NEAR(translation(t.lookFace->transform()).y, -3.8 * 0.75 * u, 1e-9);
}

TEST_F(CatRigTest, ReduceMotionStillLetsGoOfAHeldLook)
{
    rig.set(CatState::fishing, false);
    rig.follow(PointF { 1, 0 });
    // Into waiting with reduce motion: the look is still held.
    rig.set(CatState::waiting, true);
    ASSERT_TRUE(rig.following());
    rig.follow(std::nullopt);
    EXPECT_FALSE(rig.following());
    EXPECT_TRUE(t.lookFace->transform().isIdentity());
    EXPECT_EQ(t.lookFace->animation("look"), nullptr);
    EXPECT_EQ(t.lookFace->animation("lookAround"), nullptr);
}

TEST_F(CatRigTest, AStateChangeEndsAYawn)
{
    rig.set(CatState::fishing, false);
    rig.yawn(1.6);
    EXPECT_NE(t.closedEyes->animation("yawn"), nullptr);
    EXPECT_NE(t.eyes->animation("yawn"), nullptr);
    clock->advance(0.5);
    rig.set(CatState::working, false);
    EXPECT_EQ(t.closedEyes->animation("yawn"), nullptr);
    EXPECT_EQ(t.eyes->animation("yawn"), nullptr);
    clock->advance(0.2);
    EXPECT_NEAR(t.closedEyes->presentation(layers::mediaTime()).opacity, 0, 1e-9);
}

TEST_F(CatRigTest, PausingKeepsThePhase)
{
    rig.set(CatState::fishing, false);
    clock->advance(1.3);
    double before = scaleY(t.body->presentation(layers::mediaTime()).transform);
    rig.setRunning(false);
    clock->advance(5);
    rig.setRunning(false);
    clock->advance(5);
    EXPECT_DOUBLE_EQ(scaleY(t.body->presentation(layers::mediaTime()).transform), before);
    rig.setRunning(true);
    EXPECT_NEAR(scaleY(t.body->presentation(layers::mediaTime()).transform), before, 1e-12);
    double beginTime = t.root->beginTime();
    rig.setRunning(true);
    EXPECT_EQ(t.root->beginTime(), beginTime);
    // It runs on from there.
    clock->advance(0.4);
    EXPECT_NE(scaleY(t.body->presentation(layers::mediaTime()).transform), before);
}

TEST_F(CatRigTest, Snapshots)
{
    CatRig small(24, 2);
    small.set(CatState::working, false);
    auto image = small.snapshot(2, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(67, 48));
    // The laptop shows in working: its base is pale grey near the bottom middle.
    auto laptopPixel = [](const QImage& i) {
        QRgb px = i.pixel(i.width() * 50 / 140, i.height() * 93 / 100);
        return qAlpha(px) > 200 && std::abs(qRed(px) - qBlue(px)) < 30 && qRed(px) > 120;
    };
    EXPECT_TRUE(laptopPixel(*image));
    small.set(CatState::fishing, false);
    auto fishing = small.snapshot(2, true);
    ASSERT_TRUE(fishing);
    EXPECT_FALSE(laptopPixel(*fishing));

    // Props are left out when asked and shown again afterwards.
    small.set(CatState::focusing, false);
    ASSERT_EQ(small.props().size(), 1u);
    auto without = small.snapshot(2, false);
    auto with = small.snapshot(2, true);
    ASSERT_TRUE(without && with);
    EXPECT_FALSE(small.props()[0]->isHidden());
    QRgb tomatoWith = with->pixel(with->width() * 114 / 140, with->height() * 68 / 100);
    QRgb tomatoWithout = without->pixel(with->width() * 114 / 140, with->height() * 68 / 100);
    EXPECT_GT(qAlpha(tomatoWith), 200);
    EXPECT_EQ(qAlpha(tomatoWithout), 0);

    EXPECT_FALSE(small.snapshot(0, true));
    EXPECT_FALSE(small.snapshot(std::nan(""), true));
    EXPECT_FALSE(small.props()[0]->isHidden());
}

TEST(CatRigImages, RigsOfOneSizeShareTheirImages)
{
    CatRig first(33, 2);
    std::size_t shared = CatRig::sharedImageCount();
    CatRig second(33, 2);
    EXPECT_EQ(CatRig::sharedImageCount(), shared);
    EXPECT_EQ(first.parts().head->contents().cacheKey(), second.parts().head->contents().cacheKey());
    // A rig whose images cannot be made still builds, without contents.
    CatRig broken(-1, 2);
    EXPECT_TRUE(broken.parts().head->contents().isNull());
    broken.set(CatState::busy, false);
    EXPECT_EQ(broken.props().size(), 1u);
    EXPECT_NE(broken.props()[0]->animation("opacity"), nullptr);
}

}
