#include "agents/RowFacts.h"

#include "FakeTerminalHosting.h"
#include "agents/TerminalTitle.h"
#include "foundation/L10nScope.h"
#include "records/AgentSession.h"
#include "sessions/GrokActivity.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

const QString dot = QStringLiteral(" \u00B7 ");
constexpr double now = 1000;

AgentSession session(SessionState state, const char* agent = "claude")
{
    AgentSession s;
    s.id = "s1";
    s.agent = agent;
    s.state = state;
    s.cwd = "/home/me/proj";
    s.updated = 500;
    s.host = hostOf("com.googlecode.iterm2");
    return s;
}

TerminalLabel label(const char* title = "window", bool busy = false, const char* program = "")
{
    return { title, busy, program };
}

GrokActivity activity(std::optional<std::string> phase, std::optional<double> phaseAt,
    std::vector<GrokFileChange> files = {}, std::optional<std::int64_t> context = std::nullopt)
{
    GrokActivity a;
    a.phase = std::move(phase);
    a.phaseAt = phaseAt;
    a.files = std::move(files);
    a.contextPercent = context;
    return a;
}

// Row facts in English over a fake host table and a fake Grok cache.
class RowFactsTest : public ::testing::Test {
protected:
    TerminalFacts facts(const std::optional<AgentSession>& s, const TerminalLabel& l = label())
    {
        RowFactSources sources;
        sources.hosts = &hosts;
        sources.grokActivity = [this](const std::string& id) -> const GrokActivity* {
            auto found = grok.find(id);
            return found == grok.end() ? nullptr : &found->second;
        };
        sources.home = "/home/me";
        return terminalFacts(s ? &*s : nullptr, l, now, sources);
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    FakeTerminalHosting hosts;
    std::map<std::string, GrokActivity> grok;
};

struct StepExpectation {
    QString step;
    QString symbol;
    bool error = false;
};

TEST_F(RowFactsTest, WindowsWithoutSessionsReadTheTitle)
{
    struct Case {
        const char* name;
        TerminalLabel label;
        AgentKind agent;
        std::optional<SessionState> pill;
        StepExpectation step;
    };
    const Case cases[] = {
        { "BusyClaude", label("fixing", true, "claude"), AgentKind::claude, SessionState::running,
            { "claude", "terminal" } },
        { "IdleClaudeHasNoPill", label("fixing", false, "Claude"), AgentKind::claude, std::nullopt,
            { "Claude", "terminal" } },
        { "Codex", label("t", false, "node codex"), AgentKind::codex, std::nullopt, { "node codex", "terminal" } },
        { "Grok", label("t", false, "grok"), AgentKind::grok, std::nullopt, { "grok", "terminal" } },
        { "ClaudeBeforeCodex", label("t", false, "claude-codex"), AgentKind::claude, std::nullopt,
            { "claude-codex", "terminal" } },
        { "NoProgram", label("t"), AgentKind::terminal, std::nullopt, { "", "" } },
    };
    for (const Case& c : cases) {
        const TerminalFacts f = facts(std::nullopt, c.label);
        EXPECT_EQ(f.agent, c.agent) << c.name;
        EXPECT_EQ(f.project, c.label.title) << c.name;
        EXPECT_EQ(f.pill, c.pill) << c.name;
        EXPECT_EQ(f.step, c.step.step) << c.name;
        EXPECT_EQ(f.stepSymbol, c.step.symbol) << c.name;
        EXPECT_EQ(f.hostName, "Terminal") << c.name;
        EXPECT_FALSE(f.elapsed) << c.name;
        EXPECT_FALSE(f.interrupted) << c.name;
    }
    EXPECT_EQ(pillLabel(facts(std::nullopt, label("t", false, "claude"))), "");
}

TEST_F(RowFactsTest, Steps)
{
    struct Case {
        const char* name;
        AgentSession session;
        StepExpectation expected;
    };
    auto with = [](AgentSession s, auto change) {
        change(s);
        return s;
    };
    const Case cases[] = {
        { "WaitingWithTarget",
            with(session(SessionState::waiting), [](AgentSession& s) { s.toolTarget = "docs/notes.txt"; }),
            { "Needs approval" + dot + "docs/notes.txt", "hand.raised" } },
        { "WaitingWithEmptyTarget", with(session(SessionState::waiting), [](AgentSession& s) { s.toolTarget = ""; }),
            { "Needs approval", "hand.raised" } },
        { "ErrorIsLocalisedAndPlain", with(session(SessionState::error), [](AgentSession& s) { s.detail = "出错"; }),
            { "Error", "exclamationmark.triangle", true } },
        { "ErrorMarkdownMadePlain",
            with(session(SessionState::error), [](AgentSession& s) { s.detail = "**boom** in `x`"; }),
            { "boom in x", "exclamationmark.triangle", true } },
        { "InterruptedHasNoStep",
            with(session(SessionState::idle),
                [](AgentSession& s) {
                    s.detail = "已中断";
                    s.prompt = "p";
                }),
            { "", "" } },
        { "DoneDetailNotLocalised", with(session(SessionState::done), [](AgentSession& s) { s.detail = "出错"; }),
            { "出错", "checkmark" } },
        { "RunningBashWithTarget",
            with(session(SessionState::running),
                [](AgentSession& s) {
                    s.toolName = "Bash";
                    s.toolTarget = "npm test";
                }),
            { "Running npm test", "terminal" } },
        { "RunningBashWithoutTargetNamesTheTool",
            with(session(SessionState::running),
                [](AgentSession& s) {
                    s.toolName = "Bash";
                    s.toolTarget = "";
                }),
            { "Running Bash", "terminal" } },
        { "RunningPromptRule",
            with(session(SessionState::running), [](AgentSession& s) { s.prompt = "\n\n  **fix** the tests  \nmore"; }),
            { "fix the tests", "text.quote" } },
        { "IdlePromptRule", with(session(SessionState::idle), [](AgentSession& s) { s.prompt = "hello"; }),
            { "hello", "text.quote" } },
        { "IdleWithoutPrompt", session(SessionState::idle), { "", "" } },
        { "RunningWithEmptyToolNameFallsToPrompt",
            with(session(SessionState::running),
                [](AgentSession& s) {
                    s.toolName = "";
                    s.prompt = "p";
                }),
            { "p", "text.quote" } },
    };
    for (const Case& c : cases) {
        const TerminalFacts f = facts(c.session);
        EXPECT_EQ(f.step, c.expected.step) << c.name;
        EXPECT_EQ(f.stepSymbol, c.expected.symbol) << c.name;
        EXPECT_EQ(f.stepIsError, c.expected.error) << c.name;
    }
}

TEST_F(RowFactsTest, GrokPhasesAgainstTheToolName)
{
    AgentSession s = session(SessionState::running, "grok");
    s.toolName = "read_file";
    s.toolTarget = "a.txt";
    s.prompt = "p";

    grok["s1"] = activity("streaming_text", 600);
    EXPECT_EQ(facts(s).step, "Replying") << "a phase newer than the update wins over the tool";
    EXPECT_EQ(facts(s).stepSymbol, "text.bubble");

    grok["s1"] = activity("streaming_text", 400);
    EXPECT_EQ(facts(s).step, "Reading a.txt") << "an older phase loses to the tool";

    grok["s1"] = activity("streaming_text", 500);
    EXPECT_EQ(facts(s).step, "Reading a.txt") << "equal is not later";

    s.toolName.reset();
    EXPECT_EQ(facts(s).step, "Replying") << "without a tool even an old phase counts";
    grok["s1"] = activity("tool_call", 600);
    EXPECT_EQ(facts(s).step, "p") << "an unknown phase falls to the prompt";
    grok["s1"] = activity(std::nullopt, std::nullopt);
    EXPECT_EQ(facts(s).step, "p");

    // A Claude session never reads the Grok cache, even under the same id.
    grok["s1"] = activity("streaming_text", 600, { { "a", 5, 5 } }, 40);
    AgentSession claude = session(SessionState::running);
    claude.prompt = "p";
    const TerminalFacts f = facts(claude);
    EXPECT_EQ(f.step, "p");
    EXPECT_FALSE(f.add);
    EXPECT_FALSE(f.contextPercent);
}

TEST_F(RowFactsTest, GrokCounts)
{
    AgentSession s = session(SessionState::running, "Grok");
    grok["s1"] = activity(std::nullopt, std::nullopt, { { "a", 0, 1 }, { "b", 0, 2 } }, 0);
    TerminalFacts f = facts(s);
    EXPECT_EQ(f.agent, AgentKind::grok);
    EXPECT_FALSE(f.add);
    EXPECT_EQ(f.del, 3);
    EXPECT_EQ(f.contextPercent, 0) << "a context percentage is passed on as it is";

    grok["s1"] = activity(std::nullopt, std::nullopt,
        { { "a", std::numeric_limits<std::int64_t>::max(), -5 }, { "b", std::numeric_limits<std::int64_t>::max(), 0 } },
        std::numeric_limits<std::int64_t>::max());
    f = facts(s);
    EXPECT_EQ(f.add, std::numeric_limits<int>::max()) << "sums that overflow are capped";
    EXPECT_FALSE(f.del);
    EXPECT_EQ(f.contextPercent, std::numeric_limits<int>::max());

    grok.clear();
    f = facts(s);
    EXPECT_FALSE(f.add);
    EXPECT_FALSE(f.del);
    EXPECT_FALSE(f.contextPercent);
}

TEST_F(RowFactsTest, ElapsedTimes)
{
    struct Case {
        const char* name;
        SessionState state;
        const char* detail;
        std::optional<double> started;
        std::optional<double> ended;
        std::optional<double> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "RunningSinceStart", SessionState::running, "", 940, std::nullopt, 60 },
        { "WaitingSinceStart", SessionState::waiting, "", 400, 500, 600 },
        { "RunningWithoutStart", SessionState::running, "", std::nullopt, std::nullopt, std::nullopt },
        { "RunningStartInTheFuture", SessionState::running, "", 2000, std::nullopt, 0 },
        { "DoneTurn", SessionState::done, "", 100, 160, 60 },
        { "DoneEndBeforeStart", SessionState::done, "", 160, 100, std::nullopt },
        { "ErrorWithoutEnd", SessionState::error, "", 100, std::nullopt, std::nullopt },
        { "InterruptedIdle", SessionState::idle, "已中断", 100, 160, 60 },
        { "PlainIdle", SessionState::idle, "", 100, 160, std::nullopt },
        { "EndedAt1e300IsUnknown", SessionState::done, "", 100, 1e300, std::nullopt },
        { "StartedAtMinus1e300IsUnknown", SessionState::running, "", -1e300, std::nullopt, std::nullopt },
        { "NaNStartIsUnknown", SessionState::running, "", nan, std::nullopt, std::nullopt },
        { "NaNEndIsUnknown", SessionState::done, "", 100, nan, std::nullopt },
        { "InfiniteEndIsUnknown", SessionState::done, "", 100, inf, std::nullopt },
        { "JustFitsA32BitCount", SessionState::done, "", 0, 2147483647.0, 2147483647.0 },
        { "OneSecondBeyond", SessionState::done, "", 0, 2147483648.0, std::nullopt },
    };
    for (const Case& c : cases) {
        AgentSession s = session(c.state);
        s.detail = c.detail;
        s.turnStarted = c.started;
        s.turnEnded = c.ended;
        EXPECT_EQ(facts(s).elapsed, c.expected) << c.name;
    }
}

