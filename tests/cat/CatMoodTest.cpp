/*
 * Checks how a set of signals becomes a cat state, and how a state is explained in short lines of
 * text. Both use tables: a row's setUp fills a Signals, get() binds the session span and the
 * approval pointer to it, and the result of computeCatState() or catReason() is compared with the
 * row. The two functions are tested apart, so a reason may be asked for a state the signals would
 * not produce. Time windows are offsets from one fixed `now`, so no real clock takes part.
 */
#include "cat/CatMood.h"

#include "foundation/L10nScope.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "records/HostInfo.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

AgentSession session(
    SessionState state, std::string agent = "claude", std::string cwd = "/src/app", std::string detail = {})
{
    AgentSession s;
    // The id must be built before the moves below, which may leave `agent` and `cwd` empty. Two
    // sessions with the same agent and folder get the same id, so rows with several sessions vary
    // one of them.
    s.id = agent + cwd;
    s.state = state;
    s.agent = std::move(agent);
    s.cwd = std::move(cwd);
    s.detail = std::move(detail);
    return s;
}

// A mood's inputs with sessions and an approval kept alive beside the span and pointer that read them.
struct Signals {
    std::vector<AgentSession> sessions;
    std::optional<ApprovalRequest> approval;
    CatSignals in;

    const CatSignals& get()
    {
        // Bind again on every call: filling the vector can move its storage, and a copied Signals
        // would still point into the one it came from. The returned reference holds until the
        // sessions or the approval change, or this object goes away. Without an approval the
        // pointer is null.
        in.sessions = { sessions.data(), sessions.size() };
        in.approval = approval ? &*approval : nullptr;
        return in;
    }
};

// The fixed agent and folder show up in the reason lines as "Codex" and "tarn". A missing path and
// an empty one are different inputs here, though both mean that there is no file to name.
ApprovalRequest approval(std::string kind, std::optional<std::string> filePath = std::nullopt)
{
    ApprovalRequest r;
    r.agent = "codex";
    r.cwd = "/work/tarn";
    r.kind = std::move(kind);
    r.filePath = std::move(filePath);
    return r;
}

// A window is open while its end is later than this: now + 0.5 is open, now itself is closed.
constexpr double now = 1000;

TEST(CatMood, ComputesTheStateFromTheSignals)
{
    struct Row {
        const char* name;
        std::function<void(Signals&)> setUp;
        CatState expected;
    };
    // Rows with two signals at once pin which one wins: a forced state over an approval, an
    // approval over an error, a recent finish over two running sessions, focus over a running
    // session, and a running session over a quota reset. Keep such pairs when adding a state,
    // since a row with one signal says nothing about order.
    const std::vector<Row> rows = {
        { "nothing at all", [](Signals&) {}, CatState::fishing },
        { "an approval beats a fresh error",
            [](Signals& s) {
                s.approval = approval("edit");
                s.in.errorUntil = now + 5;
            },
            CatState::waiting },
        { "the error shows again once the approval is gone", [](Signals& s) { s.in.errorUntil = now + 5; },
            CatState::error },
        { "a session waiting for an answer", [](Signals& s) { s.sessions = { session(SessionState::waiting) }; },
            CatState::waiting },
        { "an external waiting notice", [](Signals& s) { s.in.externalWaitingUntil = now + 1; }, CatState::waiting },
        { "two running while one just finished",
            [](Signals& s) {
                s.sessions = { session(SessionState::running), session(SessionState::running, "codex") };
                s.in.happyUntil = now + 10;
            },
            CatState::happy },
        { "two running once the happy window closed",
            [](Signals& s) {
                s.sessions = { session(SessionState::running), session(SessionState::running, "codex") };
                // The same two sessions as in the row before, with the window closed at its very
                // end, so the count of running sessions decides.
                s.in.happyUntil = now;
            },
            CatState::busy },
        { "a chat message", [](Signals& s) { s.in.messageUntil = now + 3; }, CatState::message },
        { "focus beats a running session",
            [](Signals& s) {
                s.sessions = { session(SessionState::running) };
                s.in.focusing = true;
            },
            CatState::focusing },
        { "a running session beats a quota reset",
            [](Signals& s) {
                s.sessions = { session(SessionState::running) };
                s.in.eatUntil = now + 60;
            },
            CatState::working },
        { "a quota reset with nothing running", [](Signals& s) { s.in.eatUntil = now + 60; }, CatState::eating },
        { "music playing", [](Signals& s) { s.in.musicPlaying = true; }, CatState::music },
        { "03:00 with 121 s idle",
            [](Signals& s) {
                // At hour 3 an idle time of 121 s is enough for sleep, while at hour 6 even 599 s
                // is not, so the shorter night limit no longer holds by then.
                s.in.localHour = 3;
                s.in.idleSeconds = 121;
            },
            CatState::sleeping },
        { "06:00 with 599 s idle",
            [](Signals& s) {
                s.in.localHour = 6;
                s.in.idleSeconds = 599;
            },
            CatState::fishing },
        { "exactly 600 s idle at noon",
            [](Signals& s) {
                s.in.localHour = 12;
                // The daytime limit is strict: 600 s is still awake and 601 s is asleep.
                s.in.idleSeconds = 600;
            },
            CatState::fishing },
        { "601 s idle at noon",
            [](Signals& s) {
                s.in.localHour = 12;
                s.in.idleSeconds = 601;
            },
            CatState::sleeping },
        { "a forced state wins before forcedUntil",
            [](Signals& s) {
                // The pending approval would give `waiting` by itself. No music is playing either,
                // so a forced state needs no matching signal.
                s.approval = approval("shell");
                s.in.forcedCatState = CatState::music;
                s.in.forcedUntil = now + 0.5;
            },
            CatState::music },
        { "a forced state is over at forcedUntil",
            [](Signals& s) {
                s.in.forcedCatState = CatState::music;
                s.in.forcedUntil = now;
            },
            CatState::fishing },
        { "a window ending now is closed (strict)", [](Signals& s) { s.in.errorUntil = now; }, CatState::fishing },
    };
    for (const Row& row : rows) {
        // Each row starts from fresh signals, so nothing set by one row reaches the next.
        Signals s;
        row.setUp(s);
        EXPECT_EQ(computeCatState(s.get(), now), row.expected) << row.name;
    }
}

