/*
 * Checks how Claude Code transcripts become session rows, from the smallest step outwards.
 * claudeTurn classifies one entry, claudeTailOf searches a text from its end for the turn, folder
 * and desktop flag, claudeTail does so for the end of a file, and claude(now) lists the
 * transcripts and builds the rows. An entry without a say gives nullopt, and the search goes on to
 * the one before it; Turn::unknown is a decision too and leaves the question to the age of the
 * log. The scan tests write transcripts into a test home, with ages in seconds before now.
 */
#include "WorkWatchFixture.h"
#include "sessions/WorkLogFiles.h"
#include "support/Samples.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

using namespace workwatchtest;
using testsupport::EnvGuard;
using Turn = WorkWatch::Turn;

namespace {

// endTurn closes a turn, while toolUse and userText leave it open. None of the three has a cwd, an
// entrypoint or a timestamp, so a log made of them alone gives an empty folder, no desktop flag
// and just the file's modification time to go by.
const std::string endTurn = R"({"type":"assistant","message":{"stop_reason":"end_turn"}})";
const std::string toolUse = R"({"type":"assistant","message":{"stop_reason":"tool_use"}})";
const std::string userText = R"({"type":"user","message":{"content":"fix it"}})";

// ---- claudeTurn ----

struct EntryCase {
    const char* name;
    const char* entry;
    // nullopt means the entry has no say, so an earlier one decides. Turn::unknown means the entry
    // does decide, but its content cannot tell whether the turn is over.
    std::optional<Turn> expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of its
// parameter type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaudeTurnTest : public testing::TestWithParam<EntryCase> { };

TEST_P(ClaudeTurnTest, Classifies)
{
    EXPECT_EQ(WorkWatch::claudeTurn(nlohmann::json::parse(GetParam().entry)), GetParam().expected);
}

// A null or missing stop reason gives unknown unless the content holds a tool_use block, which
// makes the turn open. Malformed assistant entries, such as a reason of 7 or a message that is
// plain text, count as open. For users, command output and meta entries are passed over, an
// interrupt notice finishes the turn, and the remaining cases open it, even without a message.
// isSidechain has to be a real boolean: the text "true" leaves the entry in the main conversation.
INSTANTIATE_TEST_SUITE_P(Entries, ClaudeTurnTest,
    testing::Values(EntryCase { "AssistantEndTurn", R"({"type":"assistant","message":{"stop_reason":"end_turn"}})",
                        Turn::finished },
        EntryCase { "AssistantStopSequence", R"({"type":"assistant","message":{"stop_reason":"stop_sequence"}})",
            Turn::finished },
        EntryCase {
            "AssistantMaxTokens", R"({"type":"assistant","message":{"stop_reason":"max_tokens"}})", Turn::finished },
        EntryCase { "AssistantRefusal", R"({"type":"assistant","message":{"stop_reason":"refusal"}})", Turn::finished },
        EntryCase { "AssistantToolUse", R"({"type":"assistant","message":{"stop_reason":"tool_use"}})", Turn::open },
        // Claude Code 2.1 writes a null reason on the last text of a finished turn as on every other entry.
        EntryCase { "AssistantNullReasonWithText",
            R"({"type":"assistant","message":{"stop_reason":null,"content":[{"type":"text","text":"Done."}]}})",
            Turn::unknown },
        EntryCase { "AssistantNullReasonCallingATool",
            R"({"type":"assistant","message":{"stop_reason":null,"content":[{"type":"text","text":"Let me look."},{"type":"tool_use","id":"t","name":"Read","input":{}}]}})",
            Turn::open },
        EntryCase { "AssistantWithoutReason", R"({"type":"assistant","message":{"usage":{"output_tokens":5}}})",
            Turn::unknown },
        EntryCase { "AssistantReasonOfAnotherType", R"({"type":"assistant","message":{"stop_reason":7}})", Turn::open },
        EntryCase { "AssistantWithoutMessage", R"({"type":"assistant","message":"text"})", Turn::open },
        EntryCase { "UserText", R"({"type":"user","message":{"content":"go"}})", Turn::open },
        EntryCase { "UserCommand", R"({"type":"user","message":{"content":"<command-name>/clear"}})", std::nullopt },
        EntryCase {
            "UserLocalCommand", R"({"type":"user","message":{"content":"<local-command-stdout>"}})", std::nullopt },
        EntryCase { "UserInterrupted", R"({"type":"user","message":{"content":"[Request interrupted by user]"}})",
            Turn::finished },
        EntryCase { "UserInterruptedInList",
            R"({"type":"user","message":{"content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]}})",
            Turn::finished },
        EntryCase { "UserToolResultList",
            R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}})", Turn::open },
        EntryCase { "UserNumberContent", R"({"type":"user","message":{"content":5}})", Turn::open },
        EntryCase { "UserWithoutMessage", R"({"type":"user"})", Turn::open },
        EntryCase { "UserMeta", R"({"type":"user","isMeta":true,"message":{"content":"x"}})", std::nullopt },
        EntryCase { "Sidechain", R"({"type":"assistant","isSidechain":true,"message":{"stop_reason":"end_turn"}})",
            std::nullopt },
        EntryCase {
            "SidechainNotBool", R"({"type":"user","isSidechain":"true","message":{"content":"x"}})", Turn::open },
        EntryCase { "StopHookSummary", R"({"type":"system","subtype":"stop_hook_summary"})", Turn::finished },
        EntryCase { "OtherSystem", R"({"type":"system","subtype":"compact_boundary"})", std::nullopt },
        EntryCase { "Summary", R"({"type":"summary","summary":"x"})", std::nullopt },
        EntryCase { "NoType", R"({"message":{"stop_reason":"end_turn"}})", std::nullopt },
        EntryCase { "TypeNotText", R"({"type":3})", std::nullopt }));

