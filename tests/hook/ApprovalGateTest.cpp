/*
 * Checks when the hook holds a tool call for approval, what request it files, which answer reaches
 * the agent and what stays on disk. The application's side is played from onSleep while the run
 * waits: it refreshes the heartbeat, reads the filed request and writes the decision, with
 * `elapsed` as the shared clock. A test therefore sets up the folder, answerWith and afterSleep
 * before it calls run, and looks at output, sawPending and the stored session after it returns.
 * Request building, answer bytes and the character cap are also tested by calling ApprovalGate
 * directly.
 */
#include "hook/ApprovalGate.h"

#include "HookFixture.h"
#include "hook/HookEvent.h"
#include "hook/InputReader.h"
#include "hook/PayloadScan.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hooktest;
using Json = nlohmann::json;

namespace {

// The tests look for the run's own request under this id, and pendingFile and decisionFile default
// to it. A request filed under another id leaves sawPending empty.
const std::string firstRequest = "00000000-0000-4000-8000-000000000001";
// What a run prints ends in a newline, while ApprovalGate::answer returns the same JSON without
// one.
const std::string allowClaude = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
                                "\n";

// Builds the event as text, so `input` must already be valid JSON, and `tool` and `mode` must need
// no escaping. An empty mode leaves "permission_mode" out altogether, which is a different case
// from an empty string.
std::string preToolUse(const std::string& tool, const std::string& input, const std::string& mode)
{
    std::string payload = R"({"hook_event_name":"PreToolUse","session_id":"s1","cwd":"/work","tool_name":")" + tool
        + R"(","tool_input":)" + input;
    if (!mode.empty())
        payload += R"(,"permission_mode":")" + mode + "\"";
    return payload + "}";
}

// A data folder with an application that keeps its heartbeat fresh until `stopAt` and answers with
// `decision` as soon as the request is there.
class Approval : public HookFixture {
protected:
    // The order in the callback matters. The request is read before the answer is considered, so a
    // decision can follow in the same sleep. afterSleep comes last: it sees this sleep's
    // sawPending, but an answerWith it changes is first written on the next sleep.
    Approval()
    {
        onSleep = [this] {
            if (elapsed < heartbeatStopsAt)
                touchAlive();
            // Read once and then kept, so tests can still check the request after the run has
            // deleted its file.
            if (!sawPending && exists(pendingFile()))
                sawPending = readJSON<ApprovalRequest>(pendingFile());
            // Keeps the first stored session found in the waiting state; by the time run returns,
            // the state has moved on.
            if (sessionWhileWaiting.state != SessionState::waiting)
                if (auto s = session(); s && s->state == SessionState::waiting)
                    sessionWhileWaiting = *s;
            // The decision is written again on each sleep while these conditions hold.
            // HalfWrittenDecisionIsReadAgain relies on that to replace a broken file with a whole
            // one.
            if (answerWith && sawPending && elapsed >= answerAt)
                writeFileAtomically(decisionFile(), *answerWith);
            if (afterSleep)
                afterSleep();
        };
    }

    std::string pendingFile(const std::string& id = firstRequest) const
    {
        return SessionPaths::file(SessionPaths::pending(), id);
    }
    std::string decisionFile(const std::string& id = firstRequest) const
    {
        return SessionPaths::file(SessionPaths::decisions(), id);
    }
    // Puts in place what the gate needs to ask: a fresh heartbeat and a config that covers both
    // shell commands and edits. Tests that expect no request start from here too, so that the one
    // thing they change is the reason.
    void startApplication()
    {
        touchAlive();
        writeConfig(R"({"shellMode":"always","editsMode":"always"})");
    }
    // Holds for gated and ungated runs alike: no request or decision of this run remains, and the
    // session is still stored in state `left`. A missing session ends only this helper, not the
    // calling test, because ASSERT_TRUE returns from the function it stands in.
    void expectCleanedUp(SessionState left = SessionState::running)
    {
        EXPECT_FALSE(exists(pendingFile()));
        EXPECT_FALSE(exists(decisionFile()));
        auto s = session();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, left);
    }

    // Far beyond the elapsed time a test reaches, so by default the heartbeat does not stop.
    double heartbeatStopsAt = 1e9;
    // The default allows the call. Tests that need another end to the wait call reset(), or else
    // this answer would end it first.
    std::optional<std::string> answerWith = R"({"allow":true})";
    // Earliest `elapsed` at which the decision is written; 0 means as soon as the request has been
    // seen.
    double answerAt = 0;
    std::optional<ApprovalRequest> sawPending;
    AgentSession sessionWhileWaiting;
    std::function<void()> afterSleep;
};

// One combination of config, event and heartbeat, and whether it must lead to a request.
struct GateCase {
    const char* name;
    std::string config; // empty: no "approval.json"
    std::string payload;
    bool heartbeatFresh;
    // Stands for both effects at once: a request was filed, and its answer was printed.
    bool gated;
};

// GoogleTest finds this overload by argument type, and PrintToStringParamName turns its text into
// the test name. The names must therefore be unique within a suite and consist of letters, digits
// and underscores.
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Gate : public Approval, public testing::WithParamInterface<GateCase> { };

