/*
 * Exercises approval requests and decisions through files on disk. A test writes request files and
 * calls reloadApprovals, which fills the list and clears away expired requests and stray old
 * decisions. Then decide writes the decision file, takes the request off the list and remembers
 * its id in answered, until a reload finds the request file gone. Entries that are not proper
 * request or decision files are skipped and stay where they are.
 */
#include "StoreFixture.h"
#include "foundation/L10nScope.h"

namespace {

class SessionStoreApprovalsTest : public StoreFixture { };

struct PendingCase {
    const char* name;
    double age;
    bool deadProcess;
    bool kept;
};

void PrintTo(const PendingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStorePendingTest : public StoreFixture, public testing::WithParamInterface<PendingCase> { };

TEST_P(SessionStorePendingTest, OldOrOrphanedRequestsAreDeleted)
{
    ApprovalRequest r = request("r", start - GetParam().age);
    if (GetParam().deadProcess)
        r.pid = deadPid();
    write(r);
    store().reloadApprovals();
    EXPECT_EQ(store().approvals().size(), GetParam().kept ? 1u : 0u);
    // The list and the folder have to agree: a request that is turned away is also deleted from
    // disk.
    EXPECT_EQ(exists(pendingFile("r")), GetParam().kept);
}

// The limit of 615 seconds is inclusive, so 616 is the first whole second that expires. A process
// that is gone ends its request at once, even at age 0.
INSTANTIATE_TEST_SUITE_P(Requests, SessionStorePendingTest,
    testing::Values(PendingCase { "Fresh", 0, false, true }, PendingCase { "SixHundredSeconds", 600, false, true },
        PendingCase { "AtTheLimit", 615, false, true }, PendingCase { "SixHundredSixteen", 616, false, false },
        PendingCase { "FreshOfAGoneProcess", 0, true, false }));

TEST_F(SessionStoreApprovalsTest, OldestFirstAndTiesKeepNameOrder)
{
    write(request("b", start - 10));
    write(request("a", start - 10));
    write(request("c", start - 50));
    write(request("0", start - 5));
    EXPECT_TRUE(store().reloadApprovals());
    // Ages decide first: c is 50 seconds old, a and b are 10, and "0" is 5 and comes last although
    // its name sorts first. The tie between a and b goes by name, not by the order of writing.
    EXPECT_EQ(approvalIds(), (std::vector<std::string> { "c", "a", "b", "0" }));
    // The return value tells whether the list changed, and nothing has changed since the last
    // call.
    EXPECT_FALSE(store().reloadApprovals());
}

TEST_F(SessionStoreApprovalsTest, DecidedRequestStaysAwayUntilTheHookRemovesIt)
{
    write(request("r1", start - 20));
    write(request("r2", start - 10));
    store().reloadApprovals();
    // A copy, because decide removes this very entry from the list it comes from.
    ApprovalRequest first = store().approvals()[0];
    EXPECT_TRUE(store().decide(first, true));
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "r2" });
    EXPECT_EQ(store().answered(), std::set<std::string> { "r1" });

    // The request file is still on disk, and only the answered id keeps it from being listed
    // again. The visible list stays the same, hence false.
    EXPECT_FALSE(store().reloadApprovals());
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "r2" });
    EXPECT_EQ(store().answered(), std::set<std::string> { "r1" });

    ::unlink(pendingFile("r1").c_str());
    ::unlink(decisionFile("r1").c_str());
    // With the request file gone there is nothing left to hold back, so the id leaves answered.
    store().reloadApprovals();
    EXPECT_TRUE(store().answered().empty());
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "r2" });
}

TEST_F(SessionStoreApprovalsTest, AnsweredIdMatchesItsOwnFileNameOnly)
{
    // "r:1" is stored as "r_1.json": its own file still exists. "ab" has no file, only "abc.json".
    write(request("r:1", start));
    write(request("ab", start));
    write(request("abc", start));
    store().reloadApprovals();
    store().decide(request("r:1", start), true);
    store().decide(request("ab", start), false);
    ::unlink(pendingFile("ab").c_str());
    store().reloadApprovals();
    // Comparing the raw id with file names would lose "r:1"; comparing by prefix would keep "ab"
    // because of "abc.json".
    EXPECT_EQ(store().answered(), std::set<std::string> { "r:1" });
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "abc" });
}

TEST_F(SessionStoreApprovalsTest, UnwrittenDecisionLeavesTheRequestOpen)
{
    write(request("r", start));
    store().reloadApprovals();
    // A folder where the decision file belongs: the rename cannot replace it.
    ASSERT_TRUE(makeFolders(decisionFile("r")));
    // A decision that cannot be written changes neither the list nor answered, so the request can
    // still be decided.
    EXPECT_FALSE(store().decide(store().approvals()[0], true));
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "r" });
    EXPECT_TRUE(store().answered().empty());
    EXPECT_FALSE(store().reloadApprovals());
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "r" });
}