// ---- claudeTail ----

struct TailCase {
    const char* name;
    // Oldest entry first, as in a transcript, so the last element is the first to be asked for the
    // turn.
    std::vector<std::string> lines;
    Turn turn;
    // The last component of a cwd, so "/b/new" gives "new". It is empty when no entry that was
    // looked at carries a cwd.
    std::string folder;
    // Set by the entrypoint "claude-desktop"; "cli" or no entrypoint at all leaves it false.
    bool desktop;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaudeTailTest : public testing::TestWithParam<TailCase> { };

TEST_P(ClaudeTailTest, Reads)
{
    std::string text;
    for (const auto& line : GetParam().lines)
        text += line + "\n";
    // Takes the text itself, without a file, so these cases test the search apart from the window
    // that claudeTail cuts.
    auto read = WorkWatch::claudeTailOf(text);
    EXPECT_EQ(read.turn, GetParam().turn);
    EXPECT_EQ(read.folder, GetParam().folder);
    EXPECT_EQ(read.desktop, GetParam().desktop);
}

// In FolderAndEntrypointFromTheLastEntriesCarryingThem, endTurn settles the turn but has no cwd or
// entrypoint, so the search goes on and takes "new" and the desktop flag from the second line;
// "/a/old" and "cli" lose. In StopsAtTheFirstEntrypointOnceDecided the last line settles
// everything, so the older claude-desktop does not count. In
// NullReasonTextAfterAToolCallLeavesItToTheAge the unknown of the last entry must end the search
// for the turn, or the tool result before it would make it open.
INSTANTIATE_TEST_SUITE_P(Tails, ClaudeTailTest,
    testing::Values(TailCase { "ToolUseIsOpen", { userText, toolUse }, Turn::open, "", false },
        TailCase { "SystemAfterEndTurnDoesNotDecide",
            { userText, endTurn, R"({"type":"system","subtype":"informational"})" }, Turn::finished, "", false },
        TailCase { "CommandIsPassedOver",
            { toolUse, R"({"type":"user","message":{"content":"<command-name>/cost</command-name>"}})" }, Turn::open,
            "", false },
        TailCase { "SidechainsAtTheEndLeaveItToTheMain",
            { endTurn, R"({"type":"user","isSidechain":true,"message":{"content":"sub"}})" }, Turn::finished, "",
            false },
        TailCase { "NonObjectsAndBrokenLinesSkipped",
            { endTurn, "42", "[1]", "\"massive error\"", "{\"type\":\"user\",", "not json" }, Turn::finished, "",
            false },
        TailCase { "FolderAndEntrypointFromTheLastEntriesCarryingThem",
            { R"({"type":"user","cwd":"/a/old","entrypoint":"cli","message":{"content":"x"}})",
                R"({"type":"user","cwd":"/b/new","entrypoint":"claude-desktop","message":{"content":"y"}})", endTurn },
            Turn::finished, "new", true },
        TailCase { "StopsAtTheFirstEntrypointOnceDecided",
            { R"({"type":"user","cwd":"/a/x","entrypoint":"claude-desktop","message":{"content":"x"}})",
                R"({"type":"assistant","cwd":"/b/y","entrypoint":"cli","message":{"stop_reason":"end_turn"}})" },
            Turn::finished, "y", false },
        TailCase { "NothingDecides", { R"({"type":"summary"})" }, Turn::unknown, "", false },
        // Regression: an earlier tool call kept a finished turn open for 15 minutes.
        TailCase { "NullReasonTextAfterAToolCallLeavesItToTheAge",
            { toolUse, R"({"type":"user","message":{"content":[{"type":"tool_result","content":"ok"}]}})",
                R"({"type":"assistant","cwd":"/w/app","message":{"stop_reason":null,"content":[{"type":"text","text":"Fixed."}]}})" },
            Turn::unknown, "app", false },
        TailCase { "NullReasonDecidesSoTheWalkStopsAtAnEntrypoint",
            { R"({"type":"user","cwd":"/w/old","entrypoint":"claude-desktop","message":{"content":"x"}})",
                R"({"type":"assistant","cwd":"/w/new","entrypoint":"cli","message":{"stop_reason":null,"content":[]}})" },
            Turn::unknown, "new", false }));

TEST(ClaudeTailFile, EnormousLinesAreSkipped)
{
    testsupport::TempDir dir;
    // A progress entry has no say, so the answer must come from the endTurn in front of it. That
    // works just as long as the window holds more than these 900,000 bytes.
    std::string big = R"({"type":"progress","data":")" + std::string(900000, 'x') + "\"}";
    dir.write("a.jsonl", endTurn + "\n" + big + "\n");
    EXPECT_EQ(WorkWatch::claudeTail(dir.file("a.jsonl")).turn, Turn::finished);
    // A line longer than the window is cut at its start and never decides.
    std::string huge = R"({"type":"user","message":{"content":")" + std::string(1100000, 'x') + "\"}}";
    dir.write("b.jsonl", endTurn + "\n" + huge + "\n");
    // Unknown rules out two mistakes at once: open would mean that the cut user line was read, and
    // finished that the search went back beyond the window to endTurn.
    EXPECT_EQ(WorkWatch::claudeTail(dir.file("b.jsonl")).turn, Turn::unknown);
}

