/*
 * Feeds hook events to the program under test and checks the session record they leave behind. A
 * test may first store a session, set variables or move the clock through `elapsed`; it then calls
 * run() with a payload and compares what session() reads back. One large table of events is
 * instantiated twice, for payloads with snake_case keys and for payloads with camelCase keys.
 * Smaller tables cover prompt text and permission mode, and single tests cover what happens across
 * several events or with a missing or unreadable record. Expected values that equal the stored
 * ones show which fields an event must leave alone.
 */
#include "HookFixture.h"
#include "records/SessionPaths.h"

#include <gtest/gtest.h>

using namespace hooktest;

namespace {

// The stored session before the event: runningSession() in `priorState`, or none.
enum class Prior {
    // With this value check() stores nothing, so the event itself has to create the record or
    // leave none.
    none,
    running,
    waiting,
    idle,
};

// One event and the record expected after it. When `written` is false, check() stops once it has
// found no record, so the fields after it are only fillers.
struct EventCase {
    const char* name;
    std::string payload;
    Environment env;
    Prior prior;
    // What the file holds afterwards; `written` false means no file at all.
    bool written;
    SessionState state;
    std::string detail;
    // An empty optional demands that the field is absent from the record; it does not mean "not
    // checked".
    std::optional<std::string> toolName;
    std::optional<std::string> toolTarget;
    // True demands an end time equal to the event's own time; false demands that there is none.
    bool turnEndedNow;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture already brings GoogleTest's Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class EventTable : public HookFixture, public testing::WithParamInterface<EventCase> {
protected:
    void check()
    {
        const EventCase& c = GetParam();
        if (c.prior != Prior::none) {
            AgentSession s = runningSession();
            // Only the state is changed. A waiting or idle session therefore keeps the detail and
            // tool fields of the running one, which is why idle cases can still expect the make
            // detail.
            s.state = c.prior == Prior::waiting ? SessionState::waiting
                : c.prior == Prior::idle        ? SessionState::idle
                                                : SessionState::running;
            storeSession(s);
        }
        for (const auto& [k, v] : c.env)
            setEnv(k, v);
        // Moving the clock off its base lets the checks below tell a time written by this event
        // from one that was stored before.
        elapsed = 5;
        run(c.payload);
        // None of the events in these tables may print anything to standard output.
        EXPECT_EQ(output, "");
        auto s = session();
        // ASSERT leaves the function when the two differ, so the return below is reached only when
        // a missing record was expected.
        ASSERT_EQ(s.has_value(), c.written);
        if (!s)
            return;
        EXPECT_EQ(s->state, c.state);
        EXPECT_EQ(s->detail, c.detail);
        EXPECT_EQ(s->toolName, c.toolName);
        EXPECT_EQ(s->toolTarget, c.toolTarget);
        // The stored session has no end time, so the second branch catches an event that ends the
        // turn by mistake, such as a stop that belongs to an older prompt.
        if (c.turnEndedNow)
            EXPECT_EQ(s->turnEnded, wallBase + 5);
        else
            EXPECT_FALSE(s->turnEnded);
        // The common update happens for every event that keeps the file.
        EXPECT_EQ(s->updated, wallBase + 5);
        // These hold for a new record and for an existing one alike, whatever the event was.
        EXPECT_EQ(s->pid, 200);
        EXPECT_EQ(s->tty, "/dev/pts/3");
        // Only the presence of a mode is checked here; the PermissionKept table checks its value.
        EXPECT_TRUE(s->permissionMode);
    }
};

TEST_P(EventTable, UpdatesSession)
{
    check();
}

// The first two are the tool fields the stored session is expected to carry. Cases that name them
// after an event show that the fields were left alone: a PostToolUseFailure for Read still expects
// Bash and make.
const std::optional<std::string> bash = "Bash";
const std::optional<std::string> make = "make";
const std::optional<std::string> none;

// Rules these cases pin down: a stop whose prompt id differs from the stored one changes no state,
// so "p0" is stale while "p1" ends the turn, and a stop failure without an id ends it too. A
// notification type outweighs the message, so "auth_success" does nothing although its text says
// permission. Texts are cut to their first line with content and trimmed: "\n  All done.
// \nDetails" gives "All done.". A failure takes its detail from the assistant message, then the
// error details, then the error code, and last a fixed text; an empty message counts as missing.
INSTANTIATE_TEST_SUITE_P(ClaudeCode, EventTable,
    testing::Values(
        EventCase { "startFresh", R"({"hook_event_name":"SessionStart","session_id":"s1","source":"startup"})", {},
            Prior::running, true, SessionState::idle, "", bash, make, false },
        EventCase { "startCompactKeepsRunning",
            R"({"hook_event_name":"SessionStart","session_id":"s1","source":"compact"})", {}, Prior::running, true,
            SessionState::running, "运行 make", bash, make, false },
        EventCase { "startCreatesIdleRecord", R"({"hook_event_name":"SessionStart","session_id":"s1"})", {},
            Prior::none, true, SessionState::idle, "", none, none, false },
        EventCase { "preToolUseEdit",
            R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Edit","tool_input":{"file_path":"/w/src/main.cpp"}})",
            {}, Prior::idle, true, SessionState::running, "编辑 main.cpp", "Edit", "main.cpp", false },
        EventCase { "preToolUseWithoutToolName", R"({"hook_event_name":"PreToolUse","session_id":"s1"})", {},
            Prior::idle, true, SessionState::running, "", none, none, false },
        EventCase { "postToolUseEndsWaiting",
            R"({"hook_event_name":"PostToolUse","session_id":"s1","tool_name":"Bash","tool_input":{"command":"ls -la\nrm x"}})",
            {}, Prior::waiting, true, SessionState::running, "运行 ls -la", bash, make, false },
        EventCase { "postToolUseKeepsRunningDetail",
            R"({"hook_event_name":"PostToolUseFailure","session_id":"s1","tool_name":"Read","tool_input":{"file_path":"/a"}})",
            {}, Prior::running, true, SessionState::running, "运行 make", bash, make, false },
        EventCase { "permissionPrompt",
            R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"permission_prompt","message":"x"})",
            {}, Prior::running, true, SessionState::waiting, "终端里等你批准", bash, make, false },
        EventCase { "permissionInMessageAnyCase",
            R"({"hook_event_name":"Notification","session_id":"s1","message":"Claude needs your PERMISSION to use Bash"})",
            {}, Prior::running, true, SessionState::waiting, "终端里等你批准", bash, make, false },
        EventCase { "idlePromptFinishesTurn",
            R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"idle_prompt"})", {},
            Prior::waiting, true, SessionState::done, "运行 make", bash, make, false },
        EventCase { "idleMessageFinishesTurn",
            R"({"hook_event_name":"Notification","session_id":"s1","message":"Claude is Waiting for your input"})", {},
            Prior::running, true, SessionState::done, "运行 make", bash, make, false },
        EventCase { "idlePromptLeavesIdleAlone",
            R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"idle_prompt"})", {},
            Prior::idle, true, SessionState::idle, "运行 make", bash, make, false },
        EventCase { "otherNotificationTypeChangesNothing",
            R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"auth_success","message":"permission granted"})",
            {}, Prior::running, true, SessionState::running, "运行 make", bash, make, false },
        EventCase { "stopEndsTurn",
            R"({"hook_event_name":"Stop","session_id":"s1","prompt_id":"p1","last_assistant_message":"\n  All done.  \nDetails"})",
            {}, Prior::running, true, SessionState::done, "All done.", none, none, true },
        EventCase { "stopOfOlderPromptIsStale",
            R"({"hook_event_name":"Stop","session_id":"s1","prompt_id":"p0","last_assistant_message":"old"})", {},
            Prior::running, true, SessionState::running, "运行 make", bash, make, false },
        EventCase { "stopShutdownDeletes", R"({"hook_event_name":"Stop","session_id":"s1","reason":"shutdown"})", {},
            Prior::running, false, {}, "", none, none, false },
        EventCase { "stopChannelClosedDeletes",
            R"({"hook_event_name":"Stop","session_id":"s1","reason":"channel_closed"})", {}, Prior::running, false, {},
            "", none, none, false },
        EventCase { "stopFailureTakesFirstLineOfError",
            R"({"hook_event_name":"StopFailure","session_id":"s1","error":"rate_limit\nresets 1:10am"})", {},
            Prior::running, true, SessionState::error, "rate_limit", none, none, true },
        // "error" carries a category code; the readable texts come first.
        EventCase { "stopFailurePrefersAssistantMessage",
            R"({"hook_event_name":"StopFailure","session_id":"s1","error":"rate_limit","error_details":"429 Too Many Requests","last_assistant_message":"API Error: Rate limit reached\nretry later"})",
            {}, Prior::running, true, SessionState::error, "API Error: Rate limit reached", none, none, true },
        EventCase { "stopFailureThenErrorDetails",
            R"({"hook_event_name":"StopFailure","session_id":"s1","error":"rate_limit","error_details":"429 Too Many Requests","last_assistant_message":""})",
            {}, Prior::running, true, SessionState::error, "429 Too Many Requests", none, none, true },
        EventCase { "stopFailureWithoutError", R"({"hook_event_name":"StopFailure","session_id":"s1"})", {},
            Prior::running, true, SessionState::error, "出错", none, none, true },
        EventCase { "stopFailureOfOlderPromptIsStale",
            R"({"hook_event_name":"StopFailure","session_id":"s1","prompt_id":"p0","error":"x"})", {}, Prior::running,
            true, SessionState::running, "运行 make", bash, make, false },
        EventCase { "sessionEndDeletes", R"({"hook_event_name":"SessionEnd","session_id":"s1"})", {}, Prior::running,
            false, {}, "", none, none, false },
        EventCase { "unknownEventRefreshesOnly", R"({"hook_event_name":"PreCompact","session_id":"s1"})", {},
            Prior::running, true, SessionState::running, "运行 make", bash, make, false },
        EventCase { "subagentEventIgnored",
            R"({"hook_event_name":"Stop","session_id":"s1","subagent_type":"reviewer"})", {}, Prior::none, false, {},
            "", none, none, false },
        EventCase { "emptySubagentMarkerHandled",
            R"({"hook_event_name":"SessionStart","session_id":"s1","subagent_type":""})", {}, Prior::none, true,
            SessionState::idle, "", none, none, false },
        EventCase { "emptySessionIdFallsBack", R"({"hook_event_name":"SessionStart","sessionId":"","session_id":"s1"})",
            {}, Prior::none, true, SessionState::idle, "", none, none, false }),
    testing::PrintToStringParamName());

