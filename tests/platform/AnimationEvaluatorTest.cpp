/*
 * Samples a layer's presentation value at chosen times and compares it with values worked out by
 * hand or by a separate integration. A test puts animations on a layer whose x position is 100 in
 * the model, then asks for the value at a time it passes in, so nothing waits for real time to
 * pass. A manual clock is read when an animation is added and fixes where it begins, so tests that
 * need a later start set the clock first. Parameterised tables cover keyframe timing, rejected
 * input and springs; the remaining tests cover stacking order, removal, transforms, groups,
 * implicit animations and summaries.
 */
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaClock.h"
#include "platform/layers/SpringAnimation.h"
#include "platform/layers/Transaction.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace layers;

namespace {

// Kept apart from the values the timing cases animate through, so reading 100 there means that no
// animation contributes at that time.
constexpr double kModelX = 100;

// A value of another kind becomes NaN, which fails both equality and nearness checks, so a wrong
// kind shows up as a failed expectation instead of an exception.
double number(const AnimValue& v)
{
    const double* d = std::get_if<double>(&v);
    return d ? *d : NAN;
}

class EvaluatorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = Layer::create();
        layer->setPosition({ kModelX, 0 });
    }

    // The time is explicit, so sampling does not need the clock to move; the clock matters only
    // for the begin time an animation receives when it is added.
    double xAt(double t) const { return number(layer->presentationValue("position.x", t)); }

    // Must be declared before the scoped installer below, because members are initialised in
    // declaration order and the installer takes this pointer.
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(0);
    ScopedMediaClock installed { clock };
    LayerPtr layer;
};

// Sets only values and duration. Cases that need key times, repeats, fill or an offset change the
// returned copy before it is added.
KeyframeAnimation keyframes(std::vector<double> values, double duration)
{
    KeyframeAnimation a("position.x");
    std::vector<AnimValue> v;
    for (double d : values)
        v.emplace_back(d);
    a.setValues(std::move(v));
    a.setDuration(duration);
    return a;
}

// ---- keyframes and timing ----

