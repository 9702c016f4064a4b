/*
 * Checks how Codex rollout logs become session rows. payloadType takes the event name out of a
 * line, codexTailOf and codexTurn turn the last known event into the state of the turn, and
 * codexMetaOf reads the folder and the desktop flag from the head of the log. codex(now) joins
 * these: it lists the rollouts, merges those with the same folder name into one row, and remembers
 * between calls which rows it has seen running. Several tests depend on that memory, so the order
 * of their scans matters.
 */
#include "WorkWatchFixture.h"
#include "support/Samples.h"

using namespace workwatchtest;
using Turn = WorkWatch::Turn;

namespace {

// The line has a "type" of its own in front of the payload, so a reader that took the first one
// would get "event_msg" instead of the wanted name.
std::string event(const std::string& type)
{
    return R"({"timestamp":"2026-01-01T00:00:00Z","type":"event_msg","payload":{"type":")" + type + R"("}})";
}

// cwd and extra are pasted in as they are, without JSON escaping. The caller must pass text that
// is already escaped, which EscapedSlashes relies on, and whole members without a comma at either
// end.
std::string meta(const std::string& cwd, const std::string& extra = R"("originator":"codex_exec")")
{
    return R"({"type":"session_meta","payload":{"id":"x","cwd":")" + cwd + R"(",)" + extra + "}}";
}

// ---- payloadType ----

struct TypeCase {
    const char* name;
    std::string line;
    // No value when the line has no readable payload type, which keeps such a line from deciding
    // the turn.
    std::optional<std::string> expected;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PayloadTypeTest : public testing::TestWithParam<TypeCase> { };

TEST_P(PayloadTypeTest, Reads)
{
    EXPECT_EQ(WorkWatch::payloadType(GetParam().line), GetParam().expected);
}

// The search for the type covers a limited stretch of the payload. In TypeEndingAt80Characters the
// part after the payload's brace measures 5 + 51 + 2 + 8 + 13 + 1 = 80 characters up to the
// closing quote. The Chinese case has the same 80 characters but 102 bytes more, so counting bytes
// would lose it. In TypeBeyond80Characters the type begins after 90. Digits, dots, an empty value
// and a missing closing quote are refused outright rather than read in part.
INSTANTIATE_TEST_SUITE_P(Lines, PayloadTypeTest,
    testing::Values(TypeCase { "Compact", R"({"payload":{"type":"task_complete"}})", "task_complete" },
        TypeCase { "SpaceAfterColon", R"({"payload": {"type":"task_started"}})", "task_started" },
        TypeCase { "TypeAfterOtherKeys", R"({"payload":{"turn_id":"7","type":"turn_aborted"}})", "turn_aborted" },
        TypeCase { "TypeBeyond80Characters",
            R"({"payload":{"note":")" + std::string(80, 'x') + R"(","type":"task_complete"}})", std::nullopt },
        TypeCase { "TypeEndingAt80Characters",
            R"({"payload":{"n":")" + std::string(51, 'x') + R"(","type":"task_complete"}})", "task_complete" },
        TypeCase { "ChineseCountsAsCharacters",
            R"({"payload":{"n":")" +
                [] {
                    std::string s;
                    for (int i = 0; i < 51; ++i)
                        s += "中";
                    return s;
                }()
                + R"(","type":"task_complete"}})",
            "task_complete" },
        TypeCase { "DigitInValue", R"({"payload":{"type":"task2"}})", std::nullopt },
        TypeCase { "DotInValue", R"({"payload":{"type":"task.complete"}})", std::nullopt },
        TypeCase { "EmptyValue", R"({"payload":{"type":""}})", std::nullopt },
        TypeCase { "NoPayload", R"({"type":"task_complete"})", std::nullopt },
        TypeCase { "UnclosedValue", R"({"payload":{"type":"task_compl)", std::nullopt }));

// ---- codexTail ----

