/*
 * Checks how WorkBuddy logs become rows, on two levels. workbuddyTurnOf() gets plain log text and
 * derives the turn from the last line that decides one. workbuddy() finds the logs under the
 * home's .codebuddy and .workbuddy folders, adds the folder named in the metadata file beside each
 * log and returns the rows. Several scan tests call it repeatedly on one watch, so cached readings
 * and remembered states carry over from one call to the next.
 */
#include "WorkWatchFixture.h"

using namespace workwatchtest;
using Turn = WorkWatch::Turn;

namespace {

const std::string call = R"({"type":"function_call","name":"shell"})";
const std::string callResult = R"({"type":"function_call_result","output":"ok"})";
// Differs from the user's message below in its role, and the role decides: the assistant's message
// finishes a turn, the user's opens one.
const std::string assistantMessage = R"({"type":"message","role":"assistant","content":"done"})";
const std::string userMessage = R"({"type":"message","role":"user","content":"go"})";

struct TurnCase {
    const char* name;
    // Oldest first, as in a log; the last deciding line wins.
    std::vector<std::string> lines;
    Turn expected;
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no home or watch, since workbuddyTurnOf() is static and works on the text alone.
class WorkBuddyTurnTest : public testing::TestWithParam<TurnCase> { };

TEST_P(WorkBuddyTurnTest, ReadsTheLastDecidingEntry)
{
    std::string text;
    for (const auto& line : GetParam().lines)
        text += line + "\n";
    EXPECT_EQ(WorkWatch::workbuddyTurnOf(text), GetParam().expected);
}

// Lines that decide nothing are passed over: a call followed by an untyped object, an array,
// broken JSON and plain text is still open. If no line decides, the turn is unknown, not finished.
// A message without a role counts as open even after an answer.
INSTANTIATE_TEST_SUITE_P(Logs, WorkBuddyTurnTest,
    testing::Values(TurnCase { "ToolResultAfterAnswerIsOpen", { assistantMessage, callResult }, Turn::open },
        TurnCase { "FunctionCall", { userMessage, call }, Turn::open },
        TurnCase { "Reasoning", { R"({"type":"reasoning","summary":[]})" }, Turn::open },
        TurnCase { "UserMessageIsOpen", { assistantMessage, userMessage }, Turn::open },
        TurnCase { "AssistantMessageFinishes", { userMessage, call, assistantMessage }, Turn::finished },
        TurnCase { "RoleInsideMessage", { R"({"type":"message","message":{"role":"assistant"}})" }, Turn::finished },
        TurnCase {
            "MessageWithoutRoleIsOpen", { assistantMessage, R"({"type":"message","content":"x"})" }, Turn::open },
        TurnCase { "ClaudeStyleEndTurn",
            { userMessage, R"({"type":"assistant","message":{"stop_reason":"end_turn"}})" }, Turn::finished },
        TurnCase { "OtherSystemEntryPassedOver", { assistantMessage, R"({"type":"system","subtype":"informational"})" },
            Turn::finished },
        TurnCase { "UntypedAndBrokenLinesPassedOver", { call, R"({"note":"x"})", "[1]", "{broken", "plain text" },
            Turn::open },
        TurnCase { "NothingDecides", { R"({"type":"session_meta"})" }, Turn::unknown },
        TurnCase { "Empty", {}, Turn::unknown }));

class WorkBuddyScanTest : public WorkWatchTest { };

TEST_F(WorkBuddyScanTest, FolderComesFromTheMetadataBesideTheLog)
{
    writeLog(".codebuddy/projects/p/abc.jsonl", call + "\n", 2);
    // The metadata file has the log's name with .meta.json in place of .jsonl. Only the last part
    // of its path reaches the row: /home/me/shop becomes "shop".
    home.write(".codebuddy/projects/p/abc.meta.json", R"({"cwd":"/home/me/shop","title":"x"})");
    writeLog(".codebuddy/projects/p/nometa.jsonl", call + "\n", 2);
    writeLog(".codebuddy/projects/q/array.jsonl", call + "\n", 2);
    // Valid JSON of the wrong shape, an array here and a number as cwd below. Both count as no
    // folder, and the session keeps its row.
    home.write(".codebuddy/projects/q/array.meta.json", R"(["cwd"])");
    writeLog(".codebuddy/projects/q/number.jsonl", call + "\n", 2);
    home.write(".codebuddy/projects/q/number.meta.json", R"({"cwd":5})");
    auto rows = watch().workbuddy(now);
    // Keyed by id, so the order of four equally old logs does not matter.
    std::map<std::string, std::string> folders;
    for (const auto& row : rows) {
        folders[row.id] = row.cwd;
        EXPECT_EQ(row.agent, "workbuddy");
        EXPECT_EQ(row.host.bundle, "com.apple.Terminal");
        EXPECT_EQ(row.pid, 1);
    }
    EXPECT_EQ(folders,
        (std::map<std::string, std::string> { { "workbuddy-abc", "shop" }, { "workbuddy-nometa", "" },
            { "workbuddy-array", "" }, { "workbuddy-number", "" } }));
}

TEST_F(WorkBuddyScanTest, WorkBuddySessionsNeedADesktopApplication)
{
    // Sessions under .workbuddy belong to the desktop application and those under .codebuddy to a
    // terminal, so only the second shows before the launch.
    writeLog(".workbuddy/projects/p/desk.jsonl", call + "\n", 2);
    writeLog(".codebuddy/projects/p/term.jsonl", call + "\n", 3);
    EXPECT_EQ(summary(watch().workbuddy(now)), (std::vector<std::string> { "workbuddy-term:running" }));
    apps.launch("com.tencent.codebuddy", 31);
    auto rows = watch().workbuddy(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "workbuddy-desk:running", "workbuddy-term:running" }));
    EXPECT_EQ(rows[0].host.bundle, "com.tencent.codebuddy");
    EXPECT_EQ(rows[0].pid, 31);
    EXPECT_EQ(rows[1].host.bundle, "com.apple.Terminal");
}