class CatReasonTest : public testing::Test {
protected:
    // The expected lines are English, so the language and region are held fixed for the whole life
    // of each test.
    L10nScope scope { AppLanguage::en, QStringLiteral("US") };
    Signals s;
};

TEST_F(CatReasonTest, EveryStateHasItsLines)
{
    // One set of signals serves every state. The trailing slash must not hide the folder name, and
    // "/" leaves no folder, so that session is listed by its agent alone. The idle session is left
    // out of the count, which gives 2 running, and `working` describes the first running one.
    s.sessions = { session(SessionState::running, "claude", "/src/tarnlight/", "Read main.cpp"),
        session(SessionState::idle, "grok", "/src/other"), session(SessionState::running, "codex", "/") };
    s.in.hostName = [](const HostInfo&) { return QStringLiteral("kitty"); };
    s.in.musicTitle = QStringLiteral("Clair de lune");
    s.in.musicArtist = QStringLiteral("Debussy");
    // Half a minute would round down to 0, but the sleeping line shows at least 1 min.
    s.in.idleSeconds = 30;
    s.in.lastDone = QStringList { QStringLiteral("Codex"), QStringLiteral("tarn") };
    s.in.lastError = QStringList { QStringLiteral("Grok") };
    s.in.quotaChange = QStringLiteral("80% → 0%");
    // Only the first entry yields a line: the second has its flag off and the third has a count of
    // 0.
    s.in.chats = { { ChatApp::whatsapp, true, 3 }, { ChatApp::telegram, false, 5 }, { ChatApp::wechat, true, 0 } };
    // 754 s is 12 × 60 + 34, shown as 12:34.
    s.in.pomodoroRemaining = 754;

    struct Row {
        CatState state;
        QStringList lines;
    };
    const std::vector<Row> rows = {
        { CatState::working,
            { QStringLiteral("Claude Code"), QStringLiteral("tarnlight"), QStringLiteral("kitty"),
                QStringLiteral("Read main.cpp") } },
        { CatState::busy,
            { QStringLiteral("2 sessions running"), QStringLiteral("Claude Code · tarnlight"),
                QStringLiteral("Codex") } },
        { CatState::waiting, { QStringLiteral("A session is waiting for your approval or answer") } },
        { CatState::fishing, { QStringLiteral("No session is running") } },
        { CatState::music, { QStringLiteral("Clair de lune"), QStringLiteral("Debussy") } },
        { CatState::sleeping, { QStringLiteral("No keyboard or mouse for 1 min") } },
        { CatState::happy, { QStringLiteral("Codex"), QStringLiteral("tarn"), QStringLiteral("just finished") } },
        { CatState::error, { QStringLiteral("Grok"), QStringLiteral("just failed") } },
        { CatState::eating, { QStringLiteral("Quota just reset: 80% → 0%") } },
        { CatState::message, { QStringLiteral("WhatsApp: 3 unread") } },
        { CatState::focusing, { QStringLiteral("Pomodoro: 12:34 left") } },
    };
    // A state added to allCases without a row here makes the counts differ and stops the test.
    ASSERT_EQ(rows.size(), CatStates::allCases.size());
    for (const Row& row : rows)
        EXPECT_EQ(catReason(s.get(), row.state, now), row.lines) << CatStates::rawValue(row.state).toStdString();

    // A forced state still in force explains itself as a preview, whatever state is asked about.
    s.in.forcedCatState = CatState::music;
    // Set after the loop, because a forced state in force would replace the lines of every row
    // above.
    s.in.forcedUntil = now + 1;
    EXPECT_EQ(catReason(s.get(), CatState::busy, now),
        QStringList { QStringLiteral("Preview (picked by hand, not a real signal)") });
}