struct TimingCase {
    const char* name;
    // A factory rather than a finished animation, so each one is built when its test runs and not
    // while the table is being registered.
    std::function<KeyframeAnimation()> make;
    double t;
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyframeTiming : public EvaluatorFixture, public ::testing::WithParamInterface<TimingCase> { };

TEST_P(KeyframeTiming, ValueAtTime)
{
    const TimingCase& c = GetParam();
    // The clock stands at 0 here, so the case's time is also the time elapsed since the animation
    // was added.
    layer->addAnimation(c.make(), "a");
    EXPECT_NEAR(xAt(c.t), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Keyframes, KeyframeTiming,
    ::testing::Values(TimingCase { "EvenlySpacedSecondSegment",
                          [] {
                              // Three values make two segments of 1 s each, so 1.5 s is halfway
                              // from 10 down to 5.
                              return keyframes({ 0, 10, 5 }, 2);
                          },
                          1.5, 7.5 },
        TimingCase { "KeyTimesPlaceValues",
            [] {
                auto a = keyframes({ 0, 10, 0 }, 1);
                // At 0.4 the second segment has run (0.4 - 0.25) / 0.75 = 0.2 of its length, which
                // takes 10 down to 8.
                a.setKeyTimes({ 0, 0.25, 1 });
                return a;
            },
            0.4, 8 },
        TimingCase { "KeyTimesOfWrongCountFallBackToEven",
            [] {
                auto a = keyframes({ 0, 10, 20 }, 1);
                // Two key times cannot place three values, so they are ignored and the values sit
                // at 0, 0.5 and 1; 0.75 is then halfway between 10 and 20.
                a.setKeyTimes({ 0, 1 });
                return a;
            },
            0.75, 15 },
        TimingCase { "SegmentCurveAppliesToItsSegment",
            [] {
                auto a = keyframes({ 0, 10, 20 }, 2);
                // One curve per segment: 0.5 s is the middle of the first, where ease-in gives
                // about 0.315 instead of 0.5.
                a.setTimingFunctions({ TimingFunction::easeIn(), TimingFunction::linear() });
                return a;
            },
            0.5, 3.1535681257 },
        TimingCase { "SecondSegmentStaysLinear",
            [] {
                auto a = keyframes({ 0, 10, 20 }, 2);
                a.setTimingFunctions({ TimingFunction::easeIn(), TimingFunction::linear() });
                return a;
            },
            1.5, 15 },
        TimingCase { "AnimationCurveBeforeSegments",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                // This curve bends the progress of the whole animation before a segment is picked:
                // 0.25 becomes about 0.129.
                a.setTimingFunction(TimingFunction::easeInEaseOut());
                return a;
            },
            0.25, 1.291619310 },
        TimingCase { "DiscreteHoldsUntilNextKeyTime",
            [] {
                auto a = keyframes({ 0, 10, 20 }, 1);
                a.setCalculationMode(KeyframeAnimation::CalculationMode::Discrete);
                // In discrete mode a value holds from its own key time up to the next one, so at
                // 0.89 the last value, due at 0.9, has not appeared yet.
                a.setKeyTimes({ 0, 0.5, 0.9 });
                return a;
            },
            0.89, 10 },
        TimingCase { "DiscreteEvenSlots",
            [] {
                auto a = keyframes({ 0, 10, 20, 30 }, 4);
                // Without key times, discrete mode gives each of the four values an equal slot,
                // here 1 s, rather than making three segments between them; 2.5 s falls in the
                // third slot.
                a.setCalculationMode(KeyframeAnimation::CalculationMode::Discrete);
                return a;
            },
            2.5, 20 },
        TimingCase { "TimeOffsetStartsPartWay",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setTimeOffset(0.25);
                return a;
            },
            0.5, 7.5 },
        TimingCase { "TimeOffsetWrapsWithinActiveDuration",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                // 0.8 + 0.25 = 1.05 passes the end of the 1 s run and wraps to 0.05, which gives
                // 0.5.
                a.setTimeOffset(0.25);
                return a;
            },
            0.8, 0.5 },
        TimingCase { "TimeOffsetDoesNotLengthenTheRun",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                // The offset shifts what is shown, not when the run ends: at 1.0 s it is over and
                // the model value returns.
                a.setTimeOffset(0.25);
                return a;
            },
            1.0, kModelX },
        TimingCase { "TimeOffsetOnEndlessLoopShiftsPhase",
            [] {
                auto a = keyframes({ 0, 10 }, 2);
                a.setRepeatCount(Animation::infinity);
                // 7 + 1.5 = 8.5 s, which is 0.5 s into a 2 s round, a quarter of the way.
                a.setTimeOffset(1.5);
                return a;
            },
            7.0, 2.5 },
        TimingCase { "FractionalRepeatCount",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setRepeatCount(2.5);
                return a;
            },
            2.2, 2 },
        TimingCase { "EndsAfterFractionalRepeat",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                // The end itself is outside the run, so at exactly 2.5 s the model value is
                // already back.
                a.setRepeatCount(2.5);
                return a;
            },
            2.5, kModelX },
        TimingCase { "RepeatDurationWins",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setRepeatCount(10);
                // Ten repeats would still be running at 1.6 s; the repeat duration cuts the run
                // off at 1.5 s.
                a.setRepeatDuration(1.5);
                return a;
            },
            1.6, kModelX },
        TimingCase { "BeginDelayShowsModelBeforeBegin",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setBeginTime(1);
                return a;
            },
            0.5, kModelX },
        TimingCase { "BeginDelayWithBackwardsFillHoldsFirstValue",
            [] {
                // Starts at 3 rather than 0 so that the held first value cannot be mistaken for a
                // default zero.
                auto a = keyframes({ 3, 10 }, 1);
                a.setBeginTime(1);
                a.setFillMode(FillMode::Backwards);
                return a;
            },
            0.5, 3 },
        TimingCase { "BeginDelayRunsAfterBegin",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setBeginTime(1);
                a.setFillMode(FillMode::Backwards);
                return a;
            },
            1.5, 5 },
        TimingCase { "ForwardsFillHoldsLastValueWhenKept",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setFillMode(FillMode::Forwards);
                // Holding the last value takes both settings; the two cases after the next drop
                // one each, and both show the model value after the end.
                a.setRemovedOnCompletion(false);
                return a;
            },
            5, 10 },
        TimingCase { "ForwardsFillIgnoredWhenRemovedOnCompletion",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setFillMode(FillMode::Forwards);
                return a;
            },
            5, kModelX },
        TimingCase { "KeptButUnfilledShowsModelAfterEnd",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setRemovedOnCompletion(false);
                return a;
            },
            5, kModelX },
        TimingCase { "AnimationSpeedDoublesPace",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                // At speed 2, 0.25 s of layer time is 0.5 s of animation time, half of the
                // duration.
                a.setSpeed(2);
                return a;
            },
            0.25, 5 }));