TEST(ClaudeTailFile, UnreadableTranscriptIsUnknown)
{
    testsupport::TempDir dir;
    // C3 begins a two-byte character, but 28 is no continuation byte. The bad pair stands inside
    // the text, so the whole tail is given up, including the sound endTurn before it.
    dir.write("a.jsonl", endTurn + "\n\xC3\x28\n");
    auto read = WorkWatch::claudeTail(dir.file("a.jsonl"));
    EXPECT_EQ(read.turn, Turn::unknown);
    EXPECT_EQ(read.folder, "");
    EXPECT_EQ(WorkWatch::claudeTail(dir.file("missing.jsonl")).turn, Turn::unknown);
}

TEST(ClaudeTailFile, ACutInsideAChineseCharacterDoesNotChangeTheResult)
{
    testsupport::TempDir dir;
    // The cwd ends in Chinese characters as well, so cuts land both in the path and in the
    // message.
    std::string user = R"({"type":"user","cwd":"/home/me/项目","message":{"content":"请修复这个错误"}})";
    std::string assistant = R"({"type":"assistant","message":{"stop_reason":"end_turn","content":"好的，已修复"}})";
    std::string text = user + "\n" + assistant + "\n";
    dir.write("a.jsonl", text);
    // Every window from the whole assistant line on, wherever in the Chinese text of the user line it
    // starts.
    for (std::size_t bytes = assistant.size() + 1; bytes <= text.size(); ++bytes) {
        auto window = WorkLogFiles::tailText(dir.file("a.jsonl"), bytes);
        ASSERT_TRUE(window.has_value()) << bytes;
        auto read = WorkWatch::claudeTailOf(*window);
        EXPECT_EQ(read.turn, Turn::finished) << bytes;
        // The cwd stands in the user line, which is complete only when the window is the whole
        // file. One byte less removes its opening brace, and the line is dropped together with its
        // folder.
        EXPECT_EQ(read.folder, bytes == text.size() ? "项目" : "") << bytes;
    }
}