struct TailCase {
    const char* name;
    std::vector<std::string> lines;
    Turn expected;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodexTailTest : public testing::TestWithParam<TailCase> { };

TEST_P(CodexTailTest, TakesTheLastKnownEvent)
{
    std::string text;
    for (const auto& line : GetParam().lines)
        text += line + "\n";
    // Runs both steps, since the name of the last known event means something only after codexTurn
    // has mapped it to a state.
    EXPECT_EQ(WorkWatch::codexTurn(WorkWatch::codexTailOf(text)), GetParam().expected);
}

// Events such as token_count and agent_message are passed over, so in Complete the task_complete
// before the token_count decides. In LineNotStartingWithBrace the leading space disqualifies the
// last line, and the turn stays open from task_started.
INSTANTIATE_TEST_SUITE_P(Tails, CodexTailTest,
    testing::Values(TailCase { "StartAfterComplete", { event("task_complete"), event("task_started") }, Turn::open },
        TailCase {
            "Complete", { event("task_started"), event("task_complete"), event("token_count") }, Turn::finished },
        TailCase { "Aborted", { event("task_started"), event("turn_aborted"), event("agent_message") }, Turn::failed },
        TailCase { "ThreadAborted", { event("thread_aborted") }, Turn::failed },
        TailCase { "NoEvents", { event("token_count"), meta("/a") }, Turn::unknown },
        TailCase { "LineNotStartingWithBrace", { event("task_started"), " " + event("task_complete") }, Turn::open },
        TailCase { "Empty", {}, Turn::unknown }));

// ---- codexMeta ----

struct MetaCase {
    const char* name;
    // No value stands for a log whose head could not be read.
    std::optional<std::string> head;
    std::string folder;
    bool desktop;
};

void PrintTo(const MetaCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodexMetaTest : public testing::TestWithParam<MetaCase> { };

TEST_P(CodexMetaTest, Reads)
{
    // The view points into the test parameter, which outlives the call.
    auto got = GetParam().head ? WorkWatch::codexMetaOf(std::string_view(*GetParam().head))
                               : WorkWatch::codexMetaOf(std::nullopt);
    EXPECT_EQ(got.folder, GetParam().folder);
    EXPECT_EQ(got.desktop, GetParam().desktop);
}

// "/" and "." name no usable folder and give an empty one. A head that cannot be read counts as a
// desktop session, so the scan shows it just when a Codex application runs, while a readable head
// without a cwd still follows its originator.
INSTANTIATE_TEST_SUITE_P(Heads, CodexMetaTest,
    testing::Values(MetaCase { "ExecOriginator", meta("/work/app"), "app", false },
        MetaCase { "ExecSource", meta("/work/app", R"("source":"exec")"), "app", false },
        MetaCase { "CliSource", meta("/work/app", R"("source":"cli")"), "app", false },
        MetaCase { "RustCliOriginator", meta("/work/app", R"("originator":"codex_cli_rs")"), "app", false },
        MetaCase { "TuiOriginator", meta("/work/app", R"("originator":"codex-tui")"), "app", false },
        MetaCase { "DesktopOriginator", meta("/work/app", R"("originator":"Codex Desktop")"), "app", true },
        // The editor extension runs here; the desktop application it was once taken for does not.
        MetaCase { "EditorExtensionOriginator", meta("/work/app", R"("originator":"codex_vscode")"), "app", false },
        MetaCase { "EditorExtensionSource", meta("/work/app", R"("source":"vscode")"), "app", false },
        MetaCase { "EscapedSlashes", meta(R"(\/work\/my-app)"), "my-app", false },
        MetaCase { "RootFolder", meta("/"), "", false }, MetaCase { "DotFolder", meta("."), "", false },
        MetaCase { "NoCwd", std::string(R"({"payload":{"originator":"codex_exec"}})"), "", false },
        MetaCase { "Unreadable", std::nullopt, "", true }));

// ---- codex(now): listing, merging and rows ----

class CodexScanTest : public WorkWatchTest {
protected:
    // Writes the head line and then the events, and returns the path for setModified. The same day
    // and name give the same file, which is how the tests below let a log move on between two
    // scans.
    std::string rollout(const std::string& day, const std::string& name, const std::string& head,
        const std::vector<std::string>& events, double age)
    {
        std::string text = head + "\n";
        for (const auto& e : events)
            text += e + "\n";
        return writeLog(".codex/sessions/" + day + "/rollout-" + name + ".jsonl", text, age);
    }
};

TEST_F(CodexScanTest, LogsOfOneFolderShareARowAndRunningWins)
{
    // The three folders differ but share their last component, "app", which is what the row is
    // keyed by. The finished log b is the newest, yet it decides neither the state nor the time of
    // the row.
    rollout("2026/01/01", "a", meta("/x/app"), { event("task_started") }, 100);
    rollout("2026/01/02", "b", meta("/y/app"), { event("task_started"), event("task_complete") }, 2);
    rollout("2026/01/03", "c", meta("/z/app"), { event("task_started") }, 50);
    auto rows = watch().codex(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "codex-work-app:running" }));
    EXPECT_EQ(rows[0].updated, now - 50); // the later of the two running logs
    EXPECT_EQ(rows[0].cwd, "app");
    EXPECT_EQ(rows[0].host.bundle, "com.apple.Terminal");
    EXPECT_EQ(rows[0].pid, 1);
}