// ---- bad input leaves the model value ----

struct BadCase {
    const char* name;
    // Returns a pointer to the base class because the cases build keyframe, basic and spring
    // animations.
    std::function<std::unique_ptr<Animation>()> make;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public EvaluatorFixture, public ::testing::WithParamInterface<BadCase> { };

TEST_P(BadInput, LeavesModelValue)
{
    layer->addAnimation(*GetParam().make(), "bad");
    // Covers the start, the middle, the nominal end and long after, so an animation that only
    // misbehaves in one phase, or never ends, is caught too.
    for (double t : { 0.0, 0.3, 1.0, 50.0 })
        EXPECT_EQ(xAt(t), kModelX) << "t=" << t;
}

INSTANTIATE_TEST_SUITE_P(Animations, BadInput,
    ::testing::Values(BadCase { "ZeroDuration",
                          [] {
                              return keyframes({ 0, 10 }, 0).clone();
                          } },
        BadCase { "NegativeDuration",
            [] {
                return keyframes({ 0, 10 }, -1).clone();
            } },
        BadCase { "InfiniteDuration",
            [] {
                return keyframes({ 0, 10 }, Animation::infinity).clone();
            } },
        BadCase { "NaNValue",
            [] {
                // One bad value rejects the whole animation: even at t = 0, where the first
                // keyframe is a finite 0, the model value is expected.
                return keyframes({ 0, NAN, 10 }, 1).clone();
            } },
        BadCase { "InfiniteValue",
            [] {
                return keyframes({ 0, INFINITY }, 1).clone();
            } },
        BadCase { "NoValues", [] { return keyframes({}, 1).clone(); } },
        BadCase { "MixedKinds",
            [] {
                auto a = keyframes({ 0 }, 1);
                // Replaces the single number with a number and a point, two kinds that cannot be
                // interpolated.
                a.setValues({ 0.0, PointF { 1, 1 } });
                return a.clone();
            } },
        BadCase { "WrongKindForKeyPath",
            [] {
                BasicAnimation a("position.x");
                a.setFromValue(Color::white(1));
                a.setToValue(Color::black());
                a.setDuration(1);
                return a.clone();
            } },
        BadCase { "NaNBeginTime",
            [] {
                auto a = keyframes({ 0, 10 }, 1);
                a.setBeginTime(NAN);
                return a.clone();
            } },
        BadCase { "NaNFromValue",
            [] {
                BasicAnimation a("position.x");
                a.setFromValue(NAN);
                a.setToValue(1.0);
                a.setDuration(1);
                return a.clone();
            } },
        BadCase { "SpringWithoutMass",
            [] {
                SpringAnimation a("position.x");
                a.setFromValue(0.0);
                a.setToValue(10.0);
                a.setMass(0);
                a.setDuration(1);
                return a.clone();
            } },
        BadCase { "UnknownKeyPath", [] {
                     // The samples read position.x, so this checks that a path the layer does not
                     // know has no effect on a known one.
                     KeyframeAnimation a("position.z.w");
                     a.setValues({ 0.0, 1.0 });
                     a.setDuration(1);
                     return a.clone();
                 } }));

TEST_F(EvaluatorFixture, NonFiniteSettersKeepTheModelValue)
{
    layer->setOpacity(0.4);
    layer->setOpacity(NAN);
    // The point is refused as a whole: the finite y of 3 is not taken over either, so y stays 0.
    layer->setPosition({ INFINITY, 3 });
    layer->setTransform(Transform3D::scale(NAN, 1));
    EXPECT_EQ(layer->opacity(), 0.4);
    EXPECT_EQ(layer->position(), (PointF { kModelX, 0 }));
    EXPECT_TRUE(layer->transform().isIdentity());
    // The setter by key path reports the refusal, both for a non-finite number and for a value of
    // the wrong kind.
    EXPECT_FALSE(layer->setValue("opacity", NAN));
    EXPECT_FALSE(layer->setValue("opacity", PointF { 1, 1 }));
    EXPECT_EQ(layer->opacity(), 0.4);
}

// ---- basic animations, keys and order ----

TEST_F(EvaluatorFixture, BasicWithoutEndsRunsFromBelowToModel)
{
    // Only a start is given, so the end is the model value: 0 to 100 over 2 s is 50 at 1 s.
    BasicAnimation a("position.x");
    a.setFromValue(0.0);
    a.setDuration(2);
    layer->addAnimation(a, "in");
    EXPECT_NEAR(xAt(1), 50, 1e-9);
    // Only an end is given: at 1 s this one is halfway from 50 to 0. The order of adding decides
    // which animation lies beneath.
    BasicAnimation b("position.x");
    b.setToValue(0.0);
    b.setDuration(2);
    layer->addAnimation(b, "out");
    // "out" starts from what "in" produced beneath it.
    EXPECT_NEAR(xAt(1), 25, 1e-9);
}

TEST_F(EvaluatorFixture, BeginTimeZeroMeansNow)
{
    // The clock has to be set before adding, since a begin time of 0 is replaced with the current
    // media time in the layer's copy.
    clock->set(50);
    layer->addAnimation(keyframes({ 0, 10 }, 1), "a");
    EXPECT_DOUBLE_EQ(layer->animation("a")->beginTime(), 50);
    EXPECT_NEAR(xAt(50.5), 5, 1e-9);
}

TEST_F(EvaluatorFixture, AddingUnderAKeyReplacesIt)
{
    layer->addAnimation(keyframes({ 0, 10 }, 1), "move");
    layer->addAnimation(keyframes({ 20, 30 }, 1), "move");
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> { "move" }));
    EXPECT_NEAR(xAt(0.5), 25, 1e-9);
    // The later animation would cover the earlier one even if both were present, so the key list
    // and the return to the model value are what prove the replacement.
    layer->removeAnimation("move");
    EXPECT_EQ(xAt(0.5), kModelX);
}