TEST_P(Gate, DecidesWhoAsks)
{
    const GateCase& c = GetParam();
    if (!c.config.empty())
        writeConfig(c.config);
    if (c.heartbeatFresh) {
        touchAlive();
    } else {
        elapsed = -5.0; // touched 5 s before the run: exactly the window, so stale
        touchAlive();
        elapsed = 0;
        // `elapsed` starts at 0 and so is never below -1: the callback cannot refresh the
        // heartbeat and turn the stale case into a fresh one.
        heartbeatStopsAt = -1;
    }
    run(c.payload);
    EXPECT_EQ(sawPending.has_value(), c.gated);
    // The default answer allows, so a gated call prints something; an ungated one must print
    // nothing, which leaves the question to the agent.
    EXPECT_EQ(!output.empty(), c.gated) << output;
    expectCleanedUp();
}

const std::string bothAlways = R"({"shellMode":"always","editsMode":"always"})";
const std::string shellAlways = R"({"shellMode":"always"})";
const std::string editsAlways = R"({"editsMode":"always"})";
const std::string bash = R"({"command":"rm -rf build","description":"Clean"})";
const std::string edit = R"({"file_path":"/w/a.cpp","old_string":"a","new_string":"b"})";

// In these cases shellMode governs Bash and run_terminal_command, and editsMode governs Edit,
// MultiEdit and search_replace. The permission mode must fit as well: bypassPermissions and yolo
// gate shell and edits, while acceptEdits gates edits but not Bash, even with both settings on
// "always". The old boolean form {"shell":true,"edits":true} does not count as "always". The two
// gated events in camelCase show that the other agent's spelling of keys and event names is read
// too.
INSTANTIATE_TEST_SUITE_P(Conditions, Gate,
    testing::Values(GateCase { "noConfigNeverGates", "", preToolUse("Bash", bash, "bypassPermissions"), true, false },
        GateCase { "shellAlwaysBypass", shellAlways, preToolUse("Bash", bash, "bypassPermissions"), true, true },
        GateCase { "staleHeartbeat", shellAlways, preToolUse("Bash", bash, "bypassPermissions"), false, false },
        GateCase { "acceptEditsAsksForShell", bothAlways, preToolUse("Bash", bash, "acceptEdits"), true, false },
        GateCase { "acceptEditsEdit", editsAlways, preToolUse("Edit", edit, "acceptEdits"), true, true },
        GateCase { "bypassMultiEdit", editsAlways, preToolUse("MultiEdit", R"({"edits":[]})", "bypassPermissions"),
            true, true },
        GateCase {
            "shellModeDoesNotCoverEdits", shellAlways, preToolUse("Edit", edit, "bypassPermissions"), true, false },
        GateCase {
            "editsModeDoesNotCoverShell", editsAlways, preToolUse("Bash", bash, "bypassPermissions"), true, false },
        GateCase { "autoNeverGates", bothAlways, preToolUse("Bash", bash, "auto"), true, false },
        GateCase { "dontAskNeverGates", bothAlways, preToolUse("Write", edit, "dontAsk"), true, false },
        GateCase { "defaultModeAsksItself", bothAlways, preToolUse("Bash", bash, "default"), true, false },
        GateCase { "planAsksItself", bothAlways, preToolUse("Edit", edit, "plan"), true, false },
        GateCase { "noModeAsksItself", bothAlways, preToolUse("Bash", bash, ""), true, false },
        GateCase { "legacyTrueIsFollow", R"({"shell":true,"edits":true})",
            preToolUse("Bash", bash, "bypassPermissions"), true, false },
        GateCase {
            "offNeverGates", R"({"shellMode":"off"})", preToolUse("Bash", bash, "bypassPermissions"), true, false },
        GateCase { "readToolNotApprovable", bothAlways, preToolUse("Read", edit, "bypassPermissions"), true, false },
        GateCase { "postToolUseNotApprovable", bothAlways,
            R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"Bash","permission_mode":"bypassPermissions"})",
            true, false },
        GateCase { "grokYolo", bothAlways,
            R"({"hookEventName":"pre_tool_use","sessionId":"s1","toolName":"run_terminal_command","toolInput":{"command":"ls"},"permissionMode":"yolo"})",
            true, true },
        GateCase { "grokSearchReplaceAcceptEdits", editsAlways,
            R"({"hookEventName":"pre_tool_use","sessionId":"s1","toolName":"search_replace","toolInput":{},"permissionMode":"acceptEdits"})",
            true, true }),
    testing::PrintToStringParamName());

// A tool input and the request fields it must become. For the optional fields, `absent` means the
// field is not set, and "" means that it is set and empty; the two must not be mixed up.
struct RequestCase {
    const char* name;
    std::string tool;
    std::string input;
    std::string kind;
    std::optional<std::string> filePath;
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> command;
    std::optional<std::string> note;
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no run and no clock, so it does not build on Approval.
class RequestFields : public testing::TestWithParam<RequestCase> { };

TEST_P(RequestFields, FollowKind)
{
    const RequestCase& c = GetParam();
    Json payload = Json::parse(R"({"tool_name":")" + c.tool + R"(","tool_input":)" + c.input + "}");
    Environment env;
    HookEvent event(payload, env);
    AgentSession session;
    session.id = "s1";
    session.agent = "claude";
    session.cwd = "/w";
    session.tty = "/dev/pts/3";
    session.pid = 200;
    session.host.tmuxPane = "%1";
    // Id and creation time are passed in, and the session supplies cwd, tty, pid and host; only
    // the texts, the path and the kind come from the event.
    ApprovalRequest r = ApprovalGate::buildRequest(event, session, "ID", 12.5);
    EXPECT_EQ(r.id, "ID");
    EXPECT_EQ(r.session, "s1");
    EXPECT_EQ(r.tool, c.tool);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.cwd, "/w");
    EXPECT_EQ(r.tty, "/dev/pts/3");
    EXPECT_EQ(r.pid, 200);
    EXPECT_EQ(r.created, 12.5);
    EXPECT_EQ(r.host, session.host);
    EXPECT_EQ(r.filePath, c.filePath);
    EXPECT_EQ(r.oldText, c.oldText);
    EXPECT_EQ(r.newText, c.newText);
    EXPECT_EQ(r.command, c.command);
    EXPECT_EQ(r.note, c.note);