// ---- claude(now) ----

TEST_F(WorkWatchTest, ClaudeRowsAreNamedAfterTheirTranscripts)
{
    // The first entry supplies the folder and the last one the open turn. At 100 seconds old, a
    // pending tool call still counts as running.
    writeLog(".claude/projects/-w-app/abc-123.jsonl",
        R"({"type":"user","cwd":"/w/app","message":{"content":"x"}})"
        "\n" + toolUse
            + "\n",
        100);
    // This log and the next are newer than the main transcript and end in an open turn, so they
    // would add rows if the listing took them in.
    writeLog(".claude/projects/-w-app/abc-123/subagents/agent-1.jsonl", userText + "\n", 1);
    writeLog(".claude/projects/-w-app/abc-123/deeper/more/x.jsonl", userText + "\n", 1);
    // Its turn is open too; the last change 2700.5 seconds ago is what keeps it out.
    writeLog(".claude/projects/-w-app/old.jsonl", userText + "\n", 2700.5);
    auto rows = watch().claude(now);
    // ASSERT, because the lines below index rows[0], which is undefined on an empty list.
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "abc-123:running" }));
    EXPECT_EQ(rows[0].cwd, "app");
    EXPECT_EQ(rows[0].agent, "claude");
}

TEST_F(WorkWatchTest, ClaudeDesktopSessionsVanishWithoutTheApplication)
{
    writeLog(".claude/projects/p/s.jsonl",
        R"({"type":"user","entrypoint":"claude-desktop","message":{"content":"x"}})"
        "\n",
        1);
    // The turn is open and the log one second old, so the missing application is the one reason
    // for having no row. The transcript stays untouched between the two calls.
    EXPECT_TRUE(watch().claude(now).empty());
    apps.launch("com.anthropic.claudefordesktop", 55);
    auto rows = watch().claude(now);
    ASSERT_EQ(summary(rows), (std::vector<std::string> { "s:running" }));
    EXPECT_EQ(rows[0].host.bundle, "com.anthropic.claudefordesktop");
    // Host and process come from the running application, not from the transcript.
    EXPECT_EQ(rows[0].pid, 55);
}

struct DirCase {
    const char* name;
    std::optional<std::string> configDir; // relative to the test folder; "" is set but empty
    // The agent's files are looked for in ".claude" below this folder, while configDir is used as
    // it stands.
    std::optional<std::string> agentHome;
    std::string transcripts; // where the test puts the "projects" folder
};