TEST_F(EvaluatorFixture, UnkeyedAnimationsNeverReplace)
{
    layer->addAnimation(keyframes({ 0, 10 }, 1), "");
    layer->addAnimation(keyframes({ 20, 30 }, 1), "");
    EXPECT_EQ(layer->animationKeys().size(), 2u);
    layer->removeAllAnimations();
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(EvaluatorFixture, RemovalOnCompletion)
{
    auto kept = keyframes({ 0, 10 }, 1);
    kept.setRemovedOnCompletion(false);
    layer->addAnimation(keyframes({ 0, 10 }, 1), "once");
    layer->addAnimation(kept, "kept");
    // Just before the end nothing is removed; at exactly 1.0 s the run counts as finished.
    layer->removeFinishedAnimations(0.99);
    EXPECT_EQ(layer->animationKeys().size(), 2u);
    layer->removeFinishedAnimations(1.0);
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> { "kept" }));
}

// A tree once found to hold nothing to remove is looked at again when an animation is added anywhere in
// it, a sublayer's or a mask's, and one still running is kept until it ends.
TEST_F(EvaluatorFixture, RemovalOnCompletionDeepInATreeThatHeldNone)
{
    LayerPtr middle = Layer::create();
    LayerPtr leaf = Layer::create();
    LayerPtr mask = Layer::create();
    layer->addSublayer(middle);
    middle->addSublayer(leaf);
    middle->setMask(mask);
    auto kept = keyframes({ 0, 10 }, 1);
    kept.setRemovedOnCompletion(false);
    leaf->addAnimation(kept, "kept");
    // The kept animation ended at 1 s but asks to stay, so two passes over the tree find nothing
    // to remove.
    layer->removeFinishedAnimations(2.0);
    layer->removeFinishedAnimations(3.0);
    ASSERT_EQ(leaf->animationKeys(), (std::vector<std::string> { "kept" }));

    // Animations added now begin at 4, so the leaf's ends at 5 and the mask's at 6; the passes
    // below fall before, at and between those ends.
    clock->set(4);
    leaf->addAnimation(keyframes({ 0, 10 }, 1), "once");
    mask->addAnimation(keyframes({ 0, 10 }, 2), "once");
    layer->removeFinishedAnimations(4.5);
    EXPECT_EQ(leaf->animationKeys().size(), 2u);
    layer->removeFinishedAnimations(5.0);
    EXPECT_EQ(leaf->animationKeys(), (std::vector<std::string> { "kept" }));
    EXPECT_EQ(mask->animationKeys(), (std::vector<std::string> { "once" }));
    layer->removeFinishedAnimations(6.0);
    EXPECT_TRUE(mask->animationKeys().empty());
}

