#include "agents/SessionRows.h"

#include "FakeTerminalHosting.h"
#include "agents/SessionAreaState.h"
#include "foundation/L10nScope.h"

#include <gtest/gtest.h>

namespace {

const char* const terminalApp = "com.apple.Terminal";

AgentSession session(const char* id, SessionState state = SessionState::running, double updated = 100)
{
    AgentSession s;
    s.id = id;
    s.agent = "claude";
    s.state = state;
    s.updated = updated;
    s.prompt = std::string("prompt of ") + id;
    return s;
}

AgentSession inTerminal(AgentSession s, const char* tty)
{
    s.tty = tty;
    s.host = hostOf(terminalApp);
    return s;
}

// The rows of one island over a session list, a window list and a tty map the tests set.
class SessionRowsTest : public ::testing::Test {
protected:
    SessionRows rows()
    {
        SessionRows::Environment env;
        env.sessions = [this]() -> const std::vector<AgentSession>& { return sessions; };
        env.hosts = &hosts;
        env.promoOn = [this] { return promo; };
        env.debug = [this](const QString& line) { debugLines.push_back(line); };
        return SessionRows(state, env);
    }

    void apply()
    {
        rows().applyRows();
        // The invariant every rebuild keeps: each id of rowSessions is a row.
        for (const auto& [id, list] : state.rowSessions) {
            EXPECT_FALSE(list.empty());
            EXPECT_TRUE(std::any_of(
                state.terminals.begin(), state.terminals.end(), [id](const TerminalWindow& w) { return w.id == id; }))
                << "row " << id << " has sessions but no row";
        }
    }

    std::vector<std::uint32_t> rowIDs() const
    {
        std::vector<std::uint32_t> ids;
        for (const TerminalWindow& w : state.terminals)
            ids.push_back(w.id);
        return ids;
    }

    std::vector<std::string> sessionIDs(std::uint32_t row) const
    {
        std::vector<std::string> ids;
        auto found = state.rowSessions.find(row);
        if (found != state.rowSessions.end()) {
            for (const AgentSession& s : found->second)
                ids.push_back(s.id);
        }
        return ids;
    }

    std::string top(std::uint32_t row) const
    {
        const AgentSession* s = SessionRows::topSession(state, row);
        return s ? s->id : std::string("(none)");
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    SessionAreaState state;
    std::vector<AgentSession> sessions;
    FakeTerminalHosting hosts;
    bool promo = false;
    std::vector<QString> debugLines;
};

TEST(SyntheticID, IsFnv1aOverTheUtf8BytesWithBit31Set)
{
    EXPECT_EQ(SessionRows::syntheticID(""), 0x811C9DC5u);
    EXPECT_EQ(SessionRows::syntheticID("abc"), 0x9A47E90Bu);
    // "é" is the two bytes C3 A9: FNV-1a over them by hand.
    std::uint32_t h = 2166136261u;
    for (unsigned char b : { 0xC3, 0xA9 })
        h = (h ^ b) * 16777619u;
    EXPECT_EQ(SessionRows::syntheticID("\xC3\xA9"), h | 0x80000000u);
    // A NUL inside the id counts as a byte like any other, and a "/" is no separator.
    EXPECT_NE(SessionRows::syntheticID(std::string_view("a\0b", 3)), SessionRows::syntheticID("ab"));
    EXPECT_TRUE(SessionRows::isSynthetic(SessionRows::syntheticID("x/../y")));
}

TEST_F(SessionRowsTest, NoSessionsAndNoWindowsGiveNoRows)
{
    apply();
    EXPECT_TRUE(state.terminals.empty());
    EXPECT_TRUE(state.rowSessions.empty());
}

TEST_F(SessionRowsTest, WindowsWithoutSessionsAreRowsWithoutSessions)
{
    state.rawTerminals = { { 5, "one" }, { 9, "two" } };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5, 9 }));
    EXPECT_TRUE(state.rowSessions.empty());
    EXPECT_EQ(SessionRows::topSession(state, 5), nullptr);
    EXPECT_EQ(SessionRows::topSession(state, 9), nullptr);
}

TEST_F(SessionRowsTest, TwoMappedSessionsShareTheirWindowRowInStoreOrder)
{
    state.rawTerminals = { { 5, "win" } };
    hosts.map = { { "/dev/ttys001", 5 }, { "/dev/ttys002", 5 } };
    sessions = { inTerminal(session("a", SessionState::running, 100), "/dev/ttys001"),
        inTerminal(session("b", SessionState::running, 200), "/dev/ttys002") };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5 }));
    EXPECT_EQ(sessionIDs(5), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(top(5), "b") << "the more recently updated of two running sessions";

    sessions[1].updated = 100;
    apply();
    EXPECT_EQ(top(5), "a") << "equal updated keeps the earlier session";

    sessions[0].state = SessionState::waiting;
    sessions[0].updated = 1;
    sessions[1].updated = 500;
    apply();
    EXPECT_EQ(top(5), "a") << "a waiting session wins over a newer running one";
}