TEST_F(WorkBuddyScanTest, MetadataIsReadWithTheLogAndCachedWithIt)
{
    std::string log = writeLog(".codebuddy/projects/p/abc.jsonl", call + "\n", 2);
    home.write(".codebuddy/projects/p/abc.meta.json", R"({"cwd":"/a/first"})");
    EXPECT_EQ(watch().workbuddy(now)[0].cwd, "first");
    // Only the metadata changes here. The log keeps its date, so the cached folder stands.
    home.write(".codebuddy/projects/p/abc.meta.json", R"({"cwd":"/a/second"})");
    EXPECT_EQ(watch().workbuddy(now)[0].cwd, "first");
    // A new date on the log makes it parsed again, and the metadata is read along with it.
    setModified(log, now - 1);
    EXPECT_EQ(watch().workbuddy(now)[0].cwd, "second");
}

TEST_F(WorkBuddyScanTest, DepthAndSkippedFolders)
{
    // Two folders below projects is the deepest level read. The three logs after it are left out:
    // one lies a level deeper, one in a subagents folder and one in a folder starting with a dot.
    writeLog(".codebuddy/projects/a/b/deep.jsonl", call + "\n", 2);
    writeLog(".codebuddy/projects/a/b/c/tooDeep.jsonl", call + "\n", 2);
    writeLog(".codebuddy/projects/a/subagents/sub.jsonl", call + "\n", 2);
    writeLog(".codebuddy/projects/.hidden/h.jsonl", call + "\n", 2);
    EXPECT_EQ(summary(watch().workbuddy(now)), (std::vector<std::string> { "workbuddy-deep:running" }));
}

TEST_F(WorkBuddyScanTest, UnreadableLogRunsOnlyWhileItChanges)
{
    // These bytes are not valid UTF-8, so no turn can be read and the log's age alone decides: 19
    // s runs, 21 s is done and 33 s is past the hold.
    writeLog(".codebuddy/projects/p/bad.jsonl", "\xFF\xFE\n", 19);
    EXPECT_EQ(summary(watch().workbuddy(now)), (std::vector<std::string> { "workbuddy-bad:running" }));
    EXPECT_EQ(summary(watch().workbuddy(now + 2)), (std::vector<std::string> { "workbuddy-bad:done" }));
    EXPECT_TRUE(watch().workbuddy(now + 14).empty());
}

}
