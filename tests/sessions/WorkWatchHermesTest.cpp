/*
 * Checks how WorkWatch reads turn states and times from Hermes logs and turns them into session
 * rows. Logs below `.hermes-bonsai` give the row `hermes-desktop`, those below `.hermes` the row
 * `hermes-gateway`. A test writes a log with chosen stamps and file age, scans, and often rewrites
 * the log and scans again. The fixture keeps one watcher per test, so the order of scans matters:
 * an ended turn shows as done only if an earlier scan saw that session running.
 */
#include "WorkWatchFixture.h"

#include <ctime>

using namespace workwatchtest;
using testsupport::EnvGuard;

namespace {

// Hermes stamps are local time; the tests pin the zone.
class HermesTest : public WorkWatchTest {
protected:
    // The initializer of `m_zone` has already set TZ when this body runs, so tzset picks up UTC.
    HermesTest() { ::tzset(); }
    ~HermesTest() override
    {
        // The guard must go before tzset. Left to member destruction it would go after this body,
        // and the C library would keep the test's zone.
        m_zone.reset();
        ::tzset();
    }

    // "yyyy-MM-dd HH:mm:ss" of `age` seconds before now, in UTC.
    static std::string stamp(double age)
    {
        // Whole seconds only: `now` is 2027-01-15 08:00:00 UTC, so an age of 5 gives "2027-01-15
        // 07:59:55".
        std::time_t t = static_cast<std::time_t>(now - age);
        std::tm parts {};
        ::gmtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
        return text;
    }

    static std::string line(double age, const std::string& message)
    {
        // The ",123" takes no part in the time read back: rows are expected at exactly `now -
        // age`.
        return stamp(age) + ",123 INFO hermes: " + message + "\n";
    }

    std::vector<std::string> scan() { return summary(watch().hermes(now)); }