    // Whatever the agent sent, the written request reads back whole through the application's reader.
    testsupport::TempDir dir;
    writeJSON(r, dir.file("request.json"));
    EXPECT_EQ(readJSON<ApprovalRequest>(dir.file("request.json")), r);
}

// `count` is a number of units, not of bytes: a unit may hold several bytes or several code
// points.
std::string repeated(const std::string& unit, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

const std::optional<std::string> absent;

// "a" with 200 combining acute accents: one character of 401 bytes.
const std::string accented = "a" + repeated("\xCC\x81", 200);
// As many as fit the room one text has in the request file.
const int accentedThatFit = static_cast<int>(ApprovalRequest::maxTextBytes / accented.size());

// A Write has only a new text. A shell command takes no path, even when its input names one.
// MultiEdit joins its parts with newlines and skips missing ones: old texts "a", none, "c" give
// "a\nc", while the new ones give "A\nB\nC". With an empty list both texts are "", and a top-level
// old_string is not used instead. Two limits apply to a text: 60,000 characters, so 70,000
// three-byte characters are cut to 180,000 bytes, and the bytes it takes in the file, which cuts
// the accented cases first.
INSTANTIATE_TEST_SUITE_P(Tools, RequestFields,
    testing::Values(
        RequestCase { "bashWithNote", "Bash", R"({"command":"make test","description":"Run tests","file_path":"/x"})",
            "shell", absent, absent, absent, "make test", "Run tests" },
        RequestCase { "shellWithoutNote", "run_terminal_command", R"({"command":""})", "shell", absent, absent, absent,
            "", absent },
        RequestCase { "write", "Write", R"({"file_path":"/w/new.txt","content":"hello\n"})", "write", "/w/new.txt",
            absent, "hello\n", absent, absent },
        RequestCase { "lowerCaseWrite", "write", R"({"content":""})", "write", absent, absent, "", absent, absent },
        RequestCase { "edit", "Edit", R"({"file_path":"a.cpp","old_string":"x","new_string":"y","replace_all":true})",
            "edit", "a.cpp", "x", "y", absent, absent },
        RequestCase { "searchReplace", "search_replace", R"({"file_path":"b.rs","old_string":"1"})", "edit", "b.rs",
            "1", absent, absent, absent },
        RequestCase { "multiEditMissingOld", "MultiEdit",
            R"({"file_path":"c.py","edits":[{"old_string":"a","new_string":"A"},{"new_string":"B"},{"old_string":"c","new_string":"C"}]})",
            "edit", "c.py", "a\nc", "A\nB\nC", absent, absent },
        RequestCase { "multiEditEmpty", "MultiEdit", R"({"edits":[],"old_string":"ignored"})", "edit", absent, "", "",
            absent, absent },
        RequestCase { "writeCappedByCharacters", "Write", R"({"content":")" + repeated("语", 70000) + R"("})", "write",
            absent, absent, repeated("语", 60000), absent, absent },
        RequestCase { "commandCapped", "Bash", R"({"command":")" + std::string(70000, 'c') + R"("})", "shell", absent,
            absent, absent, std::string(60000, 'c'), absent },
        // 40,000 characters are below the character cap but made a 16 MB request the application
        // never read: no card, and the Write ran unasked after the wait.
        RequestCase { "combiningMarksCappedByBytes", "Write",
            R"({"file_path":"/w/a.txt","content":")" + repeated(accented, 40000) + R"("})", "write", "/w/a.txt", absent,
            repeated(accented, accentedThatFit), absent, absent },
        RequestCase { "editOfCombiningMarksFitsBothTexts", "Edit",
            R"({"file_path":"/w/a.txt","old_string":")" + repeated(accented, 40000) + R"(","new_string":")"
                + repeated(accented, 30000) + R"("})",
            "edit", "/w/a.txt", repeated(accented, accentedThatFit), repeated(accented, accentedThatFit), absent,
            absent },
        // One character larger than the whole room is cut between its code points.
        RequestCase { "oneCharacterLargerThanTheRoom", "Write",
            R"({"content":"a)" + repeated("\xCC\x81", 600000) + R"("})", "write", absent, absent,
            "a" + repeated("\xCC\x81", (ApprovalRequest::maxTextBytes - 1) / 2), absent, absent },
        // Escapes count as written: a control character takes six bytes in the file, "/" two.
        RequestCase { "noteOfControlCharactersCappedByEscapes", "Bash",
            R"({"command":"ls","description":")" + repeated("\\u0001", 200000) + R"("})", "shell", absent, absent,
            absent, "ls", std::string(ApprovalRequest::maxTextBytes / 6, '\x01') },
        RequestCase { "pathOfSlashesCappedByEscapes", "Write",
            R"({"file_path":")" + std::string(600000, '/') + R"(","content":"x"})", "write",
            std::string(ApprovalRequest::maxTextBytes / 2, '/'), absent, "x", absent, absent }),
    testing::PrintToStringParamName());