// ---- transform composition ----

KeyframeAnimation pop()
{
    // Reaches its full stretch, 1.06 by 0.9, at 0.5 s, which is why the transform tests sample
    // there.
    KeyframeAnimation a("transform");
    a.setValues({ Transform3D::identity(), Transform3D::scale(1.06, 0.9), Transform3D::identity() });
    a.setDuration(1);
    return a;
}

// Each swing lasts 1.4 s, so at 1.4 s the angle is exactly -0.07.
KeyframeAnimation rotationLoop()
{
    KeyframeAnimation a("transform.rotation.z");
    a.setValues({ 0.07, -0.07, 0.07 });
    a.setDuration(2.8);
    a.setRepeatCount(Animation::infinity);
    return a;
}

// The scale is applied before the rotation, so 1.06 multiplies the first matrix row and 0.9 the
// second. It depends on the rotation being added after the full transform.
TEST_F(EvaluatorFixture, RotationLoopTurnsThePoppedMatrix)
{
    layer->addAnimation(pop(), "pop");
    layer->addAnimation(rotationLoop(), "transform.rotation.z");
    Transform3D t = std::get<Transform3D>(layer->presentationValue("transform", 0.5));
    // 0.5 s into the 1.4 s swing from 0.07 to -0.07 gives 0.02.
    double angle = 0.07 - 0.14 * (0.5 / 1.4);
    EXPECT_NEAR(t.m[0][0], 1.06 * std::cos(angle), 1e-9);
    EXPECT_NEAR(t.m[0][1], 1.06 * std::sin(angle), 1e-9);
    EXPECT_NEAR(t.m[1][0], -0.9 * std::sin(angle), 1e-9);
    EXPECT_NEAR(t.m[1][1], 0.9 * std::cos(angle), 1e-9);
    // After the pop the loop turns the model matrix alone.
    Transform3D later = std::get<Transform3D>(layer->presentationValue("transform", 1.4));
    EXPECT_NEAR(later.m[0][0], std::cos(-0.07), 1e-9);
    EXPECT_NEAR(later.m[0][1], std::sin(-0.07), 1e-9);
}

