/*
 * Checks that the island takes its time from the promo clock only while that clock is active, and
 * that stepped film time is exact. The fixture hands a PromoClock to the island through DevTools;
 * the tests then move uptime, the media clock and the promo clock separately to see which one the
 * island follows. The last tests cover the clock's calendar date alone.
 */
#include "devtools/DevTools.h"
#include "island/IslandFixture.h"
#include "island/PromoClock.h"
#include "island/Tween.h"

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// A linear tween of two seconds from 0 to 2: its value is the seconds it has run.
Tween secondsSince(double start)
{
    // The curve's control points (0, 0) and (1, 1) make it a straight line.
    return Tween { .from = 0, .to = 2, .start = start, .duration = 2, .curve = { 0, 0, 1, 1 } };
}

class PromoIsland : public ::testing::Test, public IslandFixture {
protected:
    PromoClock promo;

    // DevTools gets only the address of promo, so the tests can go on changing the clock after the
    // island is built.
    std::unique_ptr<IslandController> islandOnTheClock()
    {
        IslandController::Environment parts = env();
        DevTools::Environment env;
        env.home = dir.file("home");
        env.promo = &promo;
        parts.devtools = std::make_shared<DevTools>(env);
        return island(parts);
    }
};

// The clock is begun and stepped but never made active, so neither its start of 5000 nor its steps
// may show.
TEST_F(PromoIsland, InactiveTheIslandRunsOnUptime)
{
    auto a = islandOnTheClock();
    promo.begin(5000);
    for (int i = 0; i < 7; ++i)
        promo.step();
    const Tween t = secondsSince(a->now());
    uptime += 1;
    EXPECT_NEAR(t.value(a->now()), 1, 1e-9);
    EXPECT_EQ(a->mediaTime(), media->now());
}

TEST_F(PromoIsland, SixtyStepsAdvanceEveryTweenByExactlyOneSecond)
{
    auto a = islandOnTheClock();
    promo.active = true;
    promo.begin(1000);
    const double t0 = a->now();
    const Tween t = secondsSince(t0);
    // However long the steps take on the island's own clocks.
    for (int i = 0; i < 60; ++i) {
        // The island's own clocks run 18 s ahead in total, against one second of film.
        uptime += 0.3;
        media->advance(0.3);
        promo.step();
    }
    // Compared without tolerance: adding 1/60 at each step would fail here, as the sum below
    // shows.
    EXPECT_EQ(a->now() - t0, 1.0);
    EXPECT_EQ(a->mediaTime() - t0, 1.0);
    EXPECT_NEAR(t.value(a->now()), 1.0, 1e-9);

    // The sum of sixty sixtieths would miss the second.
    double summed = 1000;
    for (int i = 0; i < 60; ++i)
        summed += 1.0 / 60;
    EXPECT_NE(summed - 1000, 1.0);
}

TEST_F(PromoIsland, SuppressedLiveFramesDoNothing)
{
    auto a = islandOnTheClock();
    promo.suppressLive = true;
    a->tick();
    EXPECT_EQ(a->inspect().frame().lastTickTime, 0) << "the frame returned at once";
    promo.suppressLive = false;
    a->tick();
    EXPECT_EQ(a->inspect().frame().lastTickTime, media->now());
}

TEST(PromoClockDate, TheFilmsDateStartsAtItsEvening)
{
    PromoClock promo;
    EXPECT_EQ(promo.date(), std::nullopt);
    promo.active = true;
    promo.film = 90.5;
    ASSERT_TRUE(promo.date());
    EXPECT_EQ(promo.date()->toMSecsSinceEpoch(), 1792071000LL * 1000 + 90500);
}

TEST(PromoClockDate, TheOriginIsOneInstantInEveryZone)
{
    // In this zone the origin reads neither 13:30 nor 21:30, so an origin built from local time
    // would be caught. tzset makes the C library take up the changed variable.
    testsupport::EnvGuard zone("TZ", "America/Los_Angeles");
    ::tzset();
    const QDateTime origin = PromoClock::origin();
    EXPECT_EQ(origin.toSecsSinceEpoch(), 1792071000);
    EXPECT_EQ(origin.toUTC().time(), QTime(13, 30));
    EXPECT_EQ(origin.toTimeZone(QTimeZone("Asia/Shanghai")).time(), QTime(21, 30));
}

}