// A row's running clock asks for the frame of its next second; a clock that stands still asks nothing.
TEST(RowFactsElapsedTurn, TheNextSecondOfARunningClock)
{
    struct Case {
        const char* name;
        SessionState state;
        std::optional<double> started;
        std::optional<double> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "RunningOnAWholeSecond", SessionState::running, 940, 1 },
        { "RunningAQuarterPast", SessionState::running, 939.75, 0.75 },
        { "Waiting", SessionState::waiting, 999.5, 0.5 },
        { "StartInTheFutureShowsZeroUntilASecondPastIt", SessionState::running, 1010.25, 11.25 },
        { "WithoutStart", SessionState::running, std::nullopt, std::nullopt },
        { "NaNStart", SessionState::running, nan, std::nullopt },
        { "BeyondA32BitCount", SessionState::running, -1e300, std::nullopt },
        { "DoneStandsStill", SessionState::done, 900, std::nullopt },
        { "IdleStandsStill", SessionState::idle, 900, std::nullopt },
    };
    for (const Case& c : cases) {
        AgentSession s;
        s.id = "s";
        s.state = c.state;
        s.turnStarted = c.started;
        s.turnEnded = 950;
        const std::optional<double> turn = RowFacts::elapsedTurnIn(s, 1000);
        ASSERT_EQ(turn.has_value(), c.expected.has_value()) << c.name;
        if (!turn)
            continue;
        EXPECT_DOUBLE_EQ(*turn, *c.expected) << c.name;
        // Just before the turn the row shows the old second, at it the next.
        const double shown = *RowFacts::elapsed(s, false, 1000);
        EXPECT_EQ(std::floor(*RowFacts::elapsed(s, false, 1000 + *turn - 1e-6)), std::floor(shown)) << c.name;
        EXPECT_EQ(std::floor(*RowFacts::elapsed(s, false, 1000 + *turn)), std::floor(shown) + 1) << c.name;
    }
}