TEST_F(CodexScanTest, FolderlessLogsGoUnderCodex)
{
    // The folder of "/" is empty, so the id falls back to "codex" while cwd stays empty.
    rollout("d", "a", meta("/"), { event("task_started") }, 1);
    auto rows = watch().codex(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "codex-work-codex:running" }));
    EXPECT_EQ(rows[0].cwd, "");
}

TEST_F(CodexScanTest, OnlyRolloutFilesAndOnlyRecentOnes)
{
    // The five logs have an open turn and a folder name of their own, so the one row left tells
    // which log got through. The others fail on the prefix, the extension, the age and the hidden
    // folder, in that order; six levels of folders are no obstacle.
    writeLog(".codex/sessions/d/other.jsonl", meta("/a/one") + "\n" + event("task_started") + "\n", 1);
    writeLog(".codex/sessions/d/rollout-x.json", meta("/a/two") + "\n" + event("task_started") + "\n", 1);
    rollout("d", "old", meta("/a/three"), { event("task_started") }, 2701);
    rollout("d/.hidden", "h", meta("/a/four"), { event("task_started") }, 1);
    rollout("a/b/c/d/e/f", "deep", meta("/a/five"), { event("task_started") }, 1);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-five:running" }));
}

TEST_F(CodexScanTest, FinishedTurnShowsDoneOnlyAfterRunning)
{
    std::string path = rollout("d", "a", meta("/w/app"), { event("task_started"), event("task_complete") }, 5);
    EXPECT_TRUE(watch().codex(now).empty()); // never seen running

    // Rewrites the same file with an open turn. This scan has to come before the next one, because
    // an ended turn is shown only for a row that was seen running.
    rollout("d", "a", meta("/w/app"), { event("task_started") }, 4);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:running" }));
    rollout("d", "a", meta("/w/app"), { event("task_started"), event("turn_aborted") }, 3);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:error" }));
    // The content is unchanged. The end of the turn is now 12 seconds old, and the row goes away.
    setModified(path, now - 12);
    EXPECT_TRUE(watch().codex(now).empty());
}

TEST_F(CodexScanTest, AnOlderFinishedLogOfTheSameFolderForgetsTheRow)
{
    rollout("d", "a", meta("/w/app"), { event("task_started") }, 5);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:running" }));
    // On its own this log would still show its ended turn, being 3 seconds old and seen running
    // before. The older log of "/v/app" shares the name "app", and its turn ended 100 seconds ago,
    // which takes the row away.
    rollout("d", "a", meta("/w/app"), { event("task_complete") }, 3);
    rollout("e", "b", meta("/v/app"), { event("task_complete") }, 100);
    EXPECT_TRUE(watch().codex(now).empty());
}