// Covers what is said when details are missing. An empty agent reads "AI" and an empty folder adds
// no line. An idle time that is not a number must be caught before it becomes a whole number, as
// C++ leaves that conversion undefined; it reads 1 min. 179 s is 2 full minutes, not 3.
TEST_F(CatReasonTest, FallbacksAndWaitingSources)
{
    struct Row {
        const char* name;
        std::function<void(Signals&)> setUp;
        CatState state;
        QStringList lines;
    };
    // The kind of approval decides whether its file matters: a shell command ignores the path it
    // carries, an edit shows just the last part of it, and a write with an empty path falls back
    // to the general approval line.
    const std::vector<Row> rows = {
        { "happy with nothing recorded", [](Signals&) {}, CatState::happy,
            { QStringLiteral("A session just finished (10 s)") } },
        { "working without a running session", [](Signals&) {}, CatState::working,
            { QStringLiteral("One session is running") } },
        { "music without a title", [](Signals& s) { s.in.musicArtist = QStringLiteral("Someone"); }, CatState::music,
            { QStringLiteral("A player is playing (one the music widget can read)") } },
        { "music with a title and no artist", [](Signals& s) { s.in.musicTitle = QStringLiteral("Song"); },
            CatState::music, { QStringLiteral("Song") } },
        { "an approved shell command", [](Signals& s) { s.approval = approval("shell", "/x/y.txt"); },
            CatState::waiting,
            { QStringLiteral("Codex"), QStringLiteral("tarn"), QStringLiteral("wants to run a command") } },
        { "an edit names its file", [](Signals& s) { s.approval = approval("edit", "/work/tarn/src/Main.cpp"); },
            CatState::waiting,
            { QStringLiteral("Codex"), QStringLiteral("tarn"), QStringLiteral("wants to edit Main.cpp") } },
        { "an approval without a file", [](Signals& s) { s.approval = approval("write", ""); }, CatState::waiting,
            { QStringLiteral("Codex"), QStringLiteral("tarn"), QStringLiteral("Needs approval") } },
        { "a session waiting for an answer",
            [](Signals& s) { s.sessions = { session(SessionState::waiting, "", "") }; }, CatState::waiting,
            { QStringLiteral("AI"), QStringLiteral("is waiting for your answer") } },
        { "an external waiting notice",
            [](Signals& s) {
                s.in.externalWaitingUntil = now + 2;
                // The external parts come first and the waiting phrase is added after them; an
                // open message window shows its parts with nothing added.
                s.in.externalParts = { QStringLiteral("Deploy") };
            },
            CatState::waiting, { QStringLiteral("Deploy"), QStringLiteral("Waiting for you") } },
        { "an external message while its window is open",
            [](Signals& s) {
                s.in.messageUntil = now + 2;
                s.in.externalParts = { QStringLiteral("Build"), QStringLiteral("done") };
            },
            CatState::message, { QStringLiteral("Build"), QStringLiteral("done") } },
        { "an external message once its window closed",
            [](Signals& s) {
                // The parts are still stored, but the window ends exactly now and so is closed.
                // Old parts must not be shown as a new message, so the general line is used.
                s.in.messageUntil = now;
                s.in.externalParts = { QStringLiteral("Build") };
            },
            CatState::message, { QStringLiteral("A new chat message arrived (8 s)") } },
        { "sleeping counts whole minutes", [](Signals& s) { s.in.idleSeconds = 179; }, CatState::sleeping,
            { QStringLiteral("No keyboard or mouse for 2 min") } },
        { "an idle time that is not a number reads one minute",
            [](Signals& s) { s.in.idleSeconds = std::numeric_limits<double>::quiet_NaN(); }, CatState::sleeping,
            { QStringLiteral("No keyboard or mouse for 1 min") } },
        { "a host without a name adds no line",
            [](Signals& s) {
                s.sessions = { session(SessionState::running, "codex", "/a/b") };
                s.in.hostName = [](const HostInfo&) { return QString(); };
            },
            CatState::working, { QStringLiteral("Codex"), QStringLiteral("b") } },
    };
    for (const Row& row : rows) {
        // A fresh Signals is used here rather than the fixture's `s`; from the fixture this test
        // needs the language alone.
        Signals fresh;
        row.setUp(fresh);
        EXPECT_EQ(catReason(fresh.get(), row.state, now), row.lines) << row.name;
    }
}

TEST(CatMood, SessionPartsDropAnEmptyFolder)
{
    // No language is fixed in this test, so the expected parts must not depend on one.
    EXPECT_EQ(catSessionParts("", ""), QStringList { QStringLiteral("AI") });
    EXPECT_EQ(catSessionParts("codex", "/"), QStringList { QStringLiteral("Codex") });
    // The parentheses keep the comma inside the braces from splitting the macro's arguments; a
    // list of one item does without them.
    EXPECT_EQ(catSessionParts("claude", "/home/me/proj/"),
        (QStringList { QStringLiteral("Claude Code"), QStringLiteral("proj") }));
}

}