// The reverse order of the previous test: a full matrix added last overrides the rotation beneath
// it, and no trace of the angle is left.
TEST_F(EvaluatorFixture, FullTransformAddedLaterReplacesComponents)
{
    layer->addAnimation(rotationLoop(), "spin");
    layer->addAnimation(pop(), "pop");
    Transform3D t = std::get<Transform3D>(layer->presentationValue("transform", 0.5));
    EXPECT_EQ(t, Transform3D::scale(1.06, 0.9));
}

TEST_F(EvaluatorFixture, ComponentKeepsTheOtherComponentsOfTheModel)
{
    // A scale of 2 by 3 in the model must survive while only the y translation is animated, from 0
    // to -4 and so -2 at the halfway point.
    layer->setTransform(Transform3D::scale(2, 3).translated(0, 0));
    BasicAnimation a("transform.translation.y");
    a.setFromValue(0.0);
    a.setToValue(-4.0);
    a.setDuration(1);
    layer->addAnimation(a, "change");
    TransformComponents c
        = TransformComponents::decompose(std::get<Transform3D>(layer->presentationValue("transform", 0.5)));
    EXPECT_NEAR(c.translationY, -2, 1e-9);
    EXPECT_NEAR(c.scaleX, 2, 1e-9);
    EXPECT_NEAR(c.scaleY, 3, 1e-9);
}

// ---- groups ----

TEST_F(EvaluatorFixture, GroupMapsItsDurationAndCurveOntoChildren)
{
    // The child sets no duration and so spans the group's 2 s. At 1 s the group's ease-in turns
    // 0.5 into about 0.315, and the child's 0 to 10 gives 3.15.
    AnimationGroup group;
    group.setDuration(2);
    group.setTimingFunction(TimingFunction::easeIn());
    BasicAnimation child("position.x");
    child.setFromValue(0.0);
    child.setToValue(10.0);
    group.addAnimation(child);
    layer->addAnimation(group, "change");
    EXPECT_NEAR(xAt(1), 3.1535681257, 1e-6);
    EXPECT_EQ(xAt(2.1), kModelX);
}

TEST_F(EvaluatorFixture, GroupBeginTimeWithBackwardsFillHoldsChildStart)
{
    AnimationGroup ring;
    ring.setDuration(1.4);
    ring.setBeginTime(0.55);
    ring.setFillMode(FillMode::Backwards);
    // The active time ends at 0.55 + 2 = 2.55 s, partway through the second 1.4 s round, so 2.56 s
    // shows the model value again.
    ring.setRepeatDuration(2);
    // Targets position.x despite the variable's name, so that xAt can sample it.
    KeyframeAnimation opacity("position.x");
    opacity.setValues({ 0.0, 0.4, 0.0 });
    opacity.setKeyTimes({ 0, 0.12, 1 });
    ring.addAnimation(opacity);
    layer->addAnimation(ring, "ripple");
    EXPECT_EQ(xAt(0.2), 0);
    EXPECT_NEAR(xAt(0.55 + 0.12 * 1.4), 0.4, 1e-9);
    EXPECT_NEAR(xAt(0.55 + 1.4 + 0.12 * 1.4), 0.4, 1e-9); // second round of the repeat duration
    EXPECT_EQ(xAt(2.56), kModelX);
}

// ---- springs ----

struct SpringCase {
    const char* name;
    double damping, stiffness, mass, velocity;
};

