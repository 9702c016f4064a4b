#include "island/FrameDriver.h"

#include "island/IslandView.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/MediaClock.h"
#include "records/MonotonicClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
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

// The island view a driver carries paints what a frame asked for as the frame ends: before anything the
// frame queued on the event loop runs, and once for the island's frame and its animation frame together.
TEST(FrameDriverFire, TheCarriedViewPaintsTheFramesRequestsAsTheFrameEnds)
{
    struct FrameView : IslandView {
        using IslandView::animationFrame;
    };
    FrameView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(200, 100);
    view.show();
    QCoreApplication::sendPostedEvents();
    auto dot = layers::Layer::create();
    dot->setAnchorPoint({ 0, 0 });
    dot->setFrame({ 150, 60, 20, 20 });
    view.slot(IslandView::Slot::over)->addSublayer(dot);
    layers::KeyframeAnimation breath("opacity");
    breath.setValues({ 0.2, 1.0, 0.2 });
    breath.setDuration(1.5);
    breath.setRepeatCount(layers::Animation::infinity);
    breath.setFrameRateRange({ 8, 60, 60 });
    dot->addAnimation(breath, "breath");
    QCoreApplication::sendPostedEvents();

    QEventLoop loop;
    int fires = 0;
    int paintsBefore = -1, paintsAfter = -1;
    bool inFrame = false;
    FrameDriver driver(nullptr, [&](double) {
        if (++fires != 2)
            return;
        inFrame = view.inFrame();
        paintsBefore = view.paintCount();
        view.setNeedsDisplay(RectF { 10, 10, 20, 20 });
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                paintsAfter = view.paintCount();
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    driver.carryFramesOf(view);
    view.reschedule();
    ASSERT_TRUE(view.sharesFrames());
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(inFrame);
    EXPECT_FALSE(view.inFrame());
    EXPECT_EQ(paintsAfter, paintsBefore + 1);
    // The island's rectangle and the breathing dot's, in one paint.
    const RectF painted = view.lastPaintedArea();
    EXPECT_EQ(painted.united(RectF(10, 10, 20, 20)), painted);
    EXPECT_EQ(painted.united(RectF(150, 60, 20, 20)), painted);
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

TEST(FrameDriverShare, ASharedFrameComesEveryFewFramesWithinItsRangeOrLeadsOrNotAtAll)
{
    struct Case {
        const char* name;
        float minimum, maximum, preferred;
        layers::FrameRateRange shared;
        int every; // 0: refused
        double grid;
    };
    const Case cases[] = {
        { "closed idle, the calm cat", 8, 15, 10, { 8, 15, 12 }, 1, 10 },
        { "closed idle, the breathing dots", 8, 15, 10, { 8, 20, 15 }, 1, 10 },
        { "closed idle, a busy loop at its lowest", 8, 15, 10, { 10, 30, 24 }, 1, 10 },
        { "closed idle, a move leads at three times the rate", 8, 15, 10, { 20, 30, 30 }, 1, 30 },
        { "closed idle, a text change at the full rate leads", 8, 15, 10, { 60, 60, 60 }, 1, 60 },
        { "closed idle, ranges with nothing in common lead at the preferred rate", 8, 15, 10, { 60, 30, 60 }, 1, 60 },
        { "closed idle, no whole multiple", 8, 15, 10, { 12, 30, 24 }, 0, 10 },
        { "open idle, the calm cat", 10, 30, 15, { 8, 15, 12 }, 1, 15 },
        { "moving, the calm cat", 30, 60, 60, { 8, 15, 12 }, 4, 60 },
        { "moving, the breathing dots", 30, 60, 60, { 8, 20, 15 }, 3, 60 },
        { "moving, a busy loop", 30, 60, 60, { 10, 30, 24 }, 2, 60 },
        { "moving, a move", 30, 60, 60, { 20, 30, 30 }, 2, 60 },
        { "moving, a sweep", 30, 60, 60, { 30, 60, 60 }, 1, 60 },
        { "moving, a range between two of its divisions", 30, 60, 60, { 21, 24, 24 }, 0, 60 },
    };
    for (const Case& c : cases) {
        FrameDriver driver(nullptr, [](double) {});
        driver.setPreferredFrameRateRange(c.minimum, c.maximum, c.preferred);
        EXPECT_EQ(driver.shareFrame(c.shared, [] {}), c.every > 0) << c.name;
        EXPECT_EQ(driver.sharedFrameEvery(), c.every) << c.name;
        EXPECT_DOUBLE_EQ(driver.gridRate(), c.grid) << c.name;
        // The island's own rate is what it asked for, whoever shares the link.
        EXPECT_DOUBLE_EQ(driver.rate(), c.preferred) << c.name;
        driver.shareFrame({}, {});
        EXPECT_DOUBLE_EQ(driver.gridRate(), c.preferred) << c.name;
    }
}

// While a faster user leads, the island's own frames keep the instants of their own rate. The host
// clock moves one fast interval a reading, so every fire is on time whatever the machine's load.
TEST(FrameDriverShare, ALeadingFrameLeavesTheIslandsFramesOnTheirOwnGrid)
{
    std::vector<double> ticks;
    int shared = 0;
    QEventLoop loop;
    FrameDriver driver(
        nullptr,
        [&](double target) {
            ticks.push_back(target);
            if (ticks.size() == 8)
                loop.quit();
        },
        {}, [reading = 0]() mutable { return 6000 + (reading++) / 60.0; });
    driver.setPreferredFrameRateRange(30, 60, 30);
    std::function<void()> frame = [&] {
        ++shared;
        driver.shareFrame({ 60, 60, 60 }, frame);
    };
    ASSERT_TRUE(driver.shareFrame({ 60, 60, 60 }, frame));
    EXPECT_DOUBLE_EQ(driver.gridRate(), 60);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(ticks.size(), 8u);
    // The first comes at once, at whichever fast instant opens an interval of the island's own; the
    // rest at the instants of its own grid, one an interval. (A target is the next fast instant.)
    for (size_t i = 1; i < ticks.size(); ++i) {
        const double fired = (ticks[i] - 1.0 / 60) * 30;
        EXPECT_NEAR(fired, std::round(fired), 1e-6) << i;
        if (i > 1)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], 1.0 / 30, 1e-6) << i;
    }
    // The user had every fast frame.
    EXPECT_GE(shared, 2 * int(ticks.size()) - 2);
    driver.shareFrame({}, {});
    EXPECT_DOUBLE_EQ(driver.gridRate(), 30);
}

// The carried view is told which frames are the island's own: a moving piece that keeps to them is
// posed on those and not on the faster frames between them.
TEST(FrameDriverShare, TheViewKnowsWhichFramesAreTheIslandsOwn)
{
    IslandView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(200, 100);
    view.show();
    QCoreApplication::sendPostedEvents();
    bool fired = false;
    std::vector<std::pair<bool, bool>> frames;
    QEventLoop loop;
    FrameDriver driver(
        nullptr,
        [&](double) {
            fired = true;
            EXPECT_TRUE(view.frameRates().islandFrame);
        },
        {}, [reading = 0]() mutable { return 6000 + (reading++) / 60.0; });
    driver.carryFramesOf(view);
    driver.setPreferredFrameRateRange(8, 15, 10);
    std::function<void()> frame = [&] {
        frames.emplace_back(std::exchange(fired, false), view.frameRates().islandFrame);
        if (frames.size() == 24)
            loop.quit();
        else
            driver.shareFrame({ 60, 60, 60 }, frame);
    };
    ASSERT_TRUE(driver.shareFrame({ 60, 60, 60 }, frame));
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(frames.size(), 24u);
    int own = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].second, frames[i].first) << i;
        own += frames[i].first ? 1 : 0;
    }
    // One in six of the fast frames is the island's own.
    EXPECT_GE(own, 3);
    EXPECT_LE(own, 5);
    // Outside a frame every step may pose.
    EXPECT_TRUE(view.frameRates().islandFrame);
    driver.shareFrame({}, {});
}

