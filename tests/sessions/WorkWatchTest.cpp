/*
 * Drives WorkWatch through three entrances and checks the rows it reports. Hits handed to rows()
 * show how a state follows from the turn, the log's age and what the same watch saw before;
 * cachedTurn() and scan() show when a log is parsed again; live() returns the last published rows
 * and may start a scan on another thread. Tests of live() therefore pump the event loop in
 * waitForPublish() before they look at a result. Time is passed in as an argument, so ages and
 * intervals are moved by arithmetic on `now` instead of by sleeping.
 */
#include "WorkWatchFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <filesystem>

using namespace workwatchtest;
using Turn = WorkWatch::Turn;

namespace {

// ---- The state rules of rows(): one hit followed through several scans. ----

struct Step {
    Turn turn;
    // Seconds since the log last changed: 25 gives a hit dated now - 25.
    double age;
    const char* expected; // the row's state, or "" for no row
};

struct StateCase {
    const char* name;
    // The quiet time handed to rows(), nullopt for the default. With 90 an unknown turn still runs
    // at age 85, is done at 95 and goes at 102, which is 12 s past the quiet time.
    std::optional<double> quiet;
    // The steps share one watch and one session id, so each expectation depends on what the
    // earlier steps left remembered.
    std::vector<Step> steps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's bytes.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

// Mixes in only the parameter interface: TestWithParam would bring a second testing::Test base
// beside the fixture's own.
class RowStateTest : public WorkWatchTest, public testing::WithParamInterface<StateCase> { };

TEST_P(RowStateTest, FollowsTheTurnAndTheLogsAge)
{
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // `now` stays the same over all steps and only the log's date moves. A log may also get
        // younger, as from 33 to 3 in "ForgottenAfterTheHold".
        WorkWatch::LogHit hit { "s1", "proj", false, step.turn, now - step.age };
        auto rows = watch().rows({ hit }, AgentID::claude, GetParam().quiet, now);
        if (std::string(step.expected).empty()) {
            EXPECT_TRUE(rows.empty()) << "step " << index;
        } else {
            // An ASSERT, because without a row the next line would read past the end of the
            // vector.
            ASSERT_EQ(rows.size(), 1u) << "step " << index;
            EXPECT_EQ(text(rows[0].state), step.expected) << "step " << index;
        }
        ++index;
    }
}

// An ending shows only after the session was seen running: open at age 1 and then failed at 3
// gives "error", while a lone finished turn gives no row. A limit belongs to what follows it: an
// open turn runs at 899 s and is gone at 900, a finished one is held at 31.9 s and gone at 32.
INSTANTIATE_TEST_SUITE_P(Rules, RowStateTest,
    testing::Values(StateCase { "UnknownRunsThenShowsDoneThenGoes", std::nullopt,
                        { { Turn::unknown, 5, "running" }, { Turn::unknown, 25, "done" }, { Turn::unknown, 33, "" } } },
        StateCase { "ForgottenAfterTheHold", std::nullopt,
            { { Turn::unknown, 5, "running" }, { Turn::unknown, 33, "" }, { Turn::finished, 3, "" } } },
        StateCase {
            "OpenTurnRunsFor900Seconds", std::nullopt, { { Turn::open, 899, "running" }, { Turn::open, 900, "" } } },
        StateCase { "FinishedNeverSeenRunningIsHidden", std::nullopt, { { Turn::finished, 3, "" } } },
        StateCase { "FinishedAfterRunningHeldUntil32Seconds", std::nullopt,
            { { Turn::open, 1, "running" }, { Turn::finished, 3, "done" }, { Turn::finished, 31.9, "done" },
                { Turn::finished, 32, "" } } },
        StateCase { "FailedAfterRunningIsAnError", std::nullopt,
            { { Turn::open, 1, "running" }, { Turn::failed, 3, "error" }, { Turn::failed, 32, "" } } },
        StateCase { "NoTurnForgets", std::nullopt,
            { { Turn::open, 1, "running" }, { Turn::none, 2, "" }, { Turn::finished, 3, "" } } },
        StateCase { "LongerQuietTime", 90.0,
            { { Turn::unknown, 85, "running" }, { Turn::unknown, 95, "done" }, { Turn::unknown, 101.9, "done" },
                { Turn::unknown, 102, "" } } }));

TEST_F(WorkWatchTest, TerminalRowsCarryTheTerminalAndTheHitsFields)
{
    WorkWatch::LogHit hit { "s1", "proj", false, Turn::open, now - 4 };
    auto rows = watch().rows({ hit }, AgentID::claude, std::nullopt, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].agent, "claude");
    EXPECT_EQ(rows[0].cwd, "proj");
    // Terminal rows carry pid 1; no application was launched in this test.
    EXPECT_EQ(rows[0].pid, 1);
    EXPECT_EQ(rows[0].updated, now - 4);
    EXPECT_EQ(rows[0].host.bundle, "com.apple.Terminal");
    EXPECT_TRUE(rows[0].tty.empty());
    EXPECT_FALSE(rows[0].turnStarted.has_value());
}

