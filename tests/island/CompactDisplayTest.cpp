#include "island/CompactDisplay.h"

#include "foundation/ReduceMotion.h"
#include "island/CompactCapsule.h"
#include "island/CompactReadings.h"
#include "platform/RecordingSurface.h"
#include "platform/ScreenState.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/ViewImage.h"
#include "widgets/WidgetContext.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;

class FakeSampler final : public CompactSampler {
public:
    int count = 0;
    int starts = 0;
    int stops = 0;
    std::int64_t samples = 0;
    int viewers() const override { return count; }
    void setViewers(int viewers) override { count = viewers; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    std::int64_t revision() const override { return samples; }
};

class FakeWeather final : public CompactWeatherSource {
public:
    std::int64_t rev = 0;
    bool place = true;
    int refreshes = 0;
    std::optional<CompactWeather> now;
    std::int64_t revision() const override { return rev; }
    bool hasPlace() const override { return place; }
    void refresh(bool force) override
    {
        EXPECT_FALSE(force);
        ++refreshes;
    }
    std::optional<CompactWeather> compactNow() override { return now; }
    bool mph() const override { return false; }
};

class CompactDisplayTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    ScreenState screen;
    FakeSampler sampler;
    FakeWeather weather;
    double uptime = 100;
    double wall = 1'800'000'000;

    void SetUp() override
    {
        CompactDisplay::reset();
        CompactDisplay::setServices({ &defaults, &screen, &sampler, &weather, [this] { return uptime; },
            [] { return 3; }, [this] { return wall; } });
        ReduceMotion::setForced(false);
        defaults.setBool("compact.enabled", true);
    }
    void TearDown() override
    {
        CompactDisplay::reset();
        ReduceMotion::setForced(std::nullopt);
    }

    void show(const char* left, const char* right = nullptr)
    {
        defaults.setString("compact.style.left", left);
        if (right)
            defaults.setString("compact.style.right", right);
        else
            defaults.remove("compact.style.right");
        CompactDisplay::setRuntimeVisible(true);
        CompactDisplay::updateConsumers();
    }

    // The texts drawn with their alphas, for an island of (600, 0, 300, 38) around a hole at 680...820.
    std::vector<RecordingSurface::Call> drawnTexts(double open, double band, bool rightSuppressed = false,
        RectF island = { 600, 0, 300, 38 }, RectF hole = { 680, 0, 140, 38 })
    {
        RecordingSurface surface;
        WidgetContext ctx;
        ctx.now = QDateTime(QDate(2026, 3, 14), QTime(9, 41));
        CompactDisplay::draw(surface, island, hole, open, band, ctx, rightSuppressed);
        return surface.callsOf(Kind::text);
    }
};

TEST_F(CompactDisplayTest, DisabledDrawsNothingHasNoRevisionAndHoldsNothing)
{
    show("weekday", "cpu");
    ASSERT_EQ(sampler.starts, 1);
    defaults.setBool("compact.enabled", false);
    EXPECT_TRUE(drawnTexts(0, 0).empty());
    EXPECT_EQ(CompactDisplay::revision(), 0);
    CompactDisplay::updateConsumers();
    EXPECT_EQ(sampler.stops, 1);
    EXPECT_FALSE(CompactDisplay::systemVisible());
}

TEST_F(CompactDisplayTest, AlphaFadesWithOpeningAndTheBand)
{
    show("weekday");
    EXPECT_DOUBLE_EQ(CompactDisplay::alpha(0.2, 0), 0.5);
    EXPECT_DOUBLE_EQ(CompactDisplay::alpha(0, 0.5), 0);
    auto texts = drawnTexts(0.2, 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].color.alphaF(), 0.5, 0.01);
    EXPECT_TRUE(drawnTexts(0, 0.5).empty()) << "alpha 0";
    EXPECT_TRUE(drawnTexts(0.4, 0).empty());
    EXPECT_TRUE(drawnTexts(0, 0.98).empty());
}