    std::unique_ptr<EnvGuard> m_zone = std::make_unique<EnvGuard>("TZ", "UTC");
};

struct TimeCase {
    const char* name;
    const char* stamp;
    // Empty when the stamp must be refused.
    std::optional<double> expected;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds on HermesTest for its pinned zone, without which the expected seconds would depend on the
// machine.
class HermesTimeTest : public HermesTest, public testing::WithParamInterface<TimeCase> { };

TEST_P(HermesTimeTest, ReadsLocalStamps)
{
    EXPECT_EQ(WorkWatch::hermesTime(GetParam().stamp), GetParam().expected);
}

// Only the leading 19 characters matter, so a whole log line may be passed. Dates that do not
// exist are refused, not rolled over as mktime would do with February 30.
INSTANTIATE_TEST_SUITE_P(Stamps, HermesTimeTest,
    testing::Values(TimeCase { "Plain", "2027-01-15 08:00:00", 1'800'000'000.0 },
        TimeCase { "LongerLine", "2027-01-15 08:00:00,512 INFO x", 1'800'000'000.0 },
        TimeCase { "TooShort", "2027-01-15 08:00", std::nullopt },
        TimeCase { "TSeparator", "2027-01-15T08:00:00", std::nullopt },
        TimeCase { "NoMonth13", "2027-13-15 08:00:00", std::nullopt },
        TimeCase { "NoFebruary30", "2027-02-30 08:00:00", std::nullopt },
        TimeCase { "Letters", "xxxx-01-15 08:00:00", std::nullopt }));

TEST_F(HermesTest, StampsAreReadInTheLocalZone)
{
    // This guard ends with the test body, before the fixture's destructor restores the zone and
    // calls tzset again. Shanghai is eight hours ahead, so 16:00 there is 08:00 UTC.
    EnvGuard zone("TZ", "Asia/Shanghai");
    ::tzset();
    EXPECT_EQ(WorkWatch::hermesTime("2027-01-15 16:00:00"), 1'800'000'000.0);
}

TEST_F(HermesTest, TheLatestStampAcrossTheLogsDecides)
{
    writeLog(".hermes-bonsai/logs/agent.log", line(10, "tui prompt accepted"), 10);
    // This scan is needed for the next one: it makes the session known as running, so that its end
    // gives a done row.
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-desktop:running" }));
    writeLog(".hermes-bonsai/logs/gui.log", line(5, "tui turn finished"), 5);
    auto rows = watch().hermes(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "hermes-desktop:done" }));
    EXPECT_EQ(rows[0].updated, now - 5);
    EXPECT_EQ(rows[0].host.bundle, "com.nousresearch.hermes");
    EXPECT_EQ(rows[0].pid, 1);
    // The done row lasts 12 s after the stamp.
    EXPECT_TRUE(watch().hermes(now + 7).empty());
}

TEST_F(HermesTest, AWorkingLineAfterTheTurnEndedRuns)
{
    writeLog(".hermes-bonsai/logs/agent.log", line(5, "API call #3"), 5);
    writeLog(".hermes-bonsai/logs/gui.log", line(10, "Turn ended"), 10);
    auto rows = watch().hermes(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "hermes-desktop:running" }));
    EXPECT_EQ(rows[0].updated, now - 5);
}

TEST_F(HermesTest, OfEqualStampsTheOneReadLaterWins)
{
    // The end is read last and wins; as no scan has seen the session running, no row appears.
    writeLog(".hermes/logs/agent.log", line(5, "tool_executor start") + line(5, "Turn ended"), 5);
    EXPECT_TRUE(scan().empty());
    writeLog(".hermes/logs/agent.log", line(5, "Turn ended") + line(5, "tool_executor start"), 5);
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-gateway:running" }));
    // Across files: the later file of the list.
    writeLog(".hermes-bonsai/logs/agent.log", line(4, "Turn ended"), 4);
    writeLog(".hermes-bonsai/logs/gui.log", line(4, "tui prompt accepted"), 4);
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-desktop:running", "hermes-gateway:running" }));
}

TEST_F(HermesTest, ExpiredSessionLinesNeverCount)
{
    // The line holds a working marker, "API call #", and a fresh stamp, so it would show as
    // running if it were not skipped.
    writeLog(".hermes/logs/agent.log", line(5, "Session expired during API call #4"), 5);
    EXPECT_TRUE(scan().empty());
}

TEST_F(HermesTest, AnOldWorkingStampGivesNoRowButKeepsTheSessionInMind)
{
    writeLog(".hermes/logs/agent.log", line(20, "API call #1"), 20);
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-gateway:running" }));
    // The stamp is 3000 seconds old but the file only 10, and the recent file date keeps the
    // session remembered.
    writeLog(".hermes/logs/agent.log", line(3000, "API call #1"), 10);
    EXPECT_TRUE(scan().empty());
    // Still remembered as running: its end shows.
    writeLog(".hermes/logs/agent.log", line(3000, "API call #1") + line(2, "Turn ended"), 2);
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-gateway:done" }));
}

TEST_F(HermesTest, QuietLogsForgetTheSession)
{
    writeLog(".hermes/logs/agent.log", line(20, "API call #1"), 20);
    EXPECT_EQ(scan(), (std::vector<std::string> { "hermes-gateway:running" }));
    // Here the file itself is 2800 seconds old, unlike in the test above, and that drops the
    // remembered session.
    writeLog(".hermes/logs/agent.log", line(2800, "Turn ended"), 2800);
    EXPECT_TRUE(scan().empty());
    writeLog(".hermes/logs/agent.log", line(2, "Turn ended"), 2);
    EXPECT_TRUE(scan().empty()); // forgotten, so its end is not shown
}

TEST_F(HermesTest, UnreadableStampFallsBackToTheLogsDate)
{
    writeLog(".hermes/logs/agent.log", "[worker] tool_executor: running shell\n", 7);
    auto rows = watch().hermes(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "hermes-gateway:running" }));
    EXPECT_EQ(rows[0].updated, now - 7);
}

TEST_F(HermesTest, TheCutFirstLineOfALongLogDoesNotCount)
{
    // Its stamp would be text from the middle of the line, which sorts after every real stamp.
    std::string cut = line(30, "start " + std::string(70000, 'x') + " tool_executor");
    // The marker stands behind the 70000 filler characters, so it is still there in what remains
    // of the cut line.
    writeLog(".hermes/logs/agent.log", cut + line(2, "Turn ended"), 2);
    EXPECT_TRUE(scan().empty());
}

TEST_F(HermesTest, RowsCarryTheDesktopApplicationWhenItRuns)
{
    apps.launch("com.nousresearch.hermes", 4242);
    writeLog(".hermes/logs/agent.log", line(2, "API call #1"), 2);
    auto rows = watch().hermes(now);
    ASSERT_EQ(rows.size(), 1u);
    // The gateway row gets the desktop application's pid too; with none running the pid is 1.
    EXPECT_EQ(rows[0].pid, 4242);
    EXPECT_EQ(rows[0].agent, "hermes");
    EXPECT_EQ(rows[0].cwd, "");
}

TEST_F(HermesTest, UndecodableTailStillCountsItsDate)
{
    writeLog(".hermes-bonsai/logs/agent.log", line(8, "API call #1"), 8);
    // This file is the newer one, yet the row keeps the time of the readable stamp, `now - 8`.
    writeLog(".hermes-bonsai/logs/gui.log", "\xFF\xFE broken\n", 1);
    auto rows = watch().hermes(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "hermes-desktop:running" }));
    EXPECT_EQ(rows[0].updated, now - 8);
}

}