// A fire so late that it misses an instant of the island's own grid still gives the island its frame
// in that interval instead of waiting for the next instant.
TEST(FrameDriverShare, ALateFireWhileAFrameLeadsDoesNotHoldTheIslandBack)
{
    // Readings one fast interval apart, from the ninth on one interval late: the fire due between two
    // instants of the island's grid comes after the second.
    double now = 0;
    auto clock = [&now, reading = 0]() mutable {
        ++reading;
        now = 6000 + (reading + (reading >= 9 ? 1 : 0)) / 60.0;
        return now;
    };
    std::vector<double> ticks; // the clock's reading at each island frame
    QEventLoop loop;
    FrameDriver driver(
        nullptr,
        [&](double) {
            ticks.push_back(now);
            if (ticks.size() == 8)
                loop.quit();
        },
        {}, clock);
    driver.setPreferredFrameRateRange(30, 60, 30);
    std::function<void()> frame = [&] { driver.shareFrame({ 60, 60, 60 }, frame); };
    ASSERT_TRUE(driver.shareFrame({ 60, 60, 60 }, frame));
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(ticks.size(), 8u);
    // One interval of the island's own, and the one fast interval the late fire lost.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_LE(ticks[i] - ticks[i - 1], 1.0 / 30 + 1.0 / 60 + 1e-6) << i;
}