struct DecisionCase {
    const char* name;
    bool allow;
    std::string bytes;
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreDecisionTest : public StoreFixture, public testing::WithParamInterface<DecisionCase> { };

TEST_P(SessionStoreDecisionTest, WritesTheHooksBytes)
{
    // Pins the language, because the reason in a denial is English text that is compared byte by
    // byte.
    L10nScope language(AppLanguage::en, QStringLiteral("US"));
    write(request("r", start));
    store().reloadApprovals();
    EXPECT_TRUE(store().decide(store().approvals()[0], GetParam().allow));
    EXPECT_EQ(bytes(decisionFile("r")), GetParam().bytes);
    // Deciding leaves the request file in place; taking it away is the hook's part.
    EXPECT_TRUE(exists(pendingFile("r")));
    struct stat st { };
    ::stat(decisionFile("r").c_str(), &st);
    // Nobody but the owner may read or change a decision.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Decisions, SessionStoreDecisionTest,
    testing::Values(DecisionCase { "Allow", true, R"({"allow":true})" },
        DecisionCase { "Deny", false, R"({"allow":false,"reason":"Rejected in the tarnlight notch"})" }));

TEST_F(SessionStoreApprovalsTest, DecisionOfAStrangeIdStaysInItsFolder)
{
    // The request was never written or loaded; decide works from the object it is given.
    EXPECT_TRUE(store().decide(request("../../escape", start), true));
    EXPECT_FALSE(exists(dir.file("escape.json")));
    EXPECT_FALSE(exists(dir.file("data/escape.json")));
    EXPECT_EQ(bytes(decisionFile("../../escape")), R"({"allow":true})");
    // Each dot and slash of the id turns into an underscore, six in all, so the name cannot climb
    // out of the folder.
    EXPECT_EQ(decisionFile("../../escape"), SessionPaths::decisions() + "/______escape.json");
}

struct LeftoverCase {
    const char* name;
    bool pendingExists;
    double age;
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionStoreLeftoverTest : public StoreFixture, public testing::WithParamInterface<LeftoverCase> { };

TEST_P(SessionStoreLeftoverTest, DecisionsWithoutRequestGoAfterThirtySeconds)
{
    // 100 seconds is well within the limit for requests, so the reload keeps this one and the
    // decision keeps its partner.
    if (GetParam().pendingExists)
        write(request("r", start - 100));
    writeBytes(decisionFile("r"), R"({"allow":true})");
    // The age of a decision is taken from the file's modification time, as its content carries
    // none.
    setModified(decisionFile("r"), start - GetParam().age);
    store().reloadApprovals();
    EXPECT_EQ(exists(decisionFile("r")), !GetParam().removed);
}

// The 31 and 29 second cases stand on either side of the limit. With a request still pending, age
// does not count, not even at 300 seconds.
INSTANTIATE_TEST_SUITE_P(Leftovers, SessionStoreLeftoverTest,
    testing::Values(LeftoverCase { "OrphanOf31Seconds", false, 31, true },
        LeftoverCase { "OrphanOf29Seconds", false, 29, false },
        LeftoverCase { "RequestStillPending", true, 300, false }));

TEST_F(SessionStoreApprovalsTest, LeftoverSweepTouchesOnlyDecisionFiles)
{
    std::string folder = SessionPaths::decisions();
    makeFolders(folder);
    writeBytes(folder + "/notes.txt", "x");
    // Both entries are made older than the thirty seconds, so what saves them is their kind: one
    // lacks the .json ending, the other is a folder.
    setModified(folder + "/notes.txt", start - 100);
    ASSERT_EQ(::mkdir((folder + "/old.json").c_str(), 0700), 0);
    setModified(folder + "/old.json", start - 100);
    store().reloadApprovals();
    EXPECT_TRUE(exists(folder + "/notes.txt"));
    EXPECT_TRUE(exists(folder + "/old.json"));
}

TEST_F(SessionStoreApprovalsTest, PromoKeepsDemoRequestsOnly)
{
    promo = true;
    write(request("demo-1", start));
    write(request("real", start));
    store().reloadApprovals();
    EXPECT_EQ(approvalIds(), std::vector<std::string> { "demo-1" });
    // In promo mode the real request is hidden, not deleted, so it can still be answered later.
    EXPECT_TRUE(exists(pendingFile("real")));
}

TEST_F(SessionStoreApprovalsTest, StrangeEntriesAreSkippedAndLeftAlone)
{
    std::string folder = SessionPaths::pending();
    makeFolders(folder);
    ASSERT_EQ(::mkdir((folder + "/x.json").c_str(), 0700), 0);
    // Two links that point at each other: opening or following either one fails.
    ASSERT_EQ(::symlink("loop-b.json", (folder + "/loop-a.json").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.json", (folder + "/loop-b.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.json").c_str(), 0600), 0); // would block a plain open
    // The content is a complete, valid request, so its name alone has to keep it out of the list.
    writeBytes(folder + "/.r.json.Ab12Cd", request("temp", start).encode());
    // The closing brace is missing on purpose. Such a file is skipped without being deleted.
    writeBytes(folder + "/broken.json", R"({"id":"broken")");
    store().reloadApprovals();
    EXPECT_TRUE(store().approvals().empty());
    for (const char* name : { "x.json", "fifo.json", "loop-a.json", "loop-b.json", ".r.json.Ab12Cd", "broken.json" })
        EXPECT_TRUE(exists(folder + "/" + name)) << name;
}

}