TEST_F(WorkWatchTest, DesktopRowsNeedTheirApplicationAndCarryIt)
{
    WorkWatch::LogHit hit { "w1", "proj", true, Turn::open, now - 4 };
    // No application runs yet, so even an open turn only 4 s old gives no row.
    EXPECT_TRUE(watch().rows({ hit }, AgentID::workbuddy, std::nullopt, now).empty());

    apps.launch("com.tencent.codebuddy", 4321);
    auto rows = watch().rows({ hit }, AgentID::workbuddy, std::nullopt, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].host.bundle, "com.tencent.codebuddy");
    EXPECT_EQ(rows[0].pid, 4321);

    // Quitting forgets the session: its finished turn is not shown when the application comes back.
    apps.quit("com.tencent.codebuddy");
    EXPECT_TRUE(watch().rows({ hit }, AgentID::workbuddy, std::nullopt, now).empty());
    apps.launch("com.tencent.workbuddy", 77);
    // Only an ended turn can tell whether the session was forgotten; an open one needs no memory
    // to show as running.
    hit.turn = Turn::finished;
    EXPECT_TRUE(watch().rows({ hit }, AgentID::workbuddy, std::nullopt, now).empty());
}

// ---- Application rows. ----

TEST_F(WorkWatchTest, RunningDesktopApplicationWithoutSessionsGetsAnIdleRow)
{
    apps.launch("com.anthropic.claudefordesktop", 900);
    apps.launch("com.openai.chat", 901);
    auto rows = watch().scan(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "app-claude:idle", "app-codex:idle" }));
    EXPECT_EQ(rows[0].prompt, "Claude Code");
    EXPECT_EQ(rows[0].pid, 900);
    EXPECT_EQ(rows[0].host.bundle, "com.anthropic.claudefordesktop");
    // There is no log to take a date from, so the row carries the time of the scan.
    EXPECT_EQ(rows[0].updated, now);
    EXPECT_EQ(rows[1].prompt, "Codex");
    EXPECT_EQ(rows[1].host.bundle, "com.openai.chat");
}

