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
