/*
 * Steps a value and its velocity toward a target, frame by frame, and checks that it arrives
 * exactly, without passing the target or blowing up. The last test covers a separate rule: whether
 * an opened island stays open depends on what opened it and on the close mode.
 */
#include "foundation/Damped.h"

#include "foundation/IslandOpenIntent.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(Damped, RestingAtTargetStays)
{
    Damped d { 10, 0 };
    d.step(10, 0.3, 1.0 / 60);
    EXPECT_EQ(d, (Damped { 10, 0 }));
}

TEST(Damped, LongFrameAdvancesOnlyTheCappedStep)
{
    Damped slow { 0, 0 };
    Damped capped { 0, 0 };
    slow.step(100, 1, 1.0);
    capped.step(100, 1, 0.05);
    EXPECT_EQ(slow, capped);
    EXPECT_GT(slow.value, 0);
    EXPECT_LT(slow.value, 100);
}

TEST(Damped, CrossingTheTargetSnapsOntoIt)
{
    // Moving fast toward a near target overshoots in one step; it must land exactly, not ring.
    Damped d { 0, 5000 };
    // At 5000 a second, one frame of 1/60 s would carry the value about 83 units, far past the
    // target at 10.
    d.step(10, 0.3, 1.0 / 60);
    EXPECT_EQ(d, (Damped { 10, 0 }));
}

TEST(Damped, SettlesWhenCloseAndSlow)
{
    Damped d { 99.9, 0 };
    d.step(100, 0.5, 1.0 / 60);
    EXPECT_EQ(d, (Damped { 100, 0 }));
}

TEST(Damped, ConvergesWithoutOvershoot)
{
    Damped d { 0, 0 };
    // Allows 600 frames, ten seconds, so a value that never settles fails the test instead of
    // looping forever.
    for (int i = 0; i < 600 && d.value != 200; ++i) {
        d.step(200, 0.4, 1.0 / 60);
        EXPECT_LE(d.value, 200);
    }
    EXPECT_EQ(d, (Damped { 200, 0 }));
}

TEST(Damped, TinyResponseStaysFinite)
{
    Damped d { 0, 0 };
    d.step(50, 0, 1.0 / 60);
    EXPECT_TRUE(std::isfinite(d.value));
    EXPECT_TRUE(std::isfinite(d.velocity));
}

TEST(IslandOpenIntent, HoldsOpenOnlyForClickInClickMode)
{
    using Source = IslandOpenIntent::Source;
    using Mode = RuntimePrefs::CloseMode;
    EXPECT_TRUE((IslandOpenIntent { Source::click, false }).holdsOpen(Mode::click));
    EXPECT_FALSE((IslandOpenIntent { Source::click, false }).holdsOpen(Mode::leave));
    EXPECT_FALSE((IslandOpenIntent { Source::hover, false }).holdsOpen(Mode::click));
    EXPECT_FALSE((IslandOpenIntent { Source::hover, true }).holdsOpen(Mode::leave));
    EXPECT_FALSE((IslandOpenIntent { Source::none, false }).holdsOpen(Mode::click));
}