// The same checks for payloads with camelCase keys, where event names are in snake_case:
// "PreToolUse" under hookEventName writes nothing. The event name and session id may come from
// environment variables when the payload lacks them, but an empty id variable counts as no id. A
// cancelled turn goes to idle instead of done and still gets an end time, unless its prompt id is
// stale.
INSTANTIATE_TEST_SUITE_P(Grok, EventTable,
    testing::Values(
        EventCase { "preToolUse",
            R"({"hookEventName":"pre_tool_use","sessionId":"s1","toolName":"run_terminal_command","toolInput":{"command":"npm test"}})",
            {}, Prior::idle, true, SessionState::running, "运行 npm test", "run_terminal_command", "npm test", false },
        EventCase { "pascalCaseNameIgnored", R"({"hookEventName":"PreToolUse","sessionId":"s1","toolName":"Bash"})", {},
            Prior::none, false, {}, "", none, none, false },
        EventCase { "eventFromVariable", R"({"sessionId":"s1"})", { { "GROK_HOOK_EVENT", "stop_cancelled" } },
            Prior::running, true, SessionState::idle, "已中断", none, none, true },
        EventCase { "cancelOfOlderPromptIsStale",
            R"({"hookEventName":"stop_cancelled","sessionId":"s1","promptId":"p0"})", {}, Prior::running, true,
            SessionState::running, "运行 make", bash, make, false },
        EventCase { "stopFailure", R"({"hookEventName":"stop_failure","sessionId":"s1","error":"server_error"})", {},
            Prior::running, true, SessionState::error, "server_error", none, none, true },
        EventCase { "stopWithCamelCaseMessage",
            R"({"hookEventName":"stop","sessionId":"s1","lastAssistantMessage":"Tests pass."})", {}, Prior::running,
            true, SessionState::done, "Tests pass.", none, none, true },
        EventCase { "sessionIdFromVariable", R"({"hookEventName":"session_start"})", { { "GROK_SESSION_ID", "s1" } },
            Prior::none, true, SessionState::idle, "", none, none, false },
        EventCase { "emptySessionIdVariableWritesNothing", R"({"hookEventName":"session_start"})",
            { { "GROK_SESSION_ID", "" } }, Prior::none, false, {}, "", none, none, false },
        EventCase { "subagentIgnored", R"({"hookEventName":"stop","sessionId":"s1","subagentType":"explore"})", {},
            Prior::none, false, {}, "", none, none, false },
        EventCase { "notification",
            R"({"hookEventName":"notification","sessionId":"s1","notificationType":"permission_prompt"})", {},
            Prior::running, true, SessionState::waiting, "终端里等你批准", bash, make, false },
        EventCase { "sessionEnd", R"({"hookEventName":"session_end","sessionId":"s1"})", {}, Prior::running, false, {},
            "", none, none, false }),
    testing::PrintToStringParamName());

}