// One event given to the reader with a size limit, and the texts the request must carry.
struct UnreadCase {
    const char* name;
    std::string tool;
    std::string input;
    // Size in bytes that separates the two ways of reading: a longer event is scanned instead of
    // parsed whole.
    std::size_t wholeLimit;
    // Expected textOmitted: set when a text the card shows was not read, not when it was merely
    // cut.
    bool omitted;
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> command;
    std::optional<std::string> note;
};

void PrintTo(const UnreadCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadText : public Approval, public testing::WithParamInterface<UnreadCase> { };

// An event too large to parse whole is scanned, and the scan keeps short texts only. A Write of 70 MB
// reached the card as an empty new file, a command as an empty command: the request must say that
// its text was not read.
TEST_P(UnreadText, IsNeverTakenForAnEmptyOne)
{
    const UnreadCase& c = GetParam();
    startApplication();
    // Goes through the reader with the case's limit, because the choice between scanning and
    // parsing whole is made there.
    runThroughReader(preToolUse(c.tool, c.input, "bypassPermissions"), c.wholeLimit);
    // Not reading the text must not stop the question: the request is still filed, and the allow
    // is still passed on.
    ASSERT_TRUE(sawPending) << "the call was not asked";
    EXPECT_EQ(sawPending->textOmitted, c.omitted);
    EXPECT_EQ(sawPending->oldText, c.oldText);
    EXPECT_EQ(sawPending->newText, c.newText);
    EXPECT_EQ(sawPending->command, c.command);
    EXPECT_EQ(sawPending->note, c.note);
    EXPECT_EQ(output, allowClaude);
    expectCleanedUp();
}

// Longer than the scan keeps; far shorter than what is parsed whole.
const std::string unreadText(PayloadScan::keptTextBytes, 'x');
// Every event below goes through the scan.
constexpr std::size_t scanLimit = 1024;

// A text left out by the scan is `absent`, and its short neighbours are still filled in: with a
// long old_string, new_string still arrives as "b". The 2,000-byte pad in shortTextsAreRead exists
// to push the event past 1,024 bytes, so that a short content goes through the scan. The last case
// uses the same long content as the first, but under maxInputBytes it is parsed whole and cut to
// 60,000 characters, so nothing counts as omitted.
INSTANTIATE_TEST_SUITE_P(PastTheLimit, UnreadText,
    testing::Values(
        UnreadCase { "writeContent", "Write", R"({"file_path":"/w/big.txt","content":")" + unreadText + R"("})",
            scanLimit, true, absent, absent, absent, absent },
        UnreadCase { "editOldText", "Edit",
            R"({"file_path":"/w/a.cpp","old_string":")" + unreadText + R"(","new_string":"b"})", scanLimit, true,
            absent, "b", absent, absent },
        UnreadCase { "editNewText", "Edit",
            R"({"file_path":"/w/a.cpp","old_string":"a","new_string":")" + unreadText + R"("})", scanLimit, true, "a",
            absent, absent, absent },
        // The scan keeps no arrays: the edits were not read, however short each one is.
        UnreadCase { "multiEditEdits", "MultiEdit",
            R"({"file_path":"/w/a.cpp","edits":[{"old_string":"a","new_string":")" + unreadText + R"("}]})", scanLimit,
            true, absent, absent, absent, absent },
        UnreadCase { "notebookSource", "NotebookEdit",
            R"({"notebook_path":"/w/n.ipynb","new_source":")" + unreadText + R"("})", scanLimit, true, absent, absent,
            absent, absent },
        UnreadCase { "bashCommand", "Bash", R"({"command":")" + unreadText + R"(","description":"Clean"})", scanLimit,
            true, absent, absent, absent, "Clean" },
        // The note only explains the command; the card shows the command.
        UnreadCase { "bashNoteOnly", "Bash", R"({"command":"ls","description":")" + unreadText + R"("})", scanLimit,
            false, absent, absent, "ls", absent },
        UnreadCase { "shortTextsAreRead", "Write",
            R"({"file_path":"/w/a.txt","content":"hello","pad":")" + std::string(2000, 'p') + R"("})", scanLimit, false,
            absent, "hello", absent, absent },
        // Cut at the character cap, as a text parsed whole is: shown cut, by design.
        UnreadCase { "keptTextIsCapped", "Write", R"({"content":")" + std::string(61000, 'c') + R"("})", scanLimit,
            false, absent, std::string(60000, 'c'), absent, absent },
        UnreadCase { "parsedWholeIsRead", "Write", R"({"content":")" + unreadText + R"("})", maxInputBytes, false,
            absent, std::string(60000, 'x'), absent, absent }),
    testing::PrintToStringParamName());

struct AnswerCase {
    const char* name;
    // Written as { allow, reason }; std::nullopt means that the decision carries no reason.
    ApprovalDecision decision;
    std::string agent;
    std::string bytes;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class Answer : public testing::TestWithParam<AnswerCase> { };

// Compares whole strings, so key order and escaping are fixed as well as the content.
TEST_P(Answer, ExactBytes)
{
    EXPECT_EQ(ApprovalGate::answer(GetParam().decision, GetParam().agent), GetParam().bytes);
}

// A reason given with an allow is dropped, and a deny without one gets the default sentence.
// Quotes are escaped, but "/" and non-ASCII text stay as they are, unlike in the request file,
// where "/" takes two bytes. For "grok" the decision, and on a deny the reason, are repeated at
// the top level beside hookSpecificOutput.
INSTANTIATE_TEST_SUITE_P(Decisions, Answer,
    testing::Values(AnswerCase { "allow", { true, std::nullopt }, "claude",
                        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})" },
        AnswerCase { "allowDropsReason", { true, "fine" }, "claude",
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})" },
        AnswerCase { "deny", { false, std::nullopt }, "claude",
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected by the user in the tarnlight notch."}})" },
        AnswerCase { "denyWithReason", { false, "别删 \"build\"/" }, "claude",
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"别删 \"build\"/"}})" },
        AnswerCase { "grokAllow", { true, "x" }, "grok",
            R"({"decision":"allow","hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})" },
        AnswerCase { "grokDeny", { false, std::nullopt }, "grok",
            R"({"decision":"deny","hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected by the user in the tarnlight notch."},"reason":"Rejected by the user in the tarnlight notch."})" }),
    testing::PrintToStringParamName());