TEST_F(RowFactsTest, ProjectAndAgent)
{
    struct Case {
        const char* name;
        const char* cwd;
        const char* agent;
        QString project;
        AgentKind kind;
    };
    const Case cases[] = {
        { "LastFolder", "/home/me/proj", "claude", "proj", AgentKind::claude },
        { "Home", "/home/me", "claude", "~", AgentKind::claude },
        { "HomeWithTrailingSlash", "/home/me/", "claude", "~", AgentKind::claude },
        { "HomeTwoSlashesIsAFolderNamedMe", "/home/me//", "claude", "me", AgentKind::claude },
        { "TrailingSlash", "/a/", "CLAUDE", "a", AgentKind::claude },
        { "RootHasNoNameSoTheTitleShows", "/", "codex", "window", AgentKind::codex },
        { "EmptyGivesTheTitle", "", "workbuddy", "window", AgentKind::workbuddy },
        { "UnknownAgentIsATerminal", "/x/y", "gemini", "y", AgentKind::terminal },
        { "TerminalAgent", "/x/y", "terminal", "y", AgentKind::terminal },
    };
    for (const Case& c : cases) {
        AgentSession s = session(SessionState::idle, c.agent);
        s.cwd = c.cwd;
        const TerminalFacts f = facts(s);
        EXPECT_EQ(f.project, c.project) << c.name;
        EXPECT_EQ(f.agent, c.kind) << c.name;
    }
}