TEST_F(HookFixture, PromptSubmitStartsTurn)
{
    AgentSession prior = runningSession();
    // An end time from the previous turn is stored on purpose, so that the check further down
    // proves it was cleared and not merely absent.
    prior.turnEnded = wallBase - 15;
    storeSession(prior);
    elapsed = 2;
    // The two raw literals join into one JSON object. Inside them \n stays a backslash and an n,
    // which the JSON parser turns into a line break.
    run(R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","prompt_id":"p2","cwd":"/other",)"
        R"("prompt":"\n\n   Fix the failing test   \nthen commit"})");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, SessionState::running);
    // Blank lines in front are skipped, the first line with text is trimmed, and "then commit" is
    // dropped.
    EXPECT_EQ(s->prompt, "Fix the failing test");
    EXPECT_EQ(s->promptId, "p2");
    // The detail and the tool fields described the previous turn, so a new prompt has to empty
    // them.
    EXPECT_EQ(s->detail, "");
    EXPECT_EQ(s->cwd, "/other");
    // The turn starts at the event's own time, two seconds after the base.
    EXPECT_EQ(s->turnStarted, wallBase + 2);
    EXPECT_FALSE(s->turnEnded);
    EXPECT_FALSE(s->toolName);
    EXPECT_FALSE(s->toolTarget);
}