TEST(FrameDriverShare, TheSharedFrameComesOnceAfterTheIslandsOwnFrame)
{
    std::vector<char> order;
    QEventLoop loop;
    FrameDriver driver(nullptr, [&](double) {
        order.push_back('t');
        if (order.size() >= 6)
            loop.quit();
    });
    ASSERT_TRUE(driver.shareFrame({ 30, 60, 60 }, [&] { order.push_back('s'); }));
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::count(order.begin(), order.end(), 's'), 1);
    EXPECT_EQ(order[0], 't');
    EXPECT_EQ(order[1], 's');
    EXPECT_EQ(driver.sharedFrameEvery(), 0);
}

// A frame left with the driver is never lost: its host would stop animating for good.
TEST(FrameDriverShare, APendingFrameIsGivenBackWhenTheDriverCannotServeIt)
{
    struct Case {
        const char* name;
        std::function<void(FrameDriver&)> then;
    };
    const Case cases[] = {
        { "invalidated", [](FrameDriver& d) { d.invalidate(); } },
        { "a rate the range does not accept", [](FrameDriver& d) { d.setPreferredFrameRateRange(8, 15, 10); } },
    };
    // At 60 every other frame; at 10 too few, and 25 is no whole multiple of 10.
    const layers::FrameRateRange range { 25, 30, 25 };
    for (const Case& c : cases) {
        int given = 0;
        FrameDriver driver(nullptr, [](double) {});
        driver.setPreferredFrameRateRange(30, 60, 60);
        ASSERT_TRUE(driver.shareFrame(range, [&] { ++given; })) << c.name;
        c.then(driver);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(given, 1) << c.name;
        EXPECT_FALSE(driver.shareFrame(range, [] {})) << c.name;
    }
}

TEST(FrameDriverShare, AHostRidesTheDriverAndGoesBackToItsTimerWhenTheDriverIsGone)
{
    layers::LayerHost host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(40, 20);
    host.show();
    auto dots = layers::Layer::create();
    host.rootLayer()->addSublayer(dots);
    layers::KeyframeAnimation breath("opacity");
    breath.setValues({ 0.2, 1.0, 0.2 });
    breath.setDuration(1.5);
    breath.setRepeatCount(layers::Animation::infinity);
    breath.setFrameRateRange({ 8, 20, 15 });
    dots->addAnimation(breath, "breath");

    auto driver = std::make_unique<FrameDriver>(nullptr, [](double) {});
    driver->setPreferredFrameRateRange(8, 15, 10);
    driver->carryFramesOf(host);
    host.reschedule();
    EXPECT_TRUE(host.sharesFrames());
    EXPECT_EQ(driver->sharedFrameEvery(), 1);

    driver.reset();
    host.reschedule();
    EXPECT_FALSE(host.sharesFrames());
    EXPECT_EQ(host.framesPerSecond(), 15);
}

} // namespace