void PrintTo(const DirCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClaudeDirTest : public WorkWatchTest, public testing::WithParamInterface<DirCase> { };

TEST_P(ClaudeDirTest, FindsTheConfigurationFolder)
{
    // Keeps three states apart: no value stays no value, an empty text stays empty instead of
    // turning into the test folder itself, and a name becomes a path below that folder.
    auto rel = [&](const std::optional<std::string>& r) -> std::optional<std::string> {
        if (!r)
            return std::nullopt;
        return r->empty() ? std::string() : home.file(*r);
    };
    // The guards are set before the watch is built and last until the test ends, so the variables
    // hold whenever the folder is looked up. HOME is always replaced, which keeps the transcripts
    // of the real account out of the result.
    EnvGuard config("CLAUDE_CONFIG_DIR", rel(GetParam().configDir));
    EnvGuard agentHome("TARNLIGHT_AGENT_HOME", rel(GetParam().agentHome));
    EnvGuard account("HOME", home.file("account"));
    writeLog(GetParam().transcripts + "/projects/p/found.jsonl", userText + "\n", 1);
    WorkWatch::Services s = services();
    s.claudeDir = nullptr; // the real rule
    WorkWatch real(s);
    // The transcript exists in one candidate folder alone, so finding it proves which folder was
    // chosen.
    EXPECT_EQ(summary(real.claude(now)), (std::vector<std::string> { "found:running" }));
}

// CLAUDE_CONFIG_DIR comes first, then TARNLIGHT_AGENT_HOME, then HOME. In ConfigDirWins all three
// are set and "conf" is used; in EmptyConfigDirIgnored the empty value counts as not set and the
// search falls through to the account.
INSTANTIATE_TEST_SUITE_P(Folders, ClaudeDirTest,
    testing::Values(DirCase { "ConfigDirWins", "conf", "agent", "conf" },
        DirCase { "EmptyConfigDirIgnored", "", std::nullopt, "account/.claude" },
        DirCase { "AgentHome", std::nullopt, "agent", "agent/.claude" },
        DirCase { "AccountHome", std::nullopt, std::nullopt, "account/.claude" }));

struct SampleCase {
    const char* file; // below claude-transcripts
    Turn turn;
    const char* folder;
};

// Read by hand from the last entries of each transcript. None of them carries an entrypoint, so none is a
// desktop session.
const SampleCase claudeSamples[] = {
    // Lines without a type decide nothing.
    { "ccusage-fixtures/projects/project-alpha/session-alpha/chat.jsonl", Turn::unknown, "" },
    { "ccusage-fixtures/projects/project-beta/session-beta/chat.jsonl", Turn::unknown, "" },
    // Ends in an assistant entry without a reason or a tool call.
    { "ccusage-fixtures/test-transcript.jsonl", Turn::unknown, "" },
    // Ends in a summary, then a user entry with an empty content list, then non-object lines.
    { "claude-code-log-2025-06/edge_cases.jsonl", Turn::open, "tmp" },
    // A user's text after the last assistant "end_turn".
    { "claude-code-log-2025-06/representative_messages.jsonl", Turn::open, "tmp" },
    { "claude-code-log-2025-06/session_b.jsonl", Turn::open, "tmp" },
    // A tool result answering the last tool call.
    { "claude-code-log-2025-06/todowrite_examples.jsonl", Turn::open, "tmp" },
    // Real 2025 sessions: null reasons throughout; the last assistant entry is text only, or calls a tool.
    { "sniffly-ai-music/ba79134d-b6e9-4867-af0c-6941038c9e4b.jsonl", Turn::unknown, "ai-music" },
    { "sniffly-ai-music/d3ad4cdc-5657-435d-98fa-0035d53e383d.jsonl", Turn::open, "ai-music" },
    { "sniffly-ai-music/fed8ce56-bc79-401f-a83e-af084253362f.jsonl", Turn::unknown, "ai-music" },
    // A summary line alone.
    { "sniffly-ai-music/ff71dbed-a4f2-4284-a4fc-fe2fb90de929.jsonl", Turn::unknown, "" },
};

TEST(ClaudeSamples, EveryRealTranscriptReadsAsWrittenDown)
{
    // The samples are optional, so a checkout without them skips the test instead of failing it.
    if (!testsupport::haveSamples("claude-transcripts"))
        GTEST_SKIP() << "no samples";
    auto root = testsupport::samplesDir() / "claude-transcripts";
    std::set<std::string> listed;
    for (const auto& sample : claudeSamples) {
        // Remembered for the second loop, which checks the other direction: the first finds rows
        // that read wrongly, the second finds transcripts that have no row.
        listed.insert(sample.file);
        auto read = WorkWatch::claudeTail((root / sample.file).string());
        EXPECT_EQ(read.turn, sample.turn) << sample.file;
        EXPECT_EQ(read.folder, sample.folder) << sample.file;
        EXPECT_FALSE(read.desktop) << sample.file;
    }
    // A transcript added to the samples gets its row here.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".jsonl") {
            // The path is made relative to root and compared as text, so a row must spell it
            // exactly as the folder does, with forward slashes.
            EXPECT_TRUE(listed.contains(entry.path().lexically_relative(root).string())) << entry.path();
        }
    }
}

}