TEST_F(RowFactsTest, SessionsNameTheirHostAndCarryTheirStateAsPill)
{
    AgentSession s = session(SessionState::idle);
    s.detail = "已中断";
    TerminalFacts f = facts(s);
    EXPECT_EQ(f.hostName, "iTerm");
    EXPECT_EQ(f.pill, SessionState::idle);
    EXPECT_TRUE(f.interrupted);
    EXPECT_EQ(pillLabel(f), "Interrupted");

    s.detail = "已中断 ";
    EXPECT_FALSE(facts(s).interrupted) << "the marker is compared exactly";
    s.state = SessionState::done;
    s.detail = "已中断";
    EXPECT_FALSE(facts(s).interrupted) << "only an idle session is interrupted";
}

TEST(RowFactsLines, ToolLines)
{
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    struct Case {
        const char* name;
        QString target;
        QString text;
        const char* symbol;
    };
    const Case cases[] = {
        { "search_replace", "a.c", "Editing a.c", "pencil" },
        { "Edit", "a.c", "Editing a.c", "pencil" },
        { "MultiEdit", "", "Editing MultiEdit", "pencil" },
        { "write", "a.c", "Writing a.c", "square.and.pencil" },
        { "Write", "a.c", "Writing a.c", "square.and.pencil" },
        { "run_terminal_command", "ls", "Running ls", "terminal" },
        { "Bash", "ls", "Running ls", "terminal" },
        { "read_file", "a.c", "Reading a.c", "doc.text" },
        { "Read", "a.c", "Reading a.c", "doc.text" },
        { "grep", "x", "Searching", "magnifyingglass" },
        { "Grep", "x", "Searching", "magnifyingglass" },
        { "Glob", "x", "Searching", "magnifyingglass" },
        { "list_dir", "x", "Searching", "magnifyingglass" },
        { "web_fetch", "u", "Browsing the web", "globe" },
        { "web_search", "u", "Browsing the web", "globe" },
        { "WebFetch", "u", "Browsing the web", "globe" },
        { "WebSearch", "u", "Browsing the web", "globe" },
        { "spawn_subagent", "t", "Running a subagent", "arrow.triangle.branch" },
        { "Task", "t", "Running a subagent", "arrow.triangle.branch" },
        { "todo_write", "t", "Planning", "checklist" },
        { "bash", "ls", "bash", "wrench.and.screwdriver" },
        { "mcp__x__y", "", "mcp__x__y", "wrench.and.screwdriver" },
    };
    for (const Case& c : cases) {
        const RowStep step = RowFacts::toolLine(QString::fromUtf8(c.name), c.target);
        EXPECT_EQ(step.text, c.text) << c.name;
        EXPECT_EQ(step.symbol, c.symbol) << c.name;
        EXPECT_FALSE(step.error) << c.name;
    }
    // A target holding the template's own marks is text, never a template.
    EXPECT_EQ(RowFacts::toolLine("Bash", "echo %@ %d %%").text, "Running echo %@ %d %%");
}