// A prompt as it arrives and the text that should end up in the record.
struct PromptCase {
    const char* name;
    std::string prompt; // as JSON text
    std::string stored;
};

void PrintTo(const PromptCase& c, std::ostream* os)
{
    *os << c.name;
}

class PromptText : public HookFixture, public testing::WithParamInterface<PromptCase> { };

TEST_P(PromptText, ShowsTheUsersWords)
{
    // The prompt is inserted without escaping, so each case brings its own quotes and JSON
    // escapes. No session is stored first, so the record that is read back comes from this event
    // alone.
    run(R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","prompt":)" + GetParam().prompt + "}");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->prompt, GetParam().stored);
}

// Complete tag blocks at the front are removed one after another, and only then is the first line
// with text taken. In ideOpenedFile the block goes, "\n1. trim it\n2. go" remains, and "1. trim
// it" is stored. A tag later in the text or a block without its closing tag is treated as the
// user's own words, and a prompt made of nothing but a block gives an empty text.
INSTANTIATE_TEST_SUITE_P(Prompts, PromptText,
    testing::Values(PromptCase { "plain", R"("fix it")", "fix it" },
        // An IDE puts the file it shows ahead of the words; the island showed that instead.
        PromptCase { "ideOpenedFile",
            R"("<ide_opened_file>The user opened the file /a/SKILL.md in the IDE.</ide_opened_file>\n1. trim it\n2. go")",
            "1. trim it" },
        PromptCase { "reminderThenFile",
            R"("  <system-reminder>\nbe brief\n</system-reminder>\n<ide_opened_file>x</ide_opened_file> do it")",
            "do it" },
        PromptCase { "tagLaterInTheTextStays", R"("see <system-reminder>x</system-reminder>")",
            "see <system-reminder>x</system-reminder>" },
        PromptCase { "unclosedBlockStays", R"("<ide_opened_file>half")", "<ide_opened_file>half" },
        PromptCase { "onlyBlocks", R"("<ide_opened_file>x</ide_opened_file>")", "" }),
    testing::PrintToStringParamName());

struct ModeCase {
    const char* name;
    std::string payload;
    // False means that the event meets no stored session and has to settle the mode by itself.
    bool stored;
    std::string mode;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PermissionKept : public HookFixture, public testing::WithParamInterface<ModeCase> { };

TEST_P(PermissionKept, OnlyAnEventThatNamesTheModeChangesIt)
{
    if (GetParam().stored) {
        AgentSession s = runningSession();
        // This value differs from both "default" and "unknown", so a kept, a replaced and a reset
        // mode can be told apart.
        s.permissionMode = "bypassPermissions";
        s.permissionSource = "payload";
        storeSession(s);
    }
    run(GetParam().payload);
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->permissionMode, GetParam().mode);
}