TEST_F(Approval, RequestAndWaitingSessionWhileAsking)
{
    startApplication();
    run(preToolUse("Bash", bash, "bypassPermissions"));
    ASSERT_TRUE(sawPending);
    EXPECT_EQ(sawPending->kind, "shell");
    EXPECT_EQ(sawPending->command, "rm -rf build");
    EXPECT_EQ(sawPending->note, "Clean");
    // Equal to wallBase, not later: the request is stamped before the first sleep moves the clock.
    EXPECT_EQ(sawPending->created, wallBase);
    EXPECT_EQ(sessionWhileWaiting.state, SessionState::waiting);
    EXPECT_EQ(sessionWhileWaiting.detail, "等你在刘海批准");
    EXPECT_EQ(output, allowClaude);
    expectCleanedUp();
    // The detail shown while waiting must give way to the running step once the answer is there.
    EXPECT_EQ(session()->detail, "运行 rm -rf build");
    EXPECT_EQ(session()->toolTarget, "rm -rf build");
}

// The texts are capped, but a session field a payload filled with megabytes could still make a request
// the application never reads: the agent would wait the whole time for a card that never comes.
TEST_F(Approval, RequestTooLargeToReadIsNotAsked)
{
    startApplication();
    std::string payload = preToolUse("Bash", bash, "bypassPermissions");
    // The first "/work" in the payload is the value of cwd. With maxFileBytes letters in it, that
    // field alone makes the request too large, while the command and note stay short.
    payload.replace(payload.find("/work"), 5, "/" + std::string(ApprovalRequest::maxFileBytes, 'w'));
    run(payload);
    EXPECT_FALSE(sawPending);
    EXPECT_EQ(output, "");
    // Refusing to ask must happen at once, not after a wait that ran out.
    EXPECT_LT(elapsed, 1.0) << "the agent was held";
    EXPECT_FALSE(exists(pendingFile()));
}

TEST_F(Approval, HeartbeatStoppingEndsWait)
{
    startApplication();
    // Without an answer, the heartbeat is the one thing left that can end this wait early.
    answerWith.reset();
    heartbeatStopsAt = 30;
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, "");
    // The heartbeat counts as fresh for 5 s after its last touch. The wait may not end noticeably
    // sooner, and the upper bound allows 1.1 s more for noticing it: with the last touch near 30
    // s, the run ends between about 34.9 and 36.1 s.
    EXPECT_GT(elapsed - heartbeatStopsAt, 5.0 - 0.1);
    EXPECT_LE(elapsed - heartbeatStopsAt, 6.1);
    expectCleanedUp();
}

TEST_F(Approval, RemovedRequestEndsWait)
{
    startApplication();
    answerWith.reset();
    // Plays an application that withdraws the request after two seconds. Repeating the unlink on
    // later sleeps does no harm, as it just fails on a missing file.
    afterSleep = [this] {
        if (elapsed >= 2.0)
            ::unlink(pendingFile().c_str());
    };
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, "");
    // The missing file has to be noticed within 1.1 s.
    EXPECT_LE(elapsed, 2.0 + 1.1);
    expectCleanedUp();
}

TEST_F(Approval, DeadlineEndsWait)
{
    startApplication();
    answerWith.reset();
    // The heartbeat stays fresh and the request stays in place, so only approvalWait can end the
    // wait.
    run(preToolUse("Edit", edit, "acceptEdits"));
    EXPECT_EQ(output, "");
    EXPECT_GE(elapsed, SessionPaths::approvalWait);
    EXPECT_LT(elapsed, SessionPaths::approvalWait + 0.2);
    expectCleanedUp();
    // The detail shows the file name alone, although the event gave the path /w/a.cpp.
    EXPECT_EQ(session()->detail, "编辑 a.cpp");
}

