#include "island/FrameDriver.h"

#include "platform/layers/MediaClock.h"
#include "records/MonotonicClock.h"

#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct RateCase {
    const char* name;
    float minimum, maximum, preferred;
    double screen;
    double rate;
};

TEST(FrameDriverRate, PreferredWithinItsRangeCappedByTheScreen)
{
    const RateCase cases[] = {
        { "moving", 30, 60, 60, 0, 60 },
        { "open and idle", 10, 30, 15, 0, 15 },
        { "closed and idle", 8, 15, 10, 0, 10 },
        { "a 50 Hz screen caps 60", 30, 60, 60, 50, 50 },
        { "a 144 Hz screen caps nothing", 30, 60, 60, 144, 60 },
        { "an unknown screen rate caps nothing", 30, 60, 60, std::nan(""), 60 },
        { "a preference below the range", 30, 60, 10, 0, 30 },
    };
    for (const RateCase& c : cases) {
        double screen = c.screen;
        FrameDriver driver(
            nullptr, [](double) {}, [screen] { return screen; });
        driver.setPreferredFrameRateRange(c.minimum, c.maximum, c.preferred);
        EXPECT_DOUBLE_EQ(driver.rate(), c.rate) << c.name;
        EXPECT_TRUE(driver.hasLink()) << c.name;
    }
}

TEST(FrameDriverFire, TargetsAreInstantsOfTheGridAheadOfTheFire)
{
    std::vector<std::pair<double, double>> fires; // (uptime at the fire, target)
    QEventLoop loop;
    FrameDriver driver(nullptr, [&](double target) {
        fires.emplace_back(monotonicNow(), target);
        if (fires.size() == 5)
            loop.quit();
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(fires.size(), 5u);
    const double interval = 1.0 / 60;
    for (auto [at, target] : fires) {
        double k = target / interval;
        EXPECT_NEAR(k, std::round(k), 1e-6);
        EXPECT_GT(target, at);
    }
    for (size_t i = 1; i < fires.size(); ++i)
        EXPECT_GT(fires[i].second, fires[i - 1].second);
}

TEST(FrameDriverFire, TargetsAreOnTheHostClockWhateverTheMediaClock)
{
    // The promo film installs a media clock that stands still; the driver's grid and targets stay on
    // the clock it was given, the one the timing probe compares them with.
    layers::ScopedMediaClock frozen(std::make_shared<layers::ManualMediaClock>(3));
    const double offset = 5000;
    std::vector<std::pair<double, double>> fires;
    QEventLoop loop;
    FrameDriver driver(
        nullptr,
        [&](double target) {
            fires.emplace_back(monotonicNow() + offset, target);
            if (fires.size() == 3)
                loop.quit();
        },
        {}, [offset] { return monotonicNow() + offset; });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(fires.size(), 3u);
    for (auto [at, target] : fires) {
        EXPECT_GT(target, at);
        EXPECT_LT(target - at, 1.0 / 60 + 0.01);
    }
}

TEST(FrameDriverFire, AnInvalidatedDriverStaysQuiet)
{
    int count = 0;
    FrameDriver driver(nullptr, [&](double) { ++count; });
    driver.invalidate();
    EXPECT_FALSE(driver.hasLink());
    QEventLoop loop;
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(count, 0);
}

} // namespace