// With snake_case payloads the stored mode stays until an event names another one, and "unknown"
// appears only when nothing was stored. The last case uses the camelCase form, where the stored
// mode is not carried over: without a mode in the event the result is "unknown".
INSTANTIATE_TEST_SUITE_P(Events, PermissionKept,
    testing::Values(
        // Claude Code leaves the mode out of its Notification: the mode flipped to "unknown" exactly
        // while the session waited.
        ModeCase { "notificationKeepsMode",
            R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"permission_prompt"})", true,
            "bypassPermissions" },
        ModeCase { "sessionStartKeepsMode", R"({"hook_event_name":"SessionStart","session_id":"s1"})", true,
            "bypassPermissions" },
        ModeCase { "namedModeReplaces", R"({"hook_event_name":"Stop","session_id":"s1","permission_mode":"default"})",
            true, "default" },
        ModeCase { "newSessionWithoutModeIsUnknown", R"({"hook_event_name":"SessionStart","session_id":"s1"})", false,
            "unknown" },
        ModeCase {
            "grokWithoutModeResolvesAfresh", R"({"hookEventName":"notification","sessionId":"s1"})", true, "unknown" }),
    testing::PrintToStringParamName());

TEST_F(HookFixture, PromptWithoutIdClearsStoredId)
{
    // A session with a prompt id is stored first, so that the new prompt has something to clear.
    storeSession(runningSession());
    // The text arrives under "user_prompt" here, which must work just like "prompt".
    run(R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","user_prompt":"next"})");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->prompt, "next");
    EXPECT_FALSE(s->promptId);
    // Without an id the next stop can never be stale.
    run(R"({"hook_event_name":"Stop","session_id":"s1","prompt_id":"p9"})");
    // The id "p9" matches nothing seen before, so this would stay running if an earlier prompt id
    // had survived.
    EXPECT_EQ(session()->state, SessionState::done);
}

// Covers a record built from nothing but the event and the environment. The id outside ASCII must
// survive both as the key for the lookup and as the stored value, and "workspaceRoot" serves as
// the working directory.
TEST_F(HookFixture, NewRecordTakesIdentityFromEvent)
{
    setEnv("TERM_PROGRAM", "WezTerm");
    run(R"({"hookEventName":"session_start","sessionId":"会话1","workspaceRoot":"/w"})");
    auto s = session("会话1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "会话1");
    // The payload does not name the agent; its camelCase form is what sets it apart from the
    // snake_case events, whose records say "claude".
    EXPECT_EQ(s->agent, "grok");
    EXPECT_EQ(s->cwd, "/w");
    EXPECT_EQ(s->prompt, "");
    EXPECT_EQ(s->host.termProgram, "WezTerm");
    EXPECT_EQ(s->permissionMode, "unknown");
    // A source of "none" goes with the unknown mode: neither the event nor a stored session
    // supplied one.
    EXPECT_EQ(s->permissionSource, "none");
}

TEST_F(HookFixture, EventWithoutCwdKeepsStoredOne)
{
    storeSession(runningSession());
    // An empty directory counts as a missing one. PreCompact changes nothing else about the
    // session, so "/work" can only be the stored value.
    run(R"({"hook_event_name":"PreCompact","session_id":"s1","cwd":""})");
    EXPECT_EQ(session()->cwd, "/work");
}

TEST_F(HookFixture, UndecodableRecordIsReplaced)
{
    // This is valid JSON but does not decode as a session. The event has to treat it as no record
    // and write a complete one, instead of failing or leaving the file as it is.
    dir.write("data/sessions/s1.json", R"({"id":"s1","state":"paused"})");
    run(R"({"hook_event_name":"Stop","session_id":"s1"})");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, SessionState::done);
    // The stored text held no agent, so this value must come from the event.
    EXPECT_EQ(s->agent, "claude");
}

// Once a shutdown stop has removed the file, nothing of the old session may return. The same
// PreCompact event that leaves a stored session running finds no record here and creates an idle
// one with an empty prompt.
TEST_F(HookFixture, DeletedSessionStartsAfresh)
{
    storeSession(runningSession());
    run(R"({"hook_event_name":"Stop","session_id":"s1","reason":"shutdown"})");
    EXPECT_FALSE(exists(sessionFile("s1")));
    run(R"({"hook_event_name":"PreCompact","session_id":"s1"})");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->state, SessionState::idle);
    EXPECT_EQ(s->prompt, "");
}