TEST(RowFactsLines, PhaseLines)
{
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    EXPECT_EQ(RowFacts::phaseLine("streaming_reasoning"), (RowStep { "Thinking", "brain", false }));
    EXPECT_EQ(RowFacts::phaseLine("streaming_text"), (RowStep { "Replying", "text.bubble", false }));
    EXPECT_EQ(RowFacts::phaseLine("waiting_for_model"), (RowStep { "Waiting for the model", "hourglass", false }));
    EXPECT_EQ(RowFacts::phaseLine("Streaming_text"), std::nullopt);
    EXPECT_EQ(RowFacts::phaseLine(""), std::nullopt);
    EXPECT_EQ(RowFacts::phaseLine(std::nullopt), std::nullopt);
}

TEST(RowFactsLines, PillLabels)
{
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    struct Case {
        std::optional<SessionState> pill;
        bool interrupted;
        QString expected;
    };
    const Case cases[] = {
        { SessionState::running, false, "Running" },
        { SessionState::waiting, false, "Needs approval" },
        { SessionState::done, false, "Done" },
        { SessionState::error, false, "Error" },
        { SessionState::idle, false, "Idle" },
        { std::nullopt, false, "" },
        { SessionState::running, true, "Interrupted" },
        { std::nullopt, true, "Interrupted" },
    };
    for (const Case& c : cases) {
        TerminalFacts f;
        f.pill = c.pill;
        f.interrupted = c.interrupted;
        EXPECT_EQ(pillLabel(f), c.expected) << (c.pill ? text(*c.pill) : "none") << " " << c.interrupted;
    }
}

TEST(RowFactsLines, StateLabels)
{
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    FakeTerminalHosting hosts;
    struct Case {
        const char* name;
        SessionState state;
        const char* detail;
        bool synthetic;
        QString expected;
    };
    const Case cases[] = {
        { "RunningWithDetail", SessionState::running, "编辑 a.c", false, "Running \u00B7 Editing a.c" },
        { "RunningWithoutDetail", SessionState::running, "", true, "Running" },
        { "Waiting", SessionState::waiting, "x", false, "Needs approval" },
        { "Done", SessionState::done, "x", false, "Done" },
        { "Error", SessionState::error, "x", true, "Error" },
        { "IdleSyntheticNamesTheHost", SessionState::idle, "", true, "iTerm \u00B7 Idle" },
        { "IdleWindowRowIsEmpty", SessionState::idle, "", false, "" },
    };
    for (const Case& c : cases) {
        AgentSession s = session(c.state);
        s.detail = c.detail;
        EXPECT_EQ(stateLabel(s, c.synthetic, hosts), c.expected) << c.name;
    }
}

TEST_F(RowFactsTest, BadTextsGiveTheirFallbacks)
{
    AgentSession s = session(SessionState::running, "\xFF\xFE");
    s.prompt = std::string("\x01\x02 \xC3\x28 tail\n", 12);
    s.cwd = std::string("/a\0b", 4);
    s.toolName = std::string("\xFF", 1);
    s.toolTarget = std::string("t\0u", 3);
    const TerminalFacts f = facts(s, label("\x7F"));
    EXPECT_EQ(f.agent, AgentKind::terminal);
    EXPECT_FALSE(f.step.isEmpty());
    EXPECT_EQ(f.stepSymbol, "wrench.and.screwdriver");
}

}