// Esc ends Claude Code's turn with an interrupt entry and no hook event; the store learns it from here.
TEST_F(WorkWatchTest, InterruptedTurnsAreToldWithTheEntrysTime)
{
    // 08:00:00 UTC on that day is 1800000000 seconds since the epoch, so 08:00:03.250 becomes
    // 1800000003.25 below, with the fraction kept.
    const std::string interruptAt
        = R"({"type":"user","timestamp":"2027-01-15T08:00:03.250Z","message":{"content":[{"type":"text","text":"[Request interrupted by user for tool use]"}]}})";
    const std::string interruptUntimed = R"({"type":"user","message":{"content":"[Request interrupted by user]"}})";
    writeLog(".claude/projects/-w-app/timed.jsonl", toolUse + "\n" + interruptAt + "\n", 5);
    writeLog(".claude/projects/-w-app/untimed.jsonl", toolUse + "\n" + interruptUntimed + "\n", 6);
    // A new prompt after the interrupt opens the turn again.
    writeLog(".claude/projects/-w-app/resumed.jsonl", interruptAt + "\n" + userText + "\n", 7);
    // The rows are not needed here. The scan is what notes the interrupts, so it has to run before
    // takeInterrupted.
    watch().claude(now);
    auto interrupted = watch().takeInterrupted();
    // Two of three: in "resumed" the interrupt is no longer the deciding entry. ASSERT, because
    // at() throws on a missing key.
    ASSERT_EQ(interrupted.size(), 2u);
    EXPECT_DOUBLE_EQ(interrupted.at("timed"), 1800000003.25);
    // Without a timestamp the modification time of the file stands in, here 6 seconds before now.
    EXPECT_DOUBLE_EQ(interrupted.at("untimed"), now - 6);
    // Taking the interrupts empties the store, so a second call without a new scan has nothing to
    // tell.
    EXPECT_TRUE(watch().takeInterrupted().empty());
}

// A transcript copied into the projects folder a second ago, whose last entry carries the time it was
// written: the entry's time is the transcript's age, the copy's is not.
struct CopiedCase {
    const char* name;
    const char* lastEntry;
    // The expected summary of the rows; empty when the transcript is too old to show.
    std::vector<std::string> rows;
};

void PrintTo(const CopiedCase& copied, std::ostream* out)
{
    *out << copied.name;
}

class CopiedTranscriptTest : public WorkWatchTest, public testing::WithParamInterface<CopiedCase> { };

TEST_P(CopiedTranscriptTest, IsAsOldAsItsLastEntry)
{
    // The file is one second old in each case, and its first entry always carries a time from
    // 2026. What differs is the last entry.
    writeLog(".claude/projects/-w-app/copied.jsonl",
        R"({"type":"user","cwd":"/w/app","timestamp":"2026-06-08T10:55:50.000Z","message":{"content":"x"}})"
        "\n"
            + std::string(GetParam().lastEntry) + "\n",
        1);
    EXPECT_EQ(summary(watch().claude(now)), GetParam().rows);
}

// WithoutTimes still runs although the entry before the last is dated 2026: that time is not
// borrowed, and the modification time of the file counts instead. WrittenJustNow makes sure that a
// recent entry time does not hide a live tool call. The function at the end names the test
// instances after their cases, where GoogleTest would number them, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Transcripts, CopiedTranscriptTest,
    testing::Values(
        // Regression: both showed as working for as long as the copy was new.
        CopiedCase { "FinishedLongAgo",
            R"({"type":"assistant","timestamp":"2026-06-08T10:55:59.652Z","message":{"stop_reason":null,"content":[{"type":"text","text":"Done."}]}})",
            {} },
        CopiedCase { "LeftInAToolCallLongAgo",
            R"({"type":"assistant","timestamp":"2026-06-08T10:55:59.652Z","message":{"stop_reason":null,"content":[{"type":"tool_use"}]}})",
            {} },
        CopiedCase { "WrittenJustNow",
            R"({"type":"assistant","timestamp":"2027-01-15T07:59:58.000Z","message":{"stop_reason":null,"content":[{"type":"tool_use"}]}})",
            { "copied:running" } },
        CopiedCase { "WithoutTimes", R"({"type":"assistant","message":{"stop_reason":"tool_use"}})", { "copied:running" } }),
    [](const testing::TestParamInfo<CopiedCase>& info) { return std::string(info.param.name); });