// Esc in the terminal while the card waits: Claude Code stops the hook and ends the turn without an
// event, so the session must not stay running with its timer counting.
struct StopCase {
    const char* name;
    bool signal; // else the agent closes its end of the output pipe
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApprovalStopped : public Approval, public testing::WithParamInterface<StopCase> { };

TEST_P(ApprovalStopped, CleansUpWithoutAnswerAndLeavesTheTurnInterrupted)
{
    startApplication();
    // Makes the allow land in the same sleep in which the stop is raised, as onSleep writes the
    // decision before it calls afterSleep. The run then finds both at once, and the stop has to
    // win: nothing is printed and the decision file is removed.
    answerAt = 1.0;
    // The conditional picks one of the fixture's two flags as the target, which then turns true
    // once a second has passed.
    afterSleep = [this] { (GetParam().signal ? terminate : outputGone) = elapsed >= 1.0; };
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, "");
    EXPECT_LT(elapsed, 1.2);
    // Idle instead of running, since no later event would end this turn.
    expectCleanedUp(SessionState::idle);
    auto stored = session();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->detail, AgentSession::interruptedMarker);
    EXPECT_TRUE(stored->turnEnded);
    EXPECT_FALSE(stored->toolName);
    EXPECT_FALSE(stored->toolTarget);
}

INSTANTIATE_TEST_SUITE_P(Agents, ApprovalStopped,
    testing::Values(StopCase { "Signal", true }, StopCase { "OutputClosed", false }), testing::PrintToStringParamName());

TEST_F(Approval, HalfWrittenDecisionIsReadAgain)
{
    startApplication();
    // Cut off in the middle of a value. It must be taken as not ready yet, neither as an allow nor
    // as a deny.
    answerWith = R"({"allow":tr)";
    afterSleep = [this] {
        if (elapsed >= 0.5)
            answerWith = R"({"allow":false,"reason":"no"})";
    };
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output,
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"no"}})"
        "\n");
}

TEST_F(Approval, EndedSessionIsNotBroughtBack)
{
    startApplication();
    // Plays a session that ends while the card is up. The answer is still delivered, but updating
    // the session after the wait must not create its file anew.
    afterSleep = [this] { ::unlink(sessionFile("s1").c_str()); };
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, allowClaude);
    EXPECT_FALSE(session());
}

TEST_F(Approval, DecisionOfAnotherUserIsIgnored)
{
    // Giving a file to another owner with chown needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a file of another user";
    startApplication();
    // The callback must not write a decision of its own, or the run would accept that one and the
    // test would prove nothing.
    answerWith.reset();
    afterSleep = [this] {
        if (sawPending && !exists(decisionFile())) {
            writeFileAtomically(decisionFile(), R"({"allow":true})");
            // A fatal assertion is possible here because the lambda returns void; it leaves the
            // lambda, not the test.
            ASSERT_EQ(::chown(decisionFile().c_str(), 65534, 65534), 0);
        }
        // Ends the wait after three seconds, because the ignored decision does not.
        if (elapsed >= 3)
            ::unlink(pendingFile().c_str());
    };
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, "");
    // Includes the decision file: although it was not obeyed, it must be gone.
    expectCleanedUp();
}

TEST_F(Approval, SharedDataFolderIsLeftAlone)
{
    // Heartbeat and config are written first, so the folder's mode is the only thing that keeps
    // the run from asking. Unlike in the next test, not even the session is stored.
    startApplication();
    ::chmod(dataRoot.c_str(), 0777);
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_FALSE(sawPending);
    EXPECT_EQ(output, "");
    EXPECT_FALSE(session());
}

TEST_F(Approval, WritableDecisionsFolderDisablesGate)
{
    // The folders are made before the run so that it finds them with this mode. The separate chmod
    // is needed because the umask would strip the write bits for group and others from the mode
    // given to mkdir.
    startApplication();
    ::mkdir((dataRoot + "/approvals").c_str(), 0700);
    ::mkdir(SessionPaths::decisions().c_str(), 0700);
    ::chmod(SessionPaths::decisions().c_str(), 0733);
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_FALSE(sawPending);
    EXPECT_EQ(output, "");
    // The agent asks in its terminal; the island still shows the step.
    EXPECT_EQ(session()->state, SessionState::running);
}

// Another run already asks the island about this very call (the Grok tool also runs Claude Code's
// hooks). Leaving without an answer let the agent run the call unasked in a mode that does not ask.
class Duplicate : public Approval {
protected:
    // Differs from firstRequest, so the twin's file does not set sawPending. In these tests
    // sawPending therefore tells whether this run filed a request of its own.
    static constexpr const char* twinId = "00000000-0000-4000-8000-00000000000A";

    Duplicate()
    {
        startApplication();
        // No answer to this run's own request by default; tests that expect it to ask set one
        // themselves.
        answerWith.reset();
        // The session as the twin's run left it: stored as waiting before this run begins.
        waiting = runningSession();
        waiting.state = SessionState::waiting;
        waiting.detail = "等你在刘海批准";
        storeSession(waiting);
    }