TEST_F(CompactDisplayTest, EarsOfNineteenPointsAreSkippedAndTheRightMayBeSuppressed)
{
    show("weekday", "weekday");
    EXPECT_EQ(drawnTexts(0, 0).size(), 2u);
    EXPECT_EQ(drawnTexts(0, 0, true).size(), 1u);
    EXPECT_EQ(drawnTexts(0, 0, false, { 661, 0, 178, 38 }).size(), 0u) << "19 points each side";
    EXPECT_EQ(drawnTexts(0, 0, false, { 660.5, 0, 179, 38 }).size(), 2u) << "19.5 points each side";
}

TEST_F(CompactDisplayTest, TheSamplerStartsOnceAndStopsOnlyForTheLastViewer)
{
    show("cpu");
    show("cpu", "memory");
    CompactDisplay::updateConsumers();
    EXPECT_EQ(sampler.starts, 1);
    EXPECT_EQ(sampler.count, 1);

    // Someone else watches too: clearing the style leaves the sampler running.
    sampler.count = 2;
    show("weekday");
    EXPECT_EQ(sampler.count, 1);
    EXPECT_EQ(sampler.stops, 0);

    // The other viewer has gone; the display is the last one.
    sampler.count = 0;
    show("disk");
    EXPECT_EQ(sampler.starts, 2);
    show("weekday");
    EXPECT_EQ(sampler.count, 0);
    EXPECT_EQ(sampler.stops, 1);
}

TEST_F(CompactDisplayTest, ALockedScreenReleasesTheSamplerAndResetsTheCloud)
{
    weather.now = CompactWeather { .code = 3 };
    defaults.setBool("weather.animateCloud", true);
    show("cpu", "condition");
    EXPECT_TRUE(CompactDisplay::systemVisible());
    EXPECT_TRUE(CompactDisplay::weatherMotion().startedAt);
    screen.noteLocked(true);
    CompactDisplay::updateConsumers();
    EXPECT_FALSE(CompactDisplay::systemVisible());
    EXPECT_EQ(sampler.stops, 1);
    EXPECT_EQ(CompactDisplay::weatherMotion(), CompactCloudMotion());
    EXPECT_EQ(CompactDisplay::weatherMinute(), -1);
}

TEST_F(CompactDisplayTest, WeatherRefreshesOncePerMinuteAndNeverFollowingTheLocation)
{
    show("temperature");
    CompactDisplay::updateConsumers();
    CompactDisplay::updateConsumers();
    EXPECT_EQ(weather.refreshes, 1);
    wall += 60;
    CompactDisplay::updateConsumers();
    EXPECT_EQ(weather.refreshes, 2);
    defaults.setBool("weather.useLocation", true);
    wall += 60;
    CompactDisplay::updateConsumers();
    EXPECT_EQ(weather.refreshes, 2);
    weather.place = false;
    defaults.remove("weather.useLocation");
    wall += 60;
    CompactDisplay::updateConsumers();
    EXPECT_EQ(weather.refreshes, 2) << "no chosen place";
}

TEST_F(CompactDisplayTest, TheCloudSlidesInAndRestsUnderReducedMotion)
{
    weather.now = CompactWeather { .code = 61 };
    defaults.setBool("weather.animateCloud", true);
    show("condition");
    EXPECT_TRUE(CompactDisplay::isAnimating());
    CompactMotion start = CompactDisplay::weatherSlide();
    EXPECT_NEAR(start.offset, 7, 1e-9);
    EXPECT_NEAR(start.opacity, 0, 1e-9);
    uptime += 0.28;
    EXPECT_FALSE(CompactDisplay::isAnimating());
    EXPECT_EQ(CompactDisplay::weatherSlide(), (CompactMotion { 0, 1 }));

    weather.now->code = 63;
    uptime += 1;
    CompactDisplay::updateConsumers();
    ReduceMotion::setForced(true);
    EXPECT_EQ(CompactDisplay::weatherSlide(), (CompactMotion { 0, 1 }));
    EXPECT_FALSE(CompactDisplay::isAnimating());
}