// Regression: a rollout of a Codex version that logs no turn events ran for 20 s after its last change
// and then vanished, its finished turn never shown.
TEST_F(CodexScanTest, EventlessLogRunsFor20SecondsThenIsDoneFor12)
{
    // Without turn events the age of the last change decides alone, so the test moves just the
    // modification time. The row runs at 19 seconds, is done from 20, still done at 31, and gone
    // at 32, which is 20 + 12.
    std::string path = rollout("d", "a", meta("/w/app"), { event("token_count") }, 19);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:running" }));
    setModified(path, now - 20);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:done" }));
    setModified(path, now - 31);
    EXPECT_EQ(summary(watch().codex(now)), (std::vector<std::string> { "codex-work-app:done" }));
    setModified(path, now - 32);
    EXPECT_TRUE(watch().codex(now).empty());
}

TEST_F(CodexScanTest, EventlessLogNeverSeenRunningShowsNothing)
{
    // 25 seconds lies inside the span from 20 to 32 where the test above shows done, so the
    // missing earlier scan is what keeps this row away.
    rollout("d", "a", meta("/w/app"), { event("token_count") }, 25);
    EXPECT_TRUE(watch().codex(now).empty());
}

TEST_F(CodexScanTest, DesktopSessionsNeedACodexApplication)
{
    std::string desktopHead = meta("/w/app", R"("originator":"Codex Desktop")");
    rollout("d", "a", desktopHead, { event("task_started") }, 5);
    EXPECT_TRUE(watch().codex(now).empty());
    // Either application can host a desktop session. With both running, as after the second
    // launch, com.openai.codex is preferred.
    apps.launch("com.openai.chat", 321);
    auto rows = watch().codex(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "codex-work-app:running" }));
    EXPECT_EQ(rows[0].host.bundle, "com.openai.chat");
    EXPECT_EQ(rows[0].pid, 321);
    apps.launch("com.openai.codex", 322);
    EXPECT_EQ(watch().codex(now)[0].host.bundle, "com.openai.codex");
}

TEST_F(CodexScanTest, HeadCutInsideACharacterStillReadsTheFolder)
{
    // The 4000-byte head ends inside a Chinese character of the instructions.
    std::string head = meta("/w/项目", R"("originator":"codex_cli_rs","instructions":")" + std::string(3900, 'x')) +
        [] {
            std::string s;
            for (int i = 0; i < 100; ++i)
                s += "中";
            return s;
        }()
        + "\"}}";
    for (std::size_t pad = 0; pad < 3; ++pad) {
        std::string padded = head;
        // The first "xxx" lies in the instructions, behind the cwd, so the padding shifts the text
        // after it by 0, 1 or 2 bytes and leaves the folder alone.
        padded.insert(padded.find("xxx"), pad, 'y');
        rollout("d", "a", padded, { event("task_started") }, 5 + pad);
        auto rows = watch().codex(now);
        // The folder name goes into the row id unchanged, Chinese characters included.
        ASSERT_EQ(summary(rows), (std::vector<std::string> { "codex-work-项目:running" })) << pad;
        EXPECT_EQ(rows[0].host.bundle, "com.apple.Terminal");
    }
}

TEST_F(CodexScanTest, RealRolloutsFromTheCommandLineAreTerminalSessions)
{
    // The samples are optional, so the test is skipped without them.
    if (!testsupport::haveSamples("codex-rollouts"))
        GTEST_SKIP() << "no samples";
    auto sample = testsupport::samplesDir() / "codex-rollouts" / "simonw-sample_codex_session.0.77.0.jsonl";
    auto read = WorkWatch::codexMeta(sample.string());
    EXPECT_EQ(read.folder, "homelab-migration");
    EXPECT_FALSE(read.desktop);
    // The sample holds no turn event.
    EXPECT_EQ(WorkWatch::codexTurn(WorkWatch::codexTail(sample.string())), Turn::unknown);

    auto forked = testsupport::samplesDir() / "codex-rollouts" / "ccusage-rust-fixtures" / "issue_2046.jsonl";
    // Started from the editor extension (its originator says so), which is no desktop application.
    EXPECT_FALSE(WorkWatch::codexMeta(forked.string()).desktop);
    EXPECT_EQ(WorkWatch::codexTurn(WorkWatch::codexTail(forked.string())), Turn::unknown);
}

}