void PrintTo(const SpringCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpringValues : public ::testing::TestWithParam<SpringCase> { };

// Integrates m·x'' + c·x' + k·x = 0 with small RK4 steps, independently of the closed form.
double integrated(const SpringCase& c, double t)
{
    // x is the distance from the target: it starts at -1 and tends to 0, so 1 + x is the progress
    // from 0 to 1.
    double x = -1, v = c.velocity, h = 1e-4;
    auto acc = [&](double px, double pv) { return (-c.stiffness * px - c.damping * pv) / c.mass; };
    // The small slack keeps rounding in the summed time from causing one more, nearly empty step.
    for (double s = 0; s < t - 1e-12; s += h) {
        // Shortens the last step so the integration lands on t itself.
        double step = std::min(h, t - s);
        double k1x = v, k1v = acc(x, v);
        double k2x = v + step / 2 * k1v, k2v = acc(x + step / 2 * k1x, v + step / 2 * k1v);
        double k3x = v + step / 2 * k2v, k3v = acc(x + step / 2 * k2x, v + step / 2 * k2v);
        double k4x = v + step * k3v, k4v = acc(x + step * k3x, v + step * k3v);
        x += step / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += step / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return 1 + x;
}

TEST_P(SpringValues, MatchTheEquationOfMotion)
{
    const SpringCase& c = GetParam();
    SpringAnimation spring("transform.scale");
    spring.setDamping(c.damping);
    spring.setStiffness(c.stiffness);
    spring.setMass(c.mass);
    spring.setInitialVelocity(c.velocity);
    for (double t : { 0.0, 0.05, 0.13, 0.3, 0.7, 1.5 })
        EXPECT_NEAR(spring.progressAt(t), integrated(c, t), 1e-6) << "t=" << t;

    // From the settling time on, progress must stay within 0.001 of the target. Scanning 3 s in
    // steps of 0.01 also catches an oscillation that swings back out.
    double settle = spring.settlingDuration();
    EXPECT_GT(settle, 0);
    for (double t = settle; t < settle + 3; t += 0.01)
        EXPECT_LE(std::fabs(spring.progressAt(t) - 1), 0.001 + 1e-9) << "t=" << t;
}

// The cases span the damping regimes. The ratio c / (2·sqrt(k·m)) is about 0.37 for the first, 1
// for the critical one, 2 for the overdamped one and about 0.21 for the heavy one.
INSTANTIATE_TEST_SUITE_P(Springs, SpringValues,
    ::testing::Values(SpringCase { "EarPop", 11, 220, 1, 0 }, SpringCase { "Critical", 20, 100, 1, 0 },
        SpringCase { "Overdamped", 40, 100, 1, 0 }, SpringCase { "HeavyWithVelocity", 6, 80, 2.5, 4 }));

TEST_F(EvaluatorFixture, SpringDrivesTheValueBySeconds)
{
    SpringAnimation spring("transform.scale");
    spring.setFromValue(0.6);
    spring.setToValue(1.0);
    spring.setDamping(11);
    spring.setStiffness(220);
    // A spring's progress follows elapsed seconds, not the fraction of its duration; the duration
    // only has to be long enough to contain the sample at 0.1 s.
    spring.setDuration(spring.settlingDuration());
    spring.setTimingFunction(TimingFunction::easeIn()); // has no effect on springs
    layer->addAnimation(spring, "pop");
    double scale = number(layer->presentationValue("transform.scale", 0.1));
    EXPECT_NEAR(scale, 0.6 + 0.4 * spring.progressAt(0.1), 1e-9);
}

// ---- implicit cross-fade ----

TEST_F(EvaluatorFixture, ImplicitAnimationOnlyInsideATransactionWithActions)
{
    // Outside a transaction a setter changes the model at once and adds no animation.
    layer->setPosition({ 0, 0 });
    layer->setPosition({ 10, 0 });
    EXPECT_TRUE(layer->animationKeys().empty());
    {
        Transaction transaction;
        transaction.setDisableActions(true);
        layer->setPosition({ 20, 0 });
    }
    EXPECT_TRUE(layer->animationKeys().empty());
    {
        Transaction transaction;
        transaction.setAnimationDuration(0.8);
        transaction.setTimingFunction(TimingFunction::linear());
        // Animates from the previous model value, 20, to 40, so 0.4 s of 0.8 s gives 30. The
        // animation is stored under the property's name.
        layer->setPosition({ 40, 0 });
    }
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> { "position" }));
    EXPECT_NEAR(xAt(0.4), 30, 1e-9);
    EXPECT_EQ(xAt(0.8), 40);
}

