#include "island/IslandReadings.h"

#include <QDateTime>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct MinuteCase {
    const char* name;
    qint64 msecs;
    qint64 minuteStart;
};

class IslandReadingsMinute : public testing::TestWithParam<MinuteCase> { };

// Counts the arrivals a readings value reports.
struct ReadingsFixture : testing::Test {
    int arrivals = 0;
    IslandReadings readings { [this] { ++arrivals; } };
};

using IslandReadingsArrivals = ReadingsFixture;

} // namespace

// The minute a moment lies in, including the moments before 1970, which round towards the earlier minute.
TEST_P(IslandReadingsMinute, StartsAtTheMinuteThatHoldsTheMoment)
{
    EXPECT_EQ(IslandReadings::minuteOf(GetParam().msecs).toMSecsSinceEpoch(), GetParam().minuteStart);
}

INSTANTIATE_TEST_SUITE_P(Table, IslandReadingsMinute,
    testing::Values(MinuteCase { "OnTheTurn", 1'780'000'020'000, 1'780'000'020'000 },
        MinuteCase { "JustBeforeTheTurn", 1'780'000'079'999, 1'780'000'020'000 }, MinuteCase { "TheEpoch", 0, 0 },
        MinuteCase { "JustBeforeTheEpoch", -1, -60'000 }, MinuteCase { "AMinuteBeforeTheEpoch", -60'000, -60'000 }),
    [](const testing::TestParamInfo<MinuteCase>& info) { return info.param.name; });

// Only a change asks for a frame: the services call back for readings that changed nothing as well.
TEST_F(IslandReadingsArrivals, OnlyAChangeIsReported)
{
    struct Step {
        const char* name;
        std::function<void(IslandReadings&)> set;
        int arrivals;
    };
    IslandReadings::Quota quota;
    quota.providerName = QStringLiteral("Codex");
    IslandReadings::Chats chats;
    chats.wechat.state = WeChatStatus::State::running;
    const std::vector<Step> steps {
        { "a battery",
            [](IslandReadings& r) {
                r.setBattery(BatteryStatus { 0.5, false });
            },
            1 },
        { "the same battery",
            [](IslandReadings& r) {
                r.setBattery(BatteryStatus { 0.5, false });
            },
            1 },
        { "a time left",
            [](IslandReadings& r) {
                r.setBatteryTimes({ std::nullopt, 30 });
            },
            2 },
        { "the same time left",
            [](IslandReadings& r) {
                r.setBatteryTimes({ std::nullopt, 30 });
            },
            2 },
        { "a quota", [quota](IslandReadings& r) { r.setQuota(quota); }, 3 },
        { "the same quota", [quota](IslandReadings& r) { r.setQuota(quota); }, 3 },
        { "chats", [chats](IslandReadings& r) { r.setChats(chats); }, 4 },
        { "the same chats", [chats](IslandReadings& r) { r.setChats(chats); }, 4 },
        { "a music revision", [](IslandReadings& r) { r.setMusicRevision(7); }, 5 },
        { "the same revision", [](IslandReadings& r) { r.setMusicRevision(7); }, 5 },
        { "a minute", [](IslandReadings& r) { r.setWallMinute(IslandReadings::minuteOf(60'000)); }, 6 },
        { "the same minute", [](IslandReadings& r) { r.setWallMinute(IslandReadings::minuteOf(60'000)); }, 6 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.set(readings);
        EXPECT_EQ(arrivals, step.arrivals);
    }
    EXPECT_EQ(readings.quota().providerName, QStringLiteral("Codex"));
    EXPECT_EQ(readings.batteryTimes().toEmpty, 30);
}

// The wall clock is read at once and again at the minute's turn, not a minute after the start.
TEST_F(IslandReadingsArrivals, TheWallClockTurnsWithTheMinute)
{
    const qint64 start = 1'780'000'079'850; // 150 ms before a turn
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    readings.startWallClock([&] { return start + QDateTime::currentMSecsSinceEpoch() - startedAt; });
    EXPECT_EQ(readings.wallMinute().toMSecsSinceEpoch(), 1'780'000'020'000);
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readings.wallMinute().toMSecsSinceEpoch() == 1'780'000'080'000; }, 30000));
    EXPECT_EQ(arrivals, 2);
}