TEST_F(WorkWatchTest, NoApplicationRowBesideSessionsOrForASwitchedOffAgent)
{
    apps.launch("com.anthropic.claudefordesktop", 900);
    apps.launch("com.nousresearch.hermes", 902);
    // The last argument is the log's age in seconds. This session takes the place of Claude's idle
    // row, and Hermes gets none because it is switched off, which leaves one row from two running
    // applications.
    writeLog(".claude/projects/p/s1.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        3);
    switchOff(AgentID::hermes);
    EXPECT_EQ(summary(watch().scan(now)), (std::vector<std::string> { "s1:running" }));
}

// ---- The turn cache. ----

TEST_F(WorkWatchTest, TurnCacheReadsALogAgainOnlyWhenItsDateChanges)
{
    int reads = 0;
    // Numbers its results, so the returned folder tells which read it came from: "f1" twice means
    // that the second call was answered from the cache.
    auto parser = [&] {
        ++reads;
        return WorkWatch::ReadTurn { .turn = Turn::open, .folder = "f" + std::to_string(reads) };
    };
    EXPECT_EQ(watch().cachedTurn("/x/a.jsonl", now - 5, parser, now).folder, "f1");
    EXPECT_EQ(watch().cachedTurn("/x/a.jsonl", now - 5, parser, now).folder, "f1");
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(watch().cachedTurn("/x/a.jsonl", now - 4, parser, now).folder, "f2");
    EXPECT_EQ(reads, 2);
}

TEST_F(WorkWatchTest, TurnCacheDropsOldEntriesOncePast400)
{
    int reads = 0;
    auto parser = [&] {
        ++reads;
        return WorkWatch::ReadTurn {};
    };
    // Entry 0 is exactly at the cut-off (pruned: only later dates stay); entry 1 is fresh.
    watch().cachedTurn("/old/0", now - WorkWatch::fresh, parser, now);
    watch().cachedTurn("/fresh/1", now - 10, parser, now);
    // Indices 2 to 399 are 398 entries; with the two above that makes exactly 400, each parsed
    // once.
    for (int i = 2; i < 400; ++i)
        watch().cachedTurn("/old/" + std::to_string(i), now - 3000, parser, now);
    ASSERT_EQ(reads, 400);
    // Still 400 entries: nothing pruned yet.
    watch().cachedTurn("/old/0", now - WorkWatch::fresh, parser, now);
    EXPECT_EQ(reads, 400);
    // The 401st prunes.
    watch().cachedTurn("/fresh/401", now - 1, parser, now);
    EXPECT_EQ(reads, 401);
    // Both dates are later than the cut-off, so these entries survived and the count stays at 401.
    watch().cachedTurn("/fresh/1", now - 10, parser, now);
    watch().cachedTurn("/fresh/401", now - 1, parser, now);
    EXPECT_EQ(reads, 401);
    // Both were dropped, so each is parsed anew: 401 + 2 = 403.
    watch().cachedTurn("/old/0", now - WorkWatch::fresh, parser, now);
    watch().cachedTurn("/old/2", now - 3000, parser, now);
    EXPECT_EQ(reads, 403);
}

TEST_F(WorkWatchTest, ScanDoesNotParseAnUnchangedLogAgain)
{
    std::string path = writeLog(".claude/projects/p/s1.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        3);
    EXPECT_EQ(summary(watch().scan(now)), (std::vector<std::string> { "s1:running" }));
    // New content under the same date is not read: the cached open turn stands.
    home.write(".claude/projects/p/s1.jsonl",
        R"({"type":"assistant","message":{"stop_reason":"end_turn"}})"
        "\n");
    // Writing gave the file a new date; putting the old one back makes the log look unchanged to
    // the cache.
    setModified(path, now - 3);
    EXPECT_EQ(summary(watch().scan(now)), (std::vector<std::string> { "s1:running" }));
    setModified(path, now - 2);
    // The new date makes the scan read the end_turn entry. It shows as done, not hidden, because
    // the scans before saw the session running.
    EXPECT_EQ(summary(watch().scan(now)), (std::vector<std::string> { "s1:done" }));
}

// ---- Scheduling and publishing through live(). ----

// Holds every scan inside its first running-application question until released.
class GatedApps : public RunningApps {
public:
    // Runs on the scan's thread. It announces itself before it waits, so waitUntilAsked() can
    // return while the scan is held; once open() was called, later questions pass straight through
    // and are answered with no processes.
    std::vector<qint64> processIDs(const QString&) const override
    {
        std::unique_lock lock(m_mutex);
        ++m_asked;
        m_changed.notify_all();
        // Waiting releases the mutex, which lets waitUntilAsked() and open() take it in the
        // meantime.
        m_changed.wait(lock, [&] { return m_open; });
        return {};
    }
    void waitUntilAsked()
    {
        std::unique_lock lock(m_mutex);
        // The count is never lowered, so this returns at once if the scan got here first.
        m_changed.wait(lock, [&] { return m_asked > 0; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    // These three are mutable because processIDs() is const but has to lock, count and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_asked = 0;
    bool m_open = false;
};

void waitForPublish(WorkWatch& watch)
{
    QDeadlineTimer deadline(30000);
    while (watch.refreshing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A fatal failure here ends only this helper; the calling test goes on.
    ASSERT_FALSE(watch.refreshing());
}

TEST_F(WorkWatchTest, LiveReturnsTheLastFinishedScanAndStartsAtMostOneEveryTwoSeconds)
{
    writeLog(".claude/projects/p/s1.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        1);
    // Nothing has been published at the first call, so it returns no rows and only starts the
    // scan.
    EXPECT_TRUE(watch().live(now).rows.empty());
    EXPECT_TRUE(watch().refreshing());
    waitForPublish(watch());
    EXPECT_EQ(summary(watch().live(now + 1).rows), (std::vector<std::string> { "s1:running" }));
    EXPECT_FALSE(watch().refreshing()); // less than 2 s later: no scan
    // Exactly 2 s after the last start is late enough.
    watch().live(now + 2);
    EXPECT_TRUE(watch().refreshing());
    waitForPublish(watch());
}

TEST_F(WorkWatchTest, NoScanStartsWhileOneIsRunning)
{
    // Declared before gatedWatch and so destroyed after it, because the watch's services hold a
    // pointer to it.
    GatedApps gated;
    WorkWatch::Services s = services();
    s.apps = &gated;
    WorkWatch gatedWatch(s);
    gatedWatch.live(now);
    gated.waitUntilAsked();
    // By the clock a scan would be due after 5 s, so only the one still held can prevent it.
    gatedWatch.live(now + 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gatedWatch.refreshing());
    gated.open();
    waitForPublish(gatedWatch);
    // The held scan was the only one: the next is due 2 s after it started, not 2 s after the call
    // made while it ran.
    gatedWatch.live(now + 1);
    EXPECT_FALSE(gatedWatch.refreshing());
    gatedWatch.live(now + 2);
    EXPECT_TRUE(gatedWatch.refreshing());
    waitForPublish(gatedWatch);
}

TEST_F(WorkWatchTest, LogsEachChangedResultOnce)
{
    watch().live(now);
    waitForPublish(watch());
    EXPECT_TRUE(logLines.empty()); // nothing before, nothing now
    writeLog(".claude/projects/p/s1.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        1);
    writeLog(".claude/projects/p/s2.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        1);
    watch().live(now + 2);
    waitForPublish(watch());
    ASSERT_EQ(logLines.size(), 1u);
    // Both logs have the same age, so either order of the two rows is accepted.
    EXPECT_TRUE(logLines[0] == "work s1:running,s2:running" || logLines[0] == "work s2:running,s1:running")
        << logLines[0];
    // The same sessions in the same states again: a scan runs, but no line is added.
    watch().live(now + 4);
    waitForPublish(watch());
    EXPECT_EQ(logLines.size(), 1u);
    std::filesystem::remove_all(home.file(".claude"));
    watch().live(now + 6);
    waitForPublish(watch());
    // The scan before already found nothing; this one repeats that result and must not log "work
    // none" a second time.
    watch().live(now + 8);
    waitForPublish(watch());
    ASSERT_EQ(logLines.size(), 2u);
    EXPECT_EQ(logLines[1], "work none");
}

TEST_F(WorkWatchTest, SwitchingAnAgentOffHidesItsRowsAtOnceAndStopsReadingIt)
{
    writeLog(".claude/projects/p/s1.jsonl",
        R"({"type":"user","message":{"content":"hi"}})"
        "\n",
        1);
    watch().live(now);
    waitForPublish(watch());
    ASSERT_EQ(watch().live(now + 1).rows.size(), 1u);
    switchOff(AgentID::claude);
    // The same time as the call before, so no new scan is due: the rows have to vanish from the
    // result already published.
    EXPECT_TRUE(watch().live(now + 1).rows.empty());
    // The log is still there and the application now runs too, yet a switched-off agent gets
    // neither a session row nor an idle one.
    apps.launch("com.anthropic.claudefordesktop", 5);
    EXPECT_TRUE(watch().scan(now + 2).empty());
}

}