TEST_F(SessionRowsTest, TopSessionRanksWaitingErrorRunningDoneIdle)
{
    state.rawTerminals = { { 5, "win" } };
    hosts.map = { { "t", 5 } };
    const SessionState order[]
        = { SessionState::idle, SessionState::done, SessionState::running, SessionState::error, SessionState::waiting };
    for (std::size_t i = 0; i < std::size(order); ++i) {
        sessions.clear();
        for (std::size_t j = 0; j <= i; ++j)
            sessions.push_back(inTerminal(session(("s" + std::to_string(j)).c_str(), order[j], 900.0 - j), "t"));
        apply();
        EXPECT_EQ(top(5), "s" + std::to_string(i)) << "up to " << text(order[i]);
    }
}

TEST_F(SessionRowsTest, AnUnmappedTerminalSessionStaysSyntheticUntilTheMapKnowsIt)
{
    state.rawTerminals = { { 5, "win" } };
    sessions = { inTerminal(session("a"), "/dev/ttys001") };
    apply();
    const std::uint32_t synthetic = SessionRows::syntheticID("a");
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5, synthetic }));
    EXPECT_EQ(sessionIDs(synthetic), (std::vector<std::string> { "a" }));

    hosts.map = { { "/dev/ttys001", 7 } };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5, synthetic })) << "window 7 is not listed";

    hosts.map = { { "/dev/ttys001", 5 } };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5 }));
    EXPECT_EQ(sessionIDs(5), (std::vector<std::string> { "a" }));
}

TEST_F(SessionRowsTest, AnotherHostWhoseTtyIsInTheMapStaysSynthetic)
{
    state.rawTerminals = { { 5, "win" } };
    hosts.map = { { "/dev/ttys001", 5 } };
    AgentSession s = inTerminal(session("a"), "/dev/ttys001");
    s.host = hostOf("com.googlecode.iterm2");
    sessions = { s };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { 5, SessionRows::syntheticID("a") }));
    EXPECT_TRUE(sessionIDs(5).empty());
}

TEST_F(SessionRowsTest, PromoModeListsNoWindowAndGivesEverySessionItsOwnRow)
{
    promo = true;
    state.rawTerminals = { { 5, "win" } };
    hosts.map = { { "/dev/ttys001", 5 } };
    sessions = { inTerminal(session("a"), "/dev/ttys001"), session("b") };
    apply();
    EXPECT_EQ(rowIDs(), (std::vector<std::uint32_t> { SessionRows::syntheticID("a"), SessionRows::syntheticID("b") }));
}

TEST_F(SessionRowsTest, TheDebugLineComesOnlyWhenTheRowsChange)
{
    state.rawTerminals = { { 5, "win" } };
    apply();
    apply();
    sessions = { session("a") };
    apply();
    sessions[0].prompt = "new title";
    apply();
    apply();
    EXPECT_EQ(debugLines, (std::vector<QString> { "terminals 1", "terminals 2", "terminals 2" }));
}

TEST_F(SessionRowsTest, SessionTitles)
{
    struct Case {
        const char* name;
        const char* id;
        const char* agent;
        const char* prompt;
        const char* cwd;
        QString expected;
    };
    const Case cases[] = {
        { "PromptUnchanged", "a", "claude", "fix the\ttests", "/x/proj", "fix the\ttests" },
        { "AgentAndFolder", "a", "claude", "", "/Users/me/proj", QStringLiteral("Claude Code \u00B7 proj") },
        { "TrailingSlash", "a", "grok", "", "/Users/me/proj/", QStringLiteral("Grok \u00B7 proj") },
        { "NoFolder", "a", "codex", "", "", "Codex" },
        { "RootFolderHasNoName", "a", "codex", "", "/", "Codex" },
        { "HermesGateway", "hermes-gateway", "hermes", "", "/x/y", "Hermes gateway" },
        { "UnknownAgentCapitalised", "a", "gemini-cli", "", "", "Gemini-Cli" },
        { "EmptyAgentIsAI", "a", "", "", "", "AI" },
        { "AgentCaseIgnored", "a", "DeepSeek", "", "", "DeepSeek" },
    };
    for (const Case& c : cases) {
        AgentSession s = session(c.id);
        s.agent = c.agent;
        s.prompt = c.prompt;
        s.cwd = c.cwd;
        EXPECT_EQ(SessionRows::sessionTitle(s), c.expected) << c.name;
    }
}

TEST_F(SessionRowsTest, BadSessionsStillGetRowsInBoundedTime)
{
    std::vector<AgentSession> list;
    for (int i = 0; i < 5000; ++i) {
        AgentSession s = session(("id/" + std::to_string(i)).c_str(), static_cast<SessionState>(i % 5), i);
        s.prompt = i % 2 ? std::string("\x01\xFF\xFE bad \n title", 15) : std::string();
        s.cwd = std::string("/a\0b/", 5);
        s.pid = 0;
        s.tty = "/dev/ttys001";
        s.host = hostOf(terminalApp);
        list.push_back(s);
    }
    AgentSession nul = session("x");
    nul.id = std::string("nul\0id", 6);
    list.push_back(nul);
    sessions = list;
    state.rawTerminals = { { 5, "win" } };
    hosts.map = { { "/dev/ttys001", 5 } };
    apply();
    EXPECT_EQ(sessionIDs(5).size(), 5000u);
    EXPECT_EQ(state.terminals.size(), 2u);
}

TEST_F(SessionRowsTest, ProtectedIDsAreAlwaysEmpty)
{
    SessionAreaState area;
    area.shownID = 5;
    EXPECT_TRUE(SessionRows::protectedIDs(area).empty());
}

}