    // The twin's request, as its run filed it a little earlier.
    void fileTwin(const std::string& payload)
    {
        Environment env;
        Json parsed = Json::parse(payload);
        writeJSON(
            ApprovalGate::buildRequest(HookEvent(parsed, env), waiting, twinId, wallBase - 1), pendingFile(twinId));
    }

    // Counts the marker files that runs leave in the decisions folder while they wait for another
    // run's answer. The names begin with a dot, which directory_iterator lists as well. The folder
    // must exist, or the iterator throws.
    int waiterMarkers() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(SessionPaths::decisions()))
            n += entry.path().filename().string().find(".waiter-") != std::string::npos;
        return n;
    }

    AgentSession waiting;
};

TEST_F(Duplicate, GivesTheAnswerTheTwinGets)
{
    std::string payload = preToolUse("Bash", bash, "bypassPermissions");
    fileTwin(payload);
    // The twin's request stays in place here, so its run still counts as a reader and the decision
    // must not be removed by this one.
    afterSleep = [this] {
        if (elapsed >= 2.0 && !exists(decisionFile(twinId)))
            writeFileAtomically(decisionFile(twinId), R"({"allow":false,"reason":"no"})");
    };
    run(payload);
    EXPECT_EQ(output,
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"no"}})"
        "\n");
    // The island shows one card: this run filed nothing of its own.
    EXPECT_FALSE(sawPending);
    EXPECT_EQ(countFiles(SessionPaths::pending()), 1);
    // The twin's run, here one that was killed, never read the decision: it stays for the island to
    // clean, and no marker of this run is left.
    EXPECT_TRUE(exists(decisionFile(twinId)));
    EXPECT_EQ(waiterMarkers(), 0);
    // The twin is not there to reset the state, so this run has to take the session out of
    // waiting.
    EXPECT_EQ(session()->state, SessionState::running);
}

TEST_F(Duplicate, AsksItselfWhenTheTwinEndsUnanswered)
{
    std::string payload = preToolUse("Bash", bash, "bypassPermissions");
    fileTwin(payload);
    // The twin's request vanishes without a decision. This run must then file its own request,
    // which sets sawPending, and gets its answer under its own id.
    afterSleep = [this] {
        if (elapsed >= 1.0)
            ::unlink(pendingFile(twinId).c_str());
        if (sawPending && !exists(decisionFile()))
            writeFileAtomically(decisionFile(), R"({"allow":true})");
    };
    run(payload);
    ASSERT_TRUE(sawPending);
    EXPECT_EQ(output, allowClaude);
    expectCleanedUp();
    EXPECT_EQ(waiterMarkers(), 0);
}

TEST_F(Duplicate, RemovesTheDecisionWhenLastToReadIt)
{
    std::string payload = preToolUse("Bash", bash, "bypassPermissions");
    fileTwin(payload);
    // The twin's run reads the answer and goes: request first, then (with a reader left) not the decision.
    afterSleep = [this] {
        // The decision is written before the request is removed, so when this run sees the request
        // gone, the answer is already there. Taking the missing request alone as unanswered would
        // put up a second card. With the twin gone, this run is the last reader and clears the
        // decision.
        if (elapsed >= 1.0 && !exists(decisionFile(twinId))) {
            writeFileAtomically(decisionFile(twinId), R"({"allow":true})");
            ::unlink(pendingFile(twinId).c_str());
        }
    };
    run(payload);
    EXPECT_EQ(output, allowClaude);
    EXPECT_EQ(countFiles(SessionPaths::pending()), 0);
    EXPECT_FALSE(exists(decisionFile(twinId)));
    EXPECT_EQ(waiterMarkers(), 0);
}

// Session, tool and command are equal here. When both events carry an id, differing ids alone make
// them separate calls, so each needs its own answer.
TEST_F(Duplicate, DifferentToolUseIdsAreNeverMerged)
{
    auto withId = [](const std::string& id) {
        Json payload = Json::parse(preToolUse("Bash", bash, "bypassPermissions"));
        payload["tool_use_id"] = id;
        return payload.dump();
    };
    fileTwin(withId("toolu_A"));
    answerWith = R"({"allow":true})";
    run(withId("toolu_B"));
    ASSERT_TRUE(sawPending);
    EXPECT_EQ(sawPending->toolUseId, "toolu_B");
    EXPECT_EQ(output, allowClaude);
    // The other call is still open, so its request must not be touched.
    EXPECT_TRUE(exists(pendingFile(twinId)));
}

TEST_F(Duplicate, StopsWithTheHeartbeat)
{
    std::string payload = preToolUse("Bash", bash, "bypassPermissions");
    fileTwin(payload);
    // Waiting on a twin's request follows the same heartbeat rule as waiting on one's own: 5 s of
    // freshness and up to 1.1 s to notice.
    heartbeatStopsAt = 3;
    run(payload);
    EXPECT_EQ(output, "");
    EXPECT_LE(elapsed, 3 + 6.1);
    EXPECT_EQ(waiterMarkers(), 0);
    EXPECT_EQ(session()->state, SessionState::running);
}