TEST_F(EvaluatorFixture, ImplicitCrossFadeOfGradientColours)
{
    auto tint = GradientLayer::create();
    tint->setColors({ Color::rgb(1, 0, 0), Color::rgb(1, 0, 0) });
    {
        Transaction transaction;
        transaction.setAnimationDuration(0.8);
        transaction.setTimingFunction(TimingFunction::linear());
        // Each colour fades to its counterpart at the same index, so red to blue and red to green
        // are both half mixed at 0.4 s.
        tint->setColors({ Color::rgb(0, 0, 1), Color::rgb(0, 1, 0) });
    }
    auto mid = std::get<ColorList>(tint->presentationValue("colors", 0.4));
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_NEAR(mid[0].red, 0.5, 1e-9);
    EXPECT_NEAR(mid[0].blue, 0.5, 1e-9);
    EXPECT_NEAR(mid[1].green, 0.5, 1e-9);
    EXPECT_EQ(std::get<ColorList>(tint->presentationValue("colors", 0.8)), tint->colors());
}

TEST_F(EvaluatorFixture, DiscreteContentsFramesByStartTime)
{
    QImage a(1, 1, QImage::Format_ARGB32), b(1, 1, QImage::Format_ARGB32), c(1, 1, QImage::Format_ARGB32);
    a.fill(Qt::red);
    b.fill(Qt::green);
    c.fill(Qt::blue);
    KeyframeAnimation gif("contents");
    gif.setValues({ a, b, c });
    // Key times are fractions of the duration, so the frames start at 0, 0.1 and 0.12 s of a 0.32
    // s loop and may last different lengths of time.
    gif.setKeyTimes({ 0, 0.1 / 0.32, 0.12 / 0.32 });
    gif.setCalculationMode(KeyframeAnimation::CalculationMode::Discrete);
    gif.setDuration(0.32);
    gif.setRepeatCount(Animation::infinity);
    gif.setRemovedOnCompletion(false);
    layer->addAnimation(gif, "gif");
    // Reads one pixel, which identifies the frame because each image is a single solid colour. The
    // sample at 0.33 s has wrapped to 0.01 s and shows red again.
    auto frameAt = [&](double t) { return std::get<QImage>(layer->presentationValue("contents", t)).pixelColor(0, 0); };
    EXPECT_EQ(frameAt(0.05), QColor(Qt::red));
    EXPECT_EQ(frameAt(0.11), QColor(Qt::green));
    EXPECT_EQ(frameAt(0.2), QColor(Qt::blue));
    EXPECT_EQ(frameAt(0.33), QColor(Qt::red));
}

// ---- introspection ----

TEST_F(EvaluatorFixture, SummariesDescribeEachAnimation)
{
    auto loop = keyframes({ 0.3, 1, 0.25 }, 0.74);
    loop.setRepeatCount(Animation::infinity);
    layer->addAnimation(loop, "dance");
    BasicAnimation fade("opacity");
    fade.setFromValue(0.0);
    fade.setToValue(1.0);
    fade.setDuration(0.32);
    layer->addAnimation(fade, "fade");
    AnimationGroup group;
    group.setDuration(1);
    layer->addAnimation(group, "change");

    // Summaries come in the order of adding, which the indices below rely on.
    auto s = layer->animationSummaries();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].key, "dance");
    EXPECT_EQ(s[0].kind, Animation::Kind::Keyframe);
    EXPECT_EQ(s[0].keyPath, "position.x");
    EXPECT_EQ(s[0].values.size(), 3u);
    EXPECT_TRUE(std::isinf(s[0].repeatCount));
    EXPECT_EQ(s[1].kind, Animation::Kind::Basic);
    // A basic animation lists its start and end as values, so index 1 is the end value.
    EXPECT_EQ(number(s[1].values[1]), 1.0);
    EXPECT_EQ(s[2].kind, Animation::Kind::Group);
    // A group animates through its children and has no key path of its own.
    EXPECT_TRUE(s[2].keyPath.empty());
}

} // namespace
