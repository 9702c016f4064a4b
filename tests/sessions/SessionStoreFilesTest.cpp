/*
 * Covers the heartbeat, notices, configuration and acknowledging of sessions, checked through
 * files on disk. Tests plant files with chosen content and modification times, move the clock
 * through now, call the store and inspect both the result and what remains in the folders. Taking
 * notices consumes them: fresh ones are returned once, and stale or surplus ones are deleted
 * unseen. Acknowledging rewrites a session file and then reloads the list. Odd entries, such as
 * links, FIFOs or huge sparse files, must neither block a call nor end it.
 */
#include "StoreFixture.h"

namespace {

using State = SessionState;

class SessionStoreFilesTest : public StoreFixture {
protected:
    static ExternalNotice notice(const std::string& id, double created)
    {
        ExternalNotice n;
        n.id = id;
        n.title = "title " + id;
        n.status = ExternalNotice::Status::done;
        n.app = "ci";
        n.created = created;
        n.source = "cli";
        return n;
    }
    // Two times matter for a notice: created inside the JSON decides whether a readable one is
    // fresh, while the file's modification time decides how long an undecodable one may stay. The
    // latter is set to the test's clock so that it agrees with now.
    void writeNotice(const std::string& name, const ExternalNotice& n)
    {
        writeBytes(noticeFile(name), n.encode());
        setModified(noticeFile(name), now);
    }
    static std::vector<std::string> ids(const std::vector<ExternalNotice>& notices)
    {
        std::vector<std::string> out;
        for (const auto& n : notices)
            out.push_back(n.id);
        return out;
    }
};

TEST_F(SessionStoreFilesTest, HeartbeatCreatesTheFileAndTheFolders)
{
    store().heartbeat();
    EXPECT_EQ(bytes(SessionPaths::alive()), "Brightmoor\n");
    EXPECT_EQ(modified(SessionPaths::alive()), start);
    // Four seconds after a heartbeat the notch still counts as alive, five seconds after it no
    // longer does.
    EXPECT_TRUE(SessionPaths::notchAlive(start + 4));
    EXPECT_FALSE(SessionPaths::notchAlive(start + 5));
    struct stat st { };
    ::stat(SessionPaths::root().c_str(), &st);
    // The root folder is created for its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SessionStoreFilesTest, HeartbeatTouchesWithoutRewriting)
{
    writeBytes(SessionPaths::alive(), "someone else's words");
    now = start + 12.5;
    // A file that is already there gets a new modification time and keeps its content. The half
    // second has to survive as well.
    store().heartbeat();
    EXPECT_EQ(bytes(SessionPaths::alive()), "someone else's words");
    EXPECT_EQ(modified(SessionPaths::alive()), start + 12.5);
}

// What may stand at "alive" in place of the file. A link that leads nowhere took no time and could not
// be created over, so every approval silently went to the terminal for the whole run.
struct PlantedHeartbeat {
    const char* name;
    // Puts the obstacle at the path. It runs twice in a test, so it has to cope with what its
    // first run left behind.
    std::function<void(const std::string& path)> plant;
};

void PrintTo(const PlantedHeartbeat& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreHeartbeatTest : public SessionStoreFilesTest,
                                  public testing::WithParamInterface<PlantedHeartbeat> { };

TEST_P(SessionStoreHeartbeatTest, ReplacedByARegularFileAndToldOnce)
{
    // The links need their parent folder before the store has had a chance to create it.
    makeFolders(SessionPaths::root());
    const std::string path = SessionPaths::alive();
    // A fatal assertion inside the lambda leaves the lambda, not the test, so the checks below run
    // even if planting failed.
    GetParam().plant(path);

    store().heartbeat();
    struct stat st { };
    // Looks at the entry itself; stat would follow a link and could not tell it from a regular
    // file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(bytes(path), "Brightmoor\n");
    EXPECT_TRUE(SessionPaths::notchAlive(start + 1));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("replaced with a regular file"), std::string::npos) << logs[0];

    // Planted again: mended again, not told again.
    ::unlink(path.c_str());
    GetParam().plant(path);
    // By now the first heartbeat is long stale, so being alive at start + 31 can only come from
    // the second one.
    now = start + 30;
    store().heartbeat();
    EXPECT_TRUE(SessionPaths::notchAlive(start + 31));
    EXPECT_EQ(logs.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Planted, SessionStoreHeartbeatTest,
    testing::Values(PlantedHeartbeat { "DanglingLink",
                        [](const std::string& path) { ASSERT_EQ(::symlink("nowhere/alive", path.c_str()), 0); } },
        PlantedHeartbeat { "LinkToItself", [](const std::string& path) { ASSERT_EQ(::symlink("alive", path.c_str()), 0); } },
        PlantedHeartbeat { "LoopOfTwo",
            [](const std::string& path) {
                // The two links point at each other. The test removes "alive" between its runs but
                // not "alive-b", and symlink fails on an existing name, so the partner is unlinked
                // before it is made again.
                ASSERT_EQ(::symlink("alive-b", path.c_str()), 0);
                ::unlink((path + "-b").c_str());
                ASSERT_EQ(::symlink("alive", (path + "-b").c_str()), 0);
            } }),
    testing::PrintToStringParamName());

TEST_F(SessionStoreFilesTest, HeartbeatThroughALiveLinkTouchesItsFile)
{
    makeFolders(SessionPaths::root());
    writeBytes(SessionPaths::root() + "/elsewhere", "kept");
    ASSERT_EQ(::symlink("elsewhere", SessionPaths::alive().c_str()), 0);
    store().heartbeat();
    struct stat st { };
    ASSERT_EQ(::lstat(SessionPaths::alive().c_str(), &st), 0);
    // A link that leads to a real file is no obstacle: it stays a link, its target gets the new
    // time, and nothing is logged.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(modified(SessionPaths::root() + "/elsewhere"), start);
    EXPECT_TRUE(logs.empty());
}

TEST_F(SessionStoreFilesTest, NoticesOfTenAndFortySecondsAgo)
{
    writeNotice("a.json", notice("recent", start - 10));
    writeNotice("b.json", notice("stale", start - 40));
    EXPECT_EQ(ids(store().takeNotices()), std::vector<std::string> { "recent" });
    // Both files go, the one that was returned and the one that was too old to show.
    EXPECT_FALSE(exists(noticeFile("a.json")));
    EXPECT_FALSE(exists(noticeFile("b.json")));
}

TEST_F(SessionStoreFilesTest, NoticesFromTheNearFutureCount)
{
    // A creation time ahead of the clock is tolerated within limits: 10 seconds pass, 40 do not.
    writeNotice("a.json", notice("ahead", start + 10));
    writeNotice("b.json", notice("far", start + 40));
    EXPECT_EQ(ids(store().takeNotices()), std::vector<std::string> { "ahead" });
}

TEST_F(SessionStoreFilesTest, NewestThreeOfFiveOldestFirst)
{
    // Names in another order than the times, so the order comes from the times.
    writeNotice("e.json", notice("n1", start - 5));
    writeNotice("d.json", notice("n2", start - 4));
    writeNotice("a.json", notice("n3", start - 3));
    writeNotice("c.json", notice("n4", start - 2));
    writeNotice("b.json", notice("n5", start - 1));
    // All five are fresh, but a call returns at most three. The two oldest, n1 and n2, are dropped
    // for good: their files are deleted below and the next call returns nothing.
    EXPECT_EQ(ids(store().takeNotices()), (std::vector<std::string> { "n3", "n4", "n5" }));
    for (const char* name : { "a.json", "b.json", "c.json", "d.json", "e.json" })
        EXPECT_FALSE(exists(noticeFile(name))) << name;
    EXPECT_TRUE(store().takeNotices().empty());
}

TEST_F(SessionStoreFilesTest, CleanedTextsArriveFromFiles)
{
    ExternalNotice n = notice("n", start);
    n.app = "ci\nforged line";
    writeNotice("n.json", n);
    auto taken = store().takeNotices();
    ASSERT_EQ(taken.size(), 1u);
    // The line break comes back as a space, so the app name cannot start a line of its own
    // wherever it is written.
    EXPECT_EQ(taken[0].app, "ci forged line");
}

struct UnreadableCase {
    const char* name;
    std::string bytes;
    double age;
    bool left;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreBrokenNoticeTest : public SessionStoreFilesTest,
                                     public testing::WithParamInterface<UnreadableCase> { };

TEST_P(SessionStoreBrokenNoticeTest, HalfWrittenFilesGetTwoSeconds)
{
    writeBytes(noticeFile("n.json"), GetParam().bytes);
    setModified(noticeFile("n.json"), now - GetParam().age);
    EXPECT_TRUE(store().takeNotices().empty());
    EXPECT_EQ(exists(noticeFile("n.json")), GetParam().left);
}

// A file that cannot be decoded may still be in the middle of being written, so at 0.5 seconds it
// stays, while at 3 or 10 it is deleted. Valid JSON without the needed fields is treated like text
// that is not JSON at all.
INSTANTIATE_TEST_SUITE_P(Broken, SessionStoreBrokenNoticeTest,
    testing::Values(UnreadableCase { "HalfWrittenJustNow", R"({"id":"n","title":)", 0.5, true },
        UnreadableCase { "HalfWrittenThreeSecondsAgo", R"({"id":"n","title":)", 3, false },
        UnreadableCase { "NotJsonOld", "hello", 10, false },
        UnreadableCase { "WrongShapeOld", R"({"id":"n"})", 10, false }));

TEST_F(SessionStoreFilesTest, HalfWrittenNoticeIsReadOnceComplete)
{
    ExternalNotice n = notice("late", start + 1);
    std::string full = n.encode();
    // Half of the encoded text cannot be parsed, yet the file is young enough to be left for the
    // next call.
    writeBytes(noticeFile("n.json"), full.substr(0, full.size() / 2));
    setModified(noticeFile("n.json"), now);
    EXPECT_TRUE(store().takeNotices().empty());
    now += 1;
    writeBytes(noticeFile("n.json"), full);
    // The failed first attempt must not mark the file as seen, or the finished notice would be
    // lost.
    EXPECT_EQ(ids(store().takeNotices()), std::vector<std::string> { "late" });
}

TEST_F(SessionStoreFilesTest, PromoDeletesNoticesUnseen)
{
    promo = true;
    writeNotice("a.json", notice("a", start));
    EXPECT_TRUE(store().takeNotices().empty());
    // Deleted even though it was not returned, unlike approval requests, which stay on disk in
    // promo mode. Otherwise it could still appear after promo mode ends.
    EXPECT_FALSE(exists(noticeFile("a.json")));
}

TEST_F(SessionStoreFilesTest, StrangeNoticeEntriesAreLeftAlone)
{
    std::string folder = SessionStore::noticesFolder();
    makeFolders(folder);
    ASSERT_EQ(::mkdir((folder + "/x.json").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("loop-b.json", (folder + "/loop-a.json").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.json", (folder + "/loop-b.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.json").c_str(), 0600), 0); // would block a plain open
    // This file and the next hold valid notices, so it is their names that keep them from being
    // taken.
    writeBytes(folder + "/.n.json.Ab12Cd", notice("temp", start).encode());
    writeBytes(folder + "/n.txt", notice("text", start).encode());
    writeNotice("locked.json", notice("locked", start));
    ::chmod(noticeFile("locked.json").c_str(), 0);
    bool readable = ::access(noticeFile("locked.json").c_str(), R_OK) == 0; // root reads it anyway

    auto taken = store().takeNotices();
    // A file without read permission is neither returned nor deleted. Where the permission does
    // not bind, it is taken like any other.
    EXPECT_EQ(ids(taken), readable ? std::vector<std::string> { "locked" } : std::vector<std::string> {});
    EXPECT_EQ(exists(noticeFile("locked.json")), !readable);
    for (const char* name : { "x.json", "fifo.json", "loop-a.json", "loop-b.json", ".n.json.Ab12Cd", "n.txt" })
        EXPECT_TRUE(exists(folder + "/" + name)) << name;
}

TEST_F(SessionStoreFilesTest, DefaultConfigWithoutAFileWritesNothing)
{
    EXPECT_EQ(store().config(), ApprovalConfig {});
    store().heartbeat();
    store().reloadSessions();
    store().reloadApprovals();
    store().takeNotices();
    // None of the calls above may save the default configuration; a file appears once setConfig
    // writes one.
    EXPECT_FALSE(exists(SessionPaths::config()));
}

TEST_F(SessionStoreFilesTest, ConfigIsReadAtCreationAndWrittenBySetConfig)
{
    ApprovalConfig stored { ApprovalMode::always, ApprovalMode::follow };
    // Has to come before the first use of the store, which reads the configuration when it is
    // created.
    writeJSON(stored, SessionPaths::config());
    EXPECT_EQ(store().config(), stored);

    ApprovalConfig changed { ApprovalMode::follow, ApprovalMode::always };
    store().setConfig(changed);
    EXPECT_EQ(store().config(), changed);
    // The line above checks the copy in memory, this one what reached the disk.
    EXPECT_EQ(readJSON<ApprovalConfig>(SessionPaths::config()), changed);
}

TEST_F(SessionStoreFilesTest, UnreadableConfigFallsBackToFollow)
{
    writeBytes(SessionPaths::config(), "[1,2");
    EXPECT_EQ(store().config(), ApprovalConfig {});
    // Falling back to the default does not overwrite the broken file.
    EXPECT_EQ(bytes(SessionPaths::config()), "[1,2");
}

struct AcknowledgeCase {
    const char* name;
    State state;
    bool becomesIdle;
};

void PrintTo(const AcknowledgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreAcknowledgeTest : public SessionStoreFilesTest,
                                    public testing::WithParamInterface<AcknowledgeCase> { };

TEST_P(SessionStoreAcknowledgeTest, FinishedAndFailedGoBackToIdle)
{
    AgentSession s = session("s", GetParam().state, start - 100);
    s.detail = "ran the tests";
    write(s);
    std::string before = bytes(sessionFile("s"));
    // No reload came before, so acknowledge has to work from the session's file and not from the
    // loaded list.
    store().acknowledge("s");
    if (!GetParam().becomesIdle) {
        // Compares bytes, so even rewriting the same values in another form would be noticed.
        EXPECT_EQ(bytes(sessionFile("s")), before);
        EXPECT_TRUE(store().sessions().empty()); // no reload either
        return;
    }
    // Everything except the state must survive the rewrite, including the detail and the time of
    // the last update.
    AgentSession expected = s;
    expected.state = State::idle;
    EXPECT_EQ(readJSON<AgentSession>(sessionFile("s")), expected);
    // The acknowledged session is listed without a separate reload, as acknowledge does that
    // itself.
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions()[0], expected);
}

INSTANTIATE_TEST_SUITE_P(States, SessionStoreAcknowledgeTest,
    testing::Values(AcknowledgeCase { "Done", State::done, true }, AcknowledgeCase { "Error", State::error, true },
        AcknowledgeCase { "Running", State::running, false }, AcknowledgeCase { "Waiting", State::waiting, false },
        AcknowledgeCase { "Idle", State::idle, false }));

TEST_F(SessionStoreFilesTest, AcknowledgedSessionAgesFromItsLastUpdate)
{
    write(session("s", State::done, start - 1000));
    store().acknowledge("s");
    EXPECT_EQ(store().sessions().size(), 1u);
    // The last update now lies 1000 + 801 = 1801 seconds back, and the session drops out. Had
    // acknowledging renewed that time, the age would be 801, less than the 1000 at which it was
    // still listed above.
    now = start + 801;
    store().reloadSessions();
    EXPECT_TRUE(store().sessions().empty());
}

TEST_F(SessionStoreFilesTest, AcknowledgingAnUnknownIdWritesNothing)
{
    store().acknowledge("nobody");
    store().acknowledge("../x");
    // Not even the folder may be created for an id that has no session, and "../x" must not reach
    // a file outside it.
    EXPECT_FALSE(exists(SessionPaths::sessions()));
    EXPECT_FALSE(exists(dir.file("x.json")));
}

// A file that claims a terabyte and holds nothing. Reserving its size ended the application with
// bad_alloc, once a second.
bool makeSparseTerabyte(const std::string& path)
{
    // Everything before the last slash is the folder, so the path has to contain one.
    makeFolders(path.substr(0, path.find_last_of('/')));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // Extending an empty file leaves a hole: it reports 2 to the power of 40 bytes but takes up
    // almost no disk space. The cast comes before the shift because an int is too narrow for 40
    // places. The result is false where the file system refuses such a size.
    bool ok = ::ftruncate(fd, off_t(1) << 40) == 0;
    ::close(fd);
    return ok;
}

TEST_F(SessionStoreFilesTest, HugeNoticeCountsAsUndecodable)
{
    ASSERT_TRUE(makeSparseTerabyte(noticeFile("young.json")) && makeSparseTerabyte(noticeFile("old.json")));
    setModified(noticeFile("young.json"), now - 0.5);
    setModified(noticeFile("old.json"), now - 10);
    writeNotice("ok.json", notice("ok", start));
    // The huge files follow the rule for undecodable ones, so the one of 0.5 seconds stays and the
    // one of 10 seconds goes. Neither keeps the good notice from being taken.
    EXPECT_EQ(ids(store().takeNotices()), std::vector<std::string> { "ok" });
    EXPECT_TRUE(exists(noticeFile("young.json")));
    EXPECT_FALSE(exists(noticeFile("old.json")));
}

TEST_F(SessionStoreFilesTest, HugeSessionFileIsSkippedAndKept)
{
    ASSERT_TRUE(makeSparseTerabyte(sessionFile("huge")));
    write(session("s", State::running, start));
    store().reloadSessions();
    ASSERT_EQ(store().sessions().size(), 1u);
    EXPECT_EQ(store().sessions()[0].id, "s");
    // Unlike an old notice of that size, a huge session file is passed over and never deleted by
    // the reload.
    EXPECT_TRUE(exists(sessionFile("huge")));
}

}