TEST_F(Duplicate, WaiterOfADeadRunDoesNotHoldTheDecision)
{
    // A marker left by a run that no longer exists.
    pid_t dead = ::fork();
    // The child leaves through _exit so that it neither runs exit handlers nor flushes output
    // buffers copied from the test. The waitpid that follows reaps it; until then the process id
    // would still exist as a zombie.
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // The marker name carries the request it waits for and the process id of the waiter, which is
    // how a marker can be matched to a run that is gone. It names firstRequest, so it concerns the
    // decision this run is about to read.
    std::string marker = SessionPaths::decisions() + "/." + SessionPaths::fileName(firstRequest) + ".waiter-"
        + std::to_string(dead) + "-x";
    writeFileAtomically(marker, "");
    answerWith = R"({"allow":true})";
    run(preToolUse("Bash", bash, "bypassPermissions"));
    EXPECT_EQ(output, allowClaude);
    // A marker of a live run would keep the decision in place for that run; this one must be
    // cleared together with the decision.
    EXPECT_FALSE(exists(marker));
    EXPECT_FALSE(exists(decisionFile()));
}

TEST_F(Approval, RequestOlderThanWaitDoesNotCount)
{
    startApplication();
    Json payload = Json::parse(preToolUse("Bash", bash, "bypassPermissions"));
    Environment env;
    // Its age is exactly approvalWait when the run starts, which already is too old: its own run
    // can no longer be waiting.
    ApprovalRequest stale = ApprovalGate::buildRequest(
        HookEvent(payload, env), runningSession(), "STALE", wallBase - SessionPaths::approvalWait);
    writeJSON(stale, pendingFile("STALE"));
    // A different command of the same session is another tool call.
    Json other = Json::parse(preToolUse("Bash", R"({"command":"ls"})", "bypassPermissions"));
    // Fresh and from the same session, so only the command tells it apart from this run's call.
    writeJSON(
        ApprovalGate::buildRequest(HookEvent(other, env), runningSession(), "OTHER", wallBase), pendingFile("OTHER"));

    run(payload.dump());
    // Neither file is taken for a twin, so the run asks for itself.
    EXPECT_TRUE(sawPending);
    EXPECT_EQ(output, allowClaude);
}

TEST_F(Approval, LaterOfTwoSimultaneousRunsWithdrawsAndTakesTheEarlierAnswer)
{
    startApplication();
    answerWith.reset();
    Json payload = Json::parse(preToolUse("Bash", bash, "bypassPermissions"));
    Environment env;
    // Sorts before firstRequest. Both requests are dated wallBase, so the time does not decide
    // which is earlier and the id has to.
    const std::string earlier = "00000000-0000-0000-0000-000000000000";
    // The twin's file appears between this run's check and its own request.
    bool filed = false;
    // The request for an id serves as the moment between the check for twins and the writing of
    // the file, so the first call plants the twin there.
    ctx.newRequestId = [&] {
        if (!filed) {
            filed = true;
            writeJSON(ApprovalGate::buildRequest(HookEvent(payload, env), runningSession(), earlier, wallBase),
                pendingFile(earlier));
            return firstRequest;
        }
        // Written as std::string so that both returns have the same type, which the lambda's
        // deduced return type requires. A request under this id would show up as a missing
        // firstRequest.
        return std::string("unexpected");
    };
    afterSleep = [&] {
        if (elapsed >= 1.0 && !exists(decisionFile(earlier)))
            writeFileAtomically(decisionFile(earlier), R"({"allow":true})");
    };
    run(payload.dump());
    EXPECT_EQ(output, allowClaude);
    EXPECT_FALSE(exists(pendingFile()));
    // Only the run's own request is withdrawn; the earlier one belongs to the other run.
    EXPECT_TRUE(exists(pendingFile(earlier)));
}

// The earlier run read the clock first but its file shows only once this run already waits: neither
// saw the other when it checked, and without a second look the island showed two cards for one call.
TEST_F(Approval, LaterRunWithdrawsWhenTheEarlierFileShowsWhileItWaits)
{
    startApplication();
    answerWith.reset();
    Json payload = Json::parse(preToolUse("Bash", bash, "bypassPermissions"));
    Environment env;
    const std::string earlier = "00000000-0000-0000-0000-000000000000";
    bool filed = false;
    // The first sleep comes when this run has already filed its request and waits. The twin
    // planted now is dated half a second earlier, so this run is the later one and has to look for
    // twins again during the wait.
    afterSleep = [&] {
        if (!filed) {
            filed = true;
            writeJSON(ApprovalGate::buildRequest(HookEvent(payload, env), runningSession(), earlier, wallBase - 0.5),
                pendingFile(earlier));
        }
        if (elapsed >= 2.0 && !exists(decisionFile(earlier)))
            writeFileAtomically(decisionFile(earlier), R"({"allow":true})");
    };
    run(payload.dump());
    EXPECT_EQ(output, allowClaude);
    EXPECT_FALSE(exists(pendingFile()));
    EXPECT_TRUE(exists(pendingFile(earlier)));
}

TEST(ApprovalCap, CountsCharactersNotBytes)
{
    EXPECT_EQ(ApprovalGate::capped(std::nullopt), std::nullopt);
    // Exactly 60,000 characters pass uncut. In the next check a character is two code points:
    // counting those would leave 30,000 thumbs, counting bytes 7,500.
    EXPECT_EQ(ApprovalGate::capped(std::string(60000, 'a')), std::string(60000, 'a'));
    // One thumb with its skin tone is one character of eight bytes.
    EXPECT_EQ(ApprovalGate::capped(repeated("👍🏽", 60001)), repeated("👍🏽", 60000));
}

}
