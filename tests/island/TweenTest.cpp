/*
 * Checks the value a Tween shows at a given time, along a curve or as a spring, and what
 * retarget() does to one already under way. Times are plain numbers passed in, so no clock is
 * needed; at() turns a fraction of the run into a time and has to match the start and duration in
 * unitTween(). Tables cover spring positions and durations that cannot run, while the Retarget
 * tests each get a fresh running tween from their fixture.
 */
#include "island/Tween.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A tween from 0 to 1 that starts at 10 s and runs 2 s, so time 10 + 2p is the normalised time p.
Tween unitTween(bool springy, double damping)
{
    return Tween { .from = 0, .to = 1, .start = 10, .duration = 2, .springy = springy, .damping = damping };
}

double at(double p)
{
    return 10 + 2 * p;
}

struct SpringCase {
    const char* name;
    double damping;
    double p;
    double expected;
};

void PrintTo(const SpringCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpringValues : public ::testing::TestWithParam<SpringCase> { };

TEST_P(SpringValues, FollowTheDampedStepResponse)
{
    const SpringCase& c = GetParam();
    EXPECT_NEAR(unitTween(true, c.damping).value(at(c.p)), c.expected, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(Tween, SpringValues,
    ::testing::Values(SpringCase { "damping060AtTenth", 0.6, 0.1, 0.258 },
        SpringCase { "damping060AtQuarter", 0.6, 0.25, 0.842 },
        SpringCase { "damping060OvershootsAtHalf", 0.6, 0.5, 1.088 },
        SpringCase { "damping060AtThreeQuarters", 0.6, 0.75, 1.004 },
        SpringCase { "damping072AtTenth", 0.72, 0.1, 0.182 }, SpringCase { "damping072AtQuarter", 0.72, 0.25, 0.646 },
        SpringCase { "damping072AtHalf", 0.72, 0.5, 1.014 },
        SpringCase { "damping072AtThreeQuarters", 0.72, 0.75, 1.029 },
        SpringCase { "damping050AtTenth", 0.5, 0.1, 0.362 },
        SpringCase { "damping050OvershootsAtQuarter", 0.5, 0.25, 1.049 },
        SpringCase { "damping050AtHalf", 0.5, 0.5, 1.057 },
        SpringCase { "damping050UndershootsAtThreeQuarters", 0.5, 0.75, 0.977 },
        // Out of range dampings are held to 0.3 ... 0.98.
        SpringCase { "damping1ActsAs098", 1.0, 0.25, unitTween(true, 0.98).value(at(0.25)) },
        SpringCase { "damping01ActsAs03", 0.1, 0.25, unitTween(true, 0.3).value(at(0.25)) },
        SpringCase { "undefinedDampingActsAs03", nan, 0.25, unitTween(true, 0.3).value(at(0.25)) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tween, CurveTweenEasesAlongItsCurveBetweenItsEnds)
{
    Tween t { .from = 20, .to = 10, .start = 10, .duration = 2, .curve = CubicBezier::openClose() };
    // After a quarter of the time the curve has covered 0.765 of the way, so this falling tween
    // shows 20 - 7.65 = 12.35.
    EXPECT_NEAR(t.value(at(0.25)), 20 - 10 * 0.765, 5e-3);
    EXPECT_EQ(t.value(9), 20);
    EXPECT_EQ(t.value(at(0)), 20);
    EXPECT_EQ(t.value(at(1)), 10);
    EXPECT_EQ(t.value(100), 10);
}

TEST(Tween, SpringIsCutToItsEndAtTheEnd)
{
    for (double damping : { 0.3, 0.5, 0.6, 0.72, 0.98 }) {
        SCOPED_TRACE(damping);
        Tween t = unitTween(true, damping);
        // Just before the end the spring may still be up to 0.03 off, so the exact 1 below comes
        // from the cut, not from the motion.
        EXPECT_NEAR(t.value(at(0.9999)), 1, 0.03);
        EXPECT_EQ(t.value(at(1)), 1);
    }
}

struct StandingCase {
    const char* name;
    double duration;
};

void PrintTo(const StandingCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandingTween : public ::testing::TestWithParam<StandingCase> { };

TEST_P(StandingTween, ShowsItsEndAtAnyTime)
{
    Tween t { .from = 3, .to = 7, .start = 10, .duration = GetParam().duration, .springy = true };
    for (double time : { 0.0, 10.0, 10.5, 1e9 }) {
        SCOPED_TRACE(time);
        EXPECT_EQ(t.value(time), 7);
    }
    // A tween that cannot run is finished even at 0, before its start at 10.
    EXPECT_TRUE(t.finished(0));
}

INSTANTIATE_TEST_SUITE_P(Tween, StandingTween,
    ::testing::Values(StandingCase { "zeroDuration", 0 }, StandingCase { "negativeDuration", -1 },
        StandingCase { "undefinedDuration", nan }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tween, UndefinedTimeShowsTheEnd)
{
    EXPECT_EQ(unitTween(false, 0.6).value(nan), 1);
}

TEST(Tween, RestingStandsStillWithTheDefaults)
{
    Tween t = Tween::resting(0.4);
    EXPECT_EQ(t, (Tween { .from = 0.4, .to = 0.4 }));
    EXPECT_EQ(t.curve, CubicBezier::standard());
    EXPECT_FALSE(t.springy);
    EXPECT_EQ(t.damping, 0.6);
    EXPECT_EQ(t.value(-5), 0.4);
    EXPECT_TRUE(t.finished(0));
}

TEST(Tween, FinishedOnceTheDurationHasPassed)
{
    Tween t = unitTween(false, 0.6);
    EXPECT_FALSE(t.finished(9));
    EXPECT_FALSE(t.finished(11.999));
    EXPECT_TRUE(t.finished(12));
}

// An opening motion half way through, as owners hold it.
class Retarget : public ::testing::Test {
protected:
    Tween running { .from = 0, .to = 1, .start = 10, .duration = 2, .curve = CubicBezier::openClose() };
};

TEST_F(Retarget, SameTargetWhileRunningChangesNothing)
{
    Tween before = running;
    // At 11 the run still has 1 s to go. The whole tween must stay as it is, new options included,
    // or repeated calls with the same target would keep restarting the motion.
    running.retarget(1, 11, { .duration = 5, .springy = true, .damping = 0.5 });
    EXPECT_EQ(running, before);
}

TEST_F(Retarget, SameTargetAfterTheEndOnlySettlesTheStart)
{
    Tween expected = running;
    // At 13 the run is over, as it ended at 10 + 2 = 12. Only from moves, to 1; start, duration,
    // curve and damping stay, so the options are dropped here too.
    expected.from = 1;
    running.retarget(1, 13, { .duration = 5, .springy = true, .damping = 0.5 });
    EXPECT_EQ(running, expected);
}

TEST_F(Retarget, NewTargetContinuesFromTheValueShown)
{
    // 10.5 is a quarter of the run, where the value is about 0.765. The new tween has to start
    // from exactly that, or the motion would jump.
    const double shown = running.value(10.5);
    running.retarget(0, 10.5, { .duration = 0.44, .curve = CubicBezier::openClose() });
    EXPECT_EQ(running,
        (Tween { .from = shown, .to = 0, .start = 10.5, .duration = 0.44, .curve = CubicBezier::openClose() }));
    EXPECT_EQ(running.value(10.5), shown);
    EXPECT_LT(running.value(10.6), shown);
}

TEST_F(Retarget, DampingStaysUnlessTheOwnerGivesOne)
{
    running.damping = 0.72;
    running.retarget(0, 11, { .duration = 1, .springy = true });
    EXPECT_TRUE(running.springy);
    EXPECT_EQ(running.damping, 0.72);
    // The target changes back from 0 to 1 here, because a call with the same target would ignore
    // the damping.
    running.retarget(1, 11.5, { .duration = 1, .springy = true, .damping = 0.5 });
    EXPECT_EQ(running.damping, 0.5);
}

TEST_F(Retarget, ReversingMidSpringKeepsTheOvershoot)
{
    Tween spring = unitTween(true, 0.5);
    // At 0.3 of the run this spring is past its end of 1. The reversal starts from that value
    // unclamped, or it would snap back to 1 first.
    const double overshoot = spring.value(at(0.3));
    ASSERT_GT(overshoot, 1);
    spring.retarget(0, at(0.3), { .duration = 0.44 });
    EXPECT_EQ(spring.from, overshoot);
    EXPECT_EQ(spring.value(at(0.3)), overshoot);
}

TEST_F(Retarget, BadDurationStandsAtTheNewTarget)
{
    for (double duration : { 0.0, -2.0, nan }) {
        SCOPED_TRACE(duration);
        Tween t = running;
        t.retarget(0, 11, { .duration = duration });
        // Zero, negative and undefined durations are all stored as 0, so the new target shows at
        // once.
        EXPECT_EQ(t.duration, 0);
        EXPECT_EQ(t.value(11), 0);
        EXPECT_TRUE(t.finished(11));
    }
}

}
