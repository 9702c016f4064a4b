#include "StoreFixture.h"

namespace {

using State = SessionState;

class SessionStoreSessionsTest : public StoreFixture { };

struct PidCase {
    const char* name;
    std::function<std::int32_t()> pid;
    bool removed;
};

void PrintTo(const PidCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStorePidTest : public StoreFixture, public testing::WithParamInterface<PidCase> { };

TEST_P(SessionStorePidTest, FilesOfGoneProcessesAreDeletedWhateverTheirState)
{
    for (State state : { State::running, State::waiting, State::done }) {
        AgentSession s = session(std::string("s-") + std::string(text(state)), state);
        s.pid = GetParam().pid();
        write(s);
    }
    store().reloadSessions();
    for (State state : { State::running, State::waiting, State::done }) {
        std::string id = std::string("s-") + std::string(text(state));
        EXPECT_EQ(exists(sessionFile(id)), !GetParam().removed) << id;
    }
    EXPECT_EQ(store().sessions().size(), GetParam().removed ? 0u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Pids, SessionStorePidTest,
    testing::Values(PidCase { "OwnProcessLives", [] { return static_cast<std::int32_t>(::getpid()); }, false },
        // Not ours when the tests run as a user: the permission error still means alive.
        PidCase { "FirstProcessLives", [] { return 1; }, false },
        PidCase { "AboveThePidLimitIsGone", [] { return StoreFixture::deadPid(); }, true },
        PidCase { "ZeroIsGone", [] { return 0; }, true }, PidCase { "NegativeIsGone", [] { return -1; }, true },
        PidCase { "LowestIsGone", [] { return std::numeric_limits<std::int32_t>::min(); }, true }));

struct AgeCase {
    const char* name;
    State state;
    double age;
    bool listed;
};

void PrintTo(const AgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreAgeTest : public StoreFixture, public testing::WithParamInterface<AgeCase> { };

TEST_P(SessionStoreAgeTest, OldSessionsAreHiddenButKept)
{
    write(session("s", GetParam().state, start - GetParam().age));
    store().reloadSessions();
    EXPECT_EQ(store().sessions().size(), GetParam().listed ? 1u : 0u);
    EXPECT_TRUE(exists(sessionFile("s")));
}

INSTANTIATE_TEST_SUITE_P(Ages, SessionStoreAgeTest,
    testing::Values(AgeCase { "Done600", State::done, 600, true }, AgeCase { "Done601", State::done, 601, false },
        AgeCase { "Error1800", State::error, 1800, true }, AgeCase { "Error1801", State::error, 1801, false },
        AgeCase { "Idle1800", State::idle, 1800, true }, AgeCase { "Idle1801", State::idle, 1801, false },
        AgeCase { "RunningADayOld", State::running, 86400, true },
        AgeCase { "WaitingADayOld", State::waiting, 86400, true },
        AgeCase { "DoneFromTheFuture", State::done, -3600, true }));

TEST_F(SessionStoreSessionsTest, SwitchedOffAgentsAreHiddenInAnyCase)
{
    switchOff(AgentID::claude);
    write(session("a", State::running, start, "claude"));
    write(session("b", State::running, start, "Claude"));
    write(session("c", State::running, start, "codex"));
    write(session("d", State::running, start, "my-agent"));
    store().reloadSessions();
    EXPECT_EQ(sessionIds(), (std::vector<std::string> { "c", "d" }));
    EXPECT_TRUE(exists(sessionFile("a")));
    EXPECT_TRUE(exists(sessionFile("b")));
}

TEST_F(SessionStoreSessionsTest, UnknownStateIsNeitherListedNorDeleted)
{
    nlohmann::json raw = nlohmann::json::parse(session("s").encode());
    raw["state"] = "sleeping";
    writeBytes(sessionFile("s"), raw.dump());
    EXPECT_FALSE(store().reloadSessions());
    EXPECT_TRUE(store().sessions().empty());
    EXPECT_TRUE(exists(sessionFile("s")));
}

TEST_F(SessionStoreSessionsTest, RowsJoinUnlessAListedFileHasTheirId)
{
    write(session("listed"));
    write(session("aged", State::done, start - 700));
    AgentSession a = session("listed", State::done);
    a.agent = "codex";
    AgentSession b = session("aged", State::running);
    b.agent = "codex";
    AgentSession c = session("0-row", State::waiting);
    rows = { a, b, c };
    store().reloadSessions();
    EXPECT_EQ(sessionIds(), (std::vector<std::string> { "0-row", "aged", "listed" }));
    EXPECT_EQ(store().sessions()[1].agent, "codex");
    EXPECT_EQ(store().sessions()[2].agent, "claude");
    EXPECT_EQ(rowTimes, std::vector<double> { start });
}

TEST_F(SessionStoreSessionsTest, RowOfASwitchedOffSessionFileIsListed)
{
    switchOff(AgentID::claude);
    write(session("s"));
    AgentSession row = session("s");
    row.agent = "codex";
    rows = { row };
    store().reloadSessions();
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions()[0].agent, "codex");
}

TEST_F(SessionStoreSessionsTest, SortedByCodePoints)
{
    // UTF-16 order would put the supplementary "𝒜" before "ｚ"; a locale would put "é" beside "e".
    for (const char* id : { "𝒜", "ｚ", "中", "ж", "é", "z", "e", "A" })
        write(session(id));
    store().reloadSessions();
    EXPECT_EQ(sessionIds(), (std::vector<std::string> { "A", "e", "z", "é", "ж", "中", "ｚ", "𝒜" }));
}

TEST_F(SessionStoreSessionsTest, ReportsChangesOnly)
{
    write(session("s"));
    EXPECT_TRUE(store().reloadSessions());
    EXPECT_FALSE(store().reloadSessions());
    write(session("s", State::waiting));
    EXPECT_TRUE(store().reloadSessions());
    rows = { session("r") };
    EXPECT_TRUE(store().reloadSessions());
    EXPECT_FALSE(store().reloadSessions());
    now += 1;
    EXPECT_FALSE(store().reloadSessions());
}

TEST_F(SessionStoreSessionsTest, MissingFolderGivesAnEmptyList)
{
    EXPECT_FALSE(store().reloadSessions());
    EXPECT_TRUE(store().sessions().empty());
    EXPECT_FALSE(exists(SessionPaths::sessions()));
}

TEST_F(SessionStoreSessionsTest, PromoShowsDemoFilesOnlyWithoutAgingSwitchesOrRows)
{
    promo = true;
    switchOff(AgentID::claude);
    write(session("demo-1", State::done, start - 86400, "claude"));
    write(session("real", State::running));
    AgentSession gone = session("demo-gone");
    gone.pid = deadPid();
    write(gone);
    rows = { session("row") };
    store().reloadSessions();
    EXPECT_EQ(sessionIds(), std::vector<std::string> { "demo-1" });
    EXPECT_TRUE(exists(sessionFile("real")));
    EXPECT_FALSE(exists(sessionFile("demo-gone")));
    EXPECT_TRUE(rowTimes.empty());
}

// What other programs may leave in the folder: never listed, never deleted.
TEST_F(SessionStoreSessionsTest, StrangeEntriesAreSkippedAndLeftAlone)
{
    std::string folder = SessionPaths::sessions();
    makeFolders(folder);
    ASSERT_EQ(::mkdir((folder + "/x.json").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("loop-b.json", (folder + "/loop-a.json").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.json", (folder + "/loop-b.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.json").c_str(), 0600), 0); // would block a plain open
    AgentSession temp = session("temp");
    writeBytes(folder + "/.temp.json.Ab12Cd", temp.encode());
    writeBytes(folder + "/temp.json.tmp", temp.encode());
    AgentSession gone = session("gone");
    gone.pid = deadPid();
    writeBytes(folder + "/.gone.json.Xy34Zw", gone.encode());
    writeBytes(folder + "/.json", session("dot").encode());
    write(session("locked"));
    ::chmod(sessionFile("locked").c_str(), 0);
    bool readable = ::access(sessionFile("locked").c_str(), R_OK) == 0; // root reads it anyway

    store().reloadSessions();
    EXPECT_EQ(sessionIds(), readable ? std::vector<std::string> { "locked" } : std::vector<std::string> {});
    for (const char* name : { "x.json", "fifo.json", "loop-a.json", "loop-b.json", ".temp.json.Ab12Cd", "temp.json.tmp",
             ".gone.json.Xy34Zw", ".json", "locked.json" })
        EXPECT_TRUE(exists(folder + "/" + name)) << name;
}

TEST_F(SessionStoreSessionsTest, LateWriteOfAGoneSessionIsDeletedAgain)
{
    AgentSession s = session("s");
    s.pid = deadPid();
    write(s);
    store().reloadSessions();
    EXPECT_FALSE(exists(sessionFile("s")));
    write(s);
    store().reloadSessions();
    EXPECT_FALSE(exists(sessionFile("s")));
}

}

namespace {

double realTime()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Rewrites a file in place, keeping its inode and restoring its modification time.
void rewriteInPlace(const std::string& path, const std::string& bytes)
{
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}

// A settled session file is read once and its record kept while the file stays as it was; whatever
// changes the file is read again, and what is decided anew every round (a process gone, an agent
// switched off) still is for a kept record.
TEST_F(SessionStoreSessionsTest, SettledFilesAreReadAgainOnlyWhenTheyChange)
{
    // Every file counts as settled: its change time lies long before this clock.
    environment.fileClock = [] { return realTime() + SessionStore::settleTime + 60; };
    std::set<std::int32_t> gone;
    environment.processGone = [&gone](std::int32_t pid) { return gone.contains(pid); };
    write(session("s"));
    write(session("t"));
    store().reloadSessions();
    ASSERT_EQ(store().sessionReads(), 2u);

    struct Step {
        const char* what;
        std::function<void()> act;
        unsigned reads; // files read in the round after the step
        std::vector<std::string> ids;
        SessionState sState;
    };
    const Step steps[] = {
        { "nothing changed", [] {}, 0, { "s", "t" }, State::running },
        { "replaced by a file of the same size and modification time",
            [&] {
                const double was = modified(sessionFile("s"));
                write(session("s", State::waiting)); // "waiting" is as long as "running"
                setModified(sessionFile("s"), was);
            },
            1, { "s", "t" }, State::waiting },
        { "kept again", [] {}, 0, { "s", "t" }, State::waiting },
        { "grown", [&] { write(session("s", State::done)); }, 1, { "s", "t" }, State::done },
        { "its agent switched off", [&] { switchOff(AgentID::claude); }, 0, {}, State::done },
        { "its agent on again", [&] { AgentSwitch::set(AgentID::claude, true, defaults, center); }, 0, { "s", "t" },
            State::done },
        { "the process of t ended", [&] { gone.insert(static_cast<std::int32_t>(::getpid())); }, 0, {}, State::done },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const unsigned before = store().sessionReads();
        step.act();
        store().reloadSessions();
        EXPECT_EQ(store().sessionReads() - before, step.reads);
        EXPECT_EQ(sessionIds(), step.ids);
        if (!store().sessions().empty())
            EXPECT_EQ(store().sessions().front().state, step.sState);
    }
    EXPECT_FALSE(exists(sessionFile("s"))) << "the file of a gone process is deleted, kept or not";
    EXPECT_FALSE(exists(sessionFile("t")));
}

// A file written moments ago may be written again within the file system's time stamp (kernels
// without fine-grained change times stamp by the tick), leaving size, inode and times alike: it is read
// every round until it has settled, and kept only from then on.
TEST_F(SessionStoreSessionsTest, FreshFileIsReadEveryRoundUntilItSettles)
{
    double fileNow = realTime();
    environment.fileClock = [&fileNow] { return fileNow; };
    write(session("s"));
    store().reloadSessions();
    ASSERT_EQ(store().sessions().front().state, State::running);
    rewriteInPlace(sessionFile("s"), session("s", State::waiting).encode());
    store().reloadSessions();
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions().front().state, State::waiting);

    const struct {
        double advance;
        unsigned reads;
    } rounds[] = { { 0, 1 }, { SessionStore::settleTime - 0.5, 1 }, { 1, 1 }, { 0, 0 }, { 60, 0 } };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.advance);
        fileNow += round.advance;
        const unsigned before = store().sessionReads();
        store().reloadSessions();
        EXPECT_EQ(store().sessionReads() - before, round.reads);
    }
    EXPECT_EQ(store().sessions().front().state, State::waiting);
}

// Claude Code's transcript outlives the hook's record: once "SessionEnd" removes the record, the log
// watcher's row for the same id takes its place, from a look made while the turn was still open or from
// a log that still reads as open. The session ended; it must not read as working again.
TEST_F(SessionStoreSessionsTest, EndedSessionIsNotBroughtBackAsWorking)
{
    struct Case {
        const char* name;
        State rowState;
        double logChanged; // the row's log, seconds after the record went
        double after; // seconds after the record went
        std::optional<State> shown;
    };
    const Case cases[] = {
        { "open log read before the end", State::running, -3, 0, State::done },
        { "open log read after the end, unchanged since", State::running, -3, 5, State::done },
        { "finished log", State::done, -1, 5, State::done },
        { "unchanged open log, long after", State::running, -3, SessionStore::endedHold + 1, std::nullopt },
        { "log written after the end", State::running, 2, 5, State::running },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = start;
        rows.clear();
        ::unlink(sessionFile("s").c_str());
        SessionStore fresh(environment);
        write(session("s", State::done, start - 1));
        fresh.reloadSessions();
        ::unlink(sessionFile("s").c_str());
        now = start + 1;
        fresh.reloadSessions();
        EXPECT_TRUE(fresh.sessions().empty());

        now = start + 1 + c.after;
        rows = { session("s", c.rowState, start + 1 + c.logChanged) };
        fresh.reloadSessions();
        if (!c.shown) {
            EXPECT_TRUE(fresh.sessions().empty());
            continue;
        }
        ASSERT_EQ(fresh.sessions().size(), 1u);
        EXPECT_EQ(fresh.sessions()[0].state, *c.shown);
    }
}

// The same holds when the store itself removes the record of an agent that died without an end.
TEST_F(SessionStoreSessionsTest, SessionOfADeadProcessIsNotBroughtBackAsWorking)
{
    AgentSession dead = session("s", State::running, start - 1);
    dead.pid = deadPid();
    write(dead);
    rows = { session("s", State::running, start - 2) };
    store().reloadSessions();
    EXPECT_FALSE(exists(sessionFile("s")));
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions()[0].state, State::done);
}

// Esc in Claude Code's terminal ends the turn with an entry in the transcript and no hook event.
TEST_F(SessionStoreSessionsTest, InterruptInTheTranscriptEndsAWorkingTurn)
{
    struct Case {
        const char* name;
        State state;
        double interruptAt; // against the record's last update
        bool ended;
    };
    const Case cases[] = {
        { "running, interrupted later", State::running, 3, true },
        { "asking in the terminal, interrupted later", State::waiting, 3, true },
        { "interrupt before the record's last update", State::running, -3, false },
        { "already finished", State::done, 3, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentSession s = session("s", c.state, start - 10);
        s.toolName = "Edit";
        s.toolTarget = "a.cpp";
        write(s);
        interrupted = { { "s", start - 10 + c.interruptAt } };
        SessionStore fresh(environment);
        fresh.reloadSessions();
        ASSERT_EQ(fresh.sessions().size(), 1u);
        auto stored = readJSON<AgentSession>(sessionFile("s"));
        ASSERT_TRUE(stored);
        for (const AgentSession& seen : { fresh.sessions()[0], *stored }) {
            if (!c.ended) {
                EXPECT_EQ(seen.state, c.state);
                continue;
            }
            EXPECT_EQ(seen.state, State::idle);
            EXPECT_EQ(seen.detail, AgentSession::interruptedMarker);
            EXPECT_EQ(seen.turnEnded, std::optional<double>(start - 10 + c.interruptAt));
            EXPECT_FALSE(seen.toolName);
            EXPECT_FALSE(seen.toolTarget);
        }
    }
}