TEST_F(CompactDisplayTest, RevisionChangesWithTheMinuteAndTheSampler)
{
    show("cpu");
    std::int64_t first = CompactDisplay::revision();
    EXPECT_NE(first, 0);
    EXPECT_EQ(CompactDisplay::revision(), first);
    sampler.samples = 5;
    std::int64_t second = CompactDisplay::revision();
    EXPECT_NE(second, first);
    const std::int64_t withoutMinute = CompactDisplay::revision(false);
    wall += 60;
    EXPECT_NE(CompactDisplay::revision(), second);
    // The island's share leaves the minute to the key's own.
    EXPECT_EQ(CompactDisplay::revision(false), withoutMinute);
}

TEST_F(CompactDisplayTest, EverySampleAndWeatherChangeMovesTheRevision)
{
    // The sources count up by one; a repaint must follow each step, not every other one.
    for (const char* style : { "cpu", "temperature" }) {
        SCOPED_TRACE(style);
        show(style);
        std::int64_t last = CompactDisplay::revision();
        for (int step = 1; step <= 64; ++step) {
            ++sampler.samples;
            ++weather.rev;
            const std::int64_t now = CompactDisplay::revision();
            EXPECT_NE(now, last) << "step " << step;
            EXPECT_NE(now, 0);
            last = now;
        }
    }
}

TEST(CompactCapsuleTest, TheCapsuleWithAndWithoutABattery)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(3, 0));
    // The level fill sits left of centre at about two thirds of the glyph's height.
    QImage with = CompactCapsule::image(
        CompactStyle::battery, CompactVariant::standard, { 60, 24 }, now, BatteryStatus { 1, false });
    QImage without
        = CompactCapsule::image(CompactStyle::battery, CompactVariant::standard, { 60, 24 }, now, std::nullopt);
    QColor level = with.pixelColor(2 * 24, 2 * 12);
    QColor empty = without.pixelColor(2 * 24, 2 * 12);
    EXPECT_GT(level.green(), 150) << "a full battery in green";
    EXPECT_LT(empty.green(), 40) << "black inside the empty glyph";
    // The capsule's rounded ends leave the corners clear; the middle is black.
    EXPECT_EQ(qAlpha(with.pixel(0, 0)), 0);
    EXPECT_EQ(without.pixelColor(2 * 4, 2 * 12), QColor(Qt::black));
}

TEST(CompactCapsuleTest, TimeStandardIsTheDialAndDigitalTheText)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(3, 0));
    QImage dial = CompactCapsule::image(CompactStyle::time, CompactVariant::standard, { 60, 38 }, now, std::nullopt);
    QImage digital = CompactCapsule::image(CompactStyle::time, CompactVariant::digital, { 60, 38 }, now, std::nullopt);
    // The dial's minute hand points straight up from the centre.
    EXPECT_GT(dial.pixelColor(2 * 30, 2 * 12).lightness(), 120);
    EXPECT_NE(dial, digital);
}

TEST(CompactCapsuleTest, ATwelvePointCapsuleIsTheBlackCapsuleAlone)
{
    const QDateTime now(QDate(2026, 3, 14), QTime(3, 0));
    QImage small = CompactCapsule::image(CompactStyle::time, CompactVariant::standard, { 12, 24 }, now, std::nullopt);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            QColor c = small.pixelColor(x, y);
            ASSERT_EQ(c.red() + c.green() + c.blue(), 0) << x << "," << y;
        }
}

TEST(CompactCapsuleTest, TheTimerRunsOnlyWhileShownAndTheTitleNamesIt)
{
    CompactCapsule capsule(CompactStyle::weekday, CompactVariant::standard, { 60, 24 });
    EXPECT_EQ(capsule.accessibleName(), CompactStyles::title(CompactStyle::weekday));
    EXPECT_FALSE(capsule.refreshing());
    capsule.show();
    EXPECT_TRUE(capsule.refreshing());
    EXPECT_FALSE(capsule.current().isNull());
    capsule.hide();
    EXPECT_FALSE(capsule.refreshing());
}

} // namespace
