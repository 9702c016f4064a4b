#include "agents/SessionRefresh.h"

#include "FakeTerminalHosting.h"
#include "agents/SessionAreaState.h"
#include "island/FrameRequests.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/OpenState.h"
#include "platform/FolderWatch.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/WallClock.h"
#include "sessions/SessionStore.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A session round over a real store in a temporary data folder, with every outside effect recorded.
class Round : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::EnvGuard dataRoot { "TARNLIGHT_DATA_ROOT", dir.file("data") };
    std::shared_ptr<SessionStore> store = makeStore();
    FakeTerminalHosting hosts;
    SessionAreaState area;
    // The island's shown layout, which says which rows are in view.
    LayoutResult layout;
    FrameRequests requests;
    OpenState open { requests };
    IslandWidgetSnapshot snapshot;
    double now = 500;

    std::vector<std::string> effects;
    std::vector<QStringList> done;
    std::vector<QStringList> errors;
    double happyUntil = 0;
    double errorUntil = 0;
    std::vector<std::string> grok;
    std::set<std::string> retained;
    std::function<void(std::vector<TerminalWindow>)> pendingList;
    std::vector<bool> mapForces;
    bool bridgeStarts = true;
    int rows = 0;
    // The preview state the island is drawn in.
    std::optional<int> preview;
    SessionRefresh round { area, open, snapshot, layout, environment() };

    static SessionStore::Environment storeEnvironment()
    {
        SessionStore::Environment env;
        env.now = [] { return 1800000000.0; };
        env.liveRows = [](double) { return std::vector<AgentSession>(); };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        return env;
    }
    static std::shared_ptr<SessionStore> makeStore() { return std::make_shared<SessionStore>(storeEnvironment()); }

    SessionRefresh::Environment environment()
    {
        SessionRefresh::Environment e;
        e.store = store.get();
        e.hosts = &hosts;
        e.screenWidth = [] { return 1512.0; };
        e.currentWindows = [](double, const QString&) { return std::vector<TerminalWindow> { { 3, "first" } }; };
        e.requestWindows = [this](double width, std::function<void(std::vector<TerminalWindow>)> done) {
            EXPECT_EQ(width, 1512);
            pendingList = std::move(done);
        };
        e.refreshMap = [this](bool force, std::function<void()> done) {
            mapForces.push_back(force);
            if (bridgeStarts)
                done();
            return bridgeStarts;
        };
        e.now = [this] { return now; };
        e.previewState = [this] { return preview; };
        e.applyRows = [this] { ++rows; };
        e.noteExternal = [this](const ExternalNotice& n) { effects.push_back("external " + n.title); };
        e.sound = [this](SoundEvent event, const QString& note) {
            effects.push_back("sound " + event.id().toStdString() + (note.isEmpty() ? "" : " " + note.toStdString()));
        };
        e.showNotice = [this](const AgentSession& s, NoticeTone tone, double at) {
            effects.push_back("notice " + s.id + " " + std::to_string(int(tone)) + " @" + std::to_string(int(at)));
        };
        e.setLastDone = [this](const QStringList& parts) { done.push_back(parts); };
        e.setLastError = [this](const QStringList& parts) { errors.push_back(parts); };
        e.holdHappy = [this](double until) { happyUntil = until; };
        e.holdError = [this](double until) { errorUntil = until; };
        e.grokRetain = [this](const std::set<std::string>& ids) { retained = ids; };
        e.grokRequest = [this](const std::string& id, const std::string& cwd, bool detail) {
            grok.push_back(id + " " + cwd + (detail ? " detail" : ""));
        };
        e.publishGeometry = [] {};
        return e;
    }

    AgentSession session(const char* id, SessionState s, const char* agent = "claude", double updated = 1800000000.0)
    {
        AgentSession a;
        a.id = id;
        a.agent = agent;
        a.pid = static_cast<std::int32_t>(::getpid());
        a.cwd = "/home/u/proj";
        a.state = s;
        a.updated = updated;
        return a;
    }

    void write(const AgentSession& s) { writeJSON(s, SessionPaths::file(SessionPaths::sessions(), s.id)); }
};

TEST_F(Round, TheFirstRoundIsQuietAndADoneSessionIsRaisedOnce)
{
    write(session("a", SessionState::running));
    write(session("b", SessionState::running));
    write(session("c", SessionState::error));
    round.refreshTerminals();
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(area.sessionStates.size(), 3u);

    write(session("a", SessionState::done));
    round.refreshTerminals();
    round.refreshTerminals();
    const std::vector<std::string> expected = { "sound " + SoundEvent(SoundEvent::done).id().toStdString(),
        "notice a 0 @500" };
    EXPECT_EQ(effects, expected);
    EXPECT_EQ(happyUntil, 510);
    EXPECT_EQ(done, (std::vector<QStringList> { { QStringLiteral("Claude Code"), QStringLiteral("proj") } }));
    EXPECT_EQ(area.sessionStates.at("a"), SessionState::done);
}

TEST_F(Round, RunningWaitingRunningRaisesOneWaitingAndErrorHoldsTheCat)
{
    write(session("a", SessionState::running));
    round.refreshTerminals();
    write(session("a", SessionState::waiting));
    round.refreshTerminals();
    write(session("a", SessionState::running));
    round.refreshTerminals();
    const std::vector<std::string> waiting = { "sound " + SoundEvent(SoundEvent::waiting).id().toStdString(),
        "notice a 1 @500" };
    EXPECT_EQ(effects, waiting);

    effects.clear();
    now = 600;
    write(session("a", SessionState::error, "my agent"));
    round.refreshTerminals();
    EXPECT_EQ(errorUntil, 615);
    EXPECT_EQ(errors, (std::vector<QStringList> { { QStringLiteral("My Agent"), QStringLiteral("proj") } }));
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[1], "notice a 2 @600");
}

TEST_F(Round, ATerminalMapIsAskedForOnlyWithATerminalSessionAndForcedWhenTheKeyChanges)
{
    write(session("a", SessionState::running));
    round.refreshTerminals();
    ASSERT_TRUE(pendingList);
    pendingList({ { 4, "w" } });
    EXPECT_TRUE(mapForces.empty());
    EXPECT_EQ(area.rawTerminals, (std::vector<TerminalWindow> { { 4, "w" } }));

    AgentSession t = session("t", SessionState::running);
    t.host = hostOf(TerminalHosting::terminalBundle);
    t.tty = "/dev/ttys003";
    write(t);
    round.refreshTerminals();
    pendingList({ { 4, "w" }, { 12, "x" } });
    EXPECT_EQ(mapForces, std::vector<bool> { true });
    EXPECT_EQ(area.terminalMapKey, QStringLiteral("/dev/ttys003,12,4"));

    round.refreshTerminals();
    pendingList({ { 4, "w" }, { 12, "x" } });
    EXPECT_EQ(mapForces, (std::vector<bool> { true, false }));

    // A new window changes the key; a declined refresh keeps the old one, so the next round forces again.
    bridgeStarts = false;
    round.refreshTerminals();
    pendingList({ { 4, "w" }, { 12, "x" }, { 13, "y" } });
    EXPECT_EQ(area.terminalMapKey, QStringLiteral("/dev/ttys003,12,4"));
    round.refreshTerminals();
    pendingList({ { 4, "w" }, { 12, "x" }, { 13, "y" } });
    EXPECT_EQ(mapForces, (std::vector<bool> { true, false, true, true }));
}

TEST_F(Round, StartTakesTheWindowListAndForcesTheMapForATerminalSession)
{
    AgentSession t = session("t", SessionState::running);
    t.host = hostOf(TerminalHosting::terminalBundle);
    write(t);
    round.startSessions(QStringLiteral("Terminal"));
    EXPECT_EQ(area.rawTerminals, (std::vector<TerminalWindow> { { 3, "first" } }));
    EXPECT_EQ(mapForces, std::vector<bool> { true });
    EXPECT_EQ(rows, 2); // once after the map, once at the end
    EXPECT_TRUE(effects.empty());
}

TEST_F(Round, GrokActivityIsAskedForOnlyWhileTheRowsShow)
{
    write(session("g", SessionState::running, "grok"));
    write(session("c", SessionState::waiting, "claude"));
    write(session("h", SessionState::running, "grok"));
    store->reloadSessions();
    area.rowSessions[1] = { session("c", SessionState::waiting), session("g", SessionState::running, "grok") };
    area.rowSessions[2] = { session("h", SessionState::running, "grok") };
    layout.terminals = TerminalsPlace {};
    layout.terminals->bars = { BarPlace { .id = 1, .visible = true }, BarPlace { .id = 2, .visible = true },
        BarPlace { .id = 3, .visible = true } };

    struct Case {
        const char* name;
        double progress;
        std::optional<int> preview;
        bool snapshot;
        std::optional<std::uint32_t> detail;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        { "closed", 0.5, std::nullopt, false, std::nullopt, {} },
        { "open", 0.95, std::nullopt, false, std::nullopt, { "h /home/u/proj" } },
        { "snapshot", 0, std::nullopt, true, std::nullopt, { "h /home/u/proj" } },
        { "preview state 2", 0, 2, false, std::nullopt, { "h /home/u/proj" } },
        { "preview state 1 though open", 1, 1, true, std::nullopt, {} },
        { "detail page of the Grok row", 1, std::nullopt, false, 2u,
            { "h /home/u/proj detail", "h /home/u/proj detail" } },
    };
    for (const Case& c : cases) {
        grok.clear();
        retained.clear();
        open.snapTo(c.progress);
        preview = c.preview;
        if (c.snapshot)
            snapshot.beginRendering();
        else
            snapshot.endRendering();
        area.detailID = c.detail;
        round.refreshGrokLogs();
        EXPECT_EQ(grok, c.expected) << c.name;
        EXPECT_EQ(retained, (std::set<std::string> { "c", "g", "h" })) << c.name;
    }
}

// The round with the sessions folder watched, as the primary island runs it.
class WatchedRound : public Round {
protected:
    SessionRefresh::Environment watchedEnvironment()
    {
        SessionRefresh::Environment e = environment();
        e.sessionsFolder = SessionPaths::sessions();
        return e;
    }
    bool waitForRows(int count) const
    {
        return QTest::qWaitFor([&] { return rows >= count; }, 30000);
    }

    SessionRefresh watched { area, open, snapshot, layout, watchedEnvironment() };
};

// A record the hook writes or removes reaches the sessions and the rows at once: no round runs, no
// window list is asked for, and the state change is raised once, as the round would have raised it.
TEST_F(WatchedRound, ARecordThatChangesOrGoesReachesTheRowsWithoutARound)
{
    struct Row {
        const char* name;
        // Whether the first record makes the sessions folder, as the hook's first event does.
        bool folderAtStart;
    };
    for (const Row& row : { Row { "the sessions folder exists", true }, Row { "the first record makes it", false } }) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(SessionPaths::sessions());
        if (row.folderAtStart)
            std::filesystem::create_directories(SessionPaths::sessions());
        SessionRefresh refresh(area, open, snapshot, layout, watchedEnvironment());
        rows = 0;
        effects.clear();
        refresh.startSessions(QStringLiteral("Terminal"));
        ASSERT_EQ(rows, 1);
        ASSERT_TRUE(refresh.watch());

        write(session("a", SessionState::running));
        ASSERT_TRUE(waitForRows(2)) << "a new record made no rows";
        ASSERT_EQ(store->sessions().size(), 1u);
        EXPECT_EQ(store->sessions().front().state, SessionState::running);
        EXPECT_EQ(retained, std::set<std::string> { "a" });

        write(session("a", SessionState::waiting));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return area.sessionStates.contains("a") && area.sessionStates.at("a") == SessionState::waiting; },
            30000));
        EXPECT_GE(rows, 3);
        const std::vector<std::string> waiting
            = { "sound " + SoundEvent(SoundEvent::waiting).id().toStdString(), "notice a 1 @500" };
        EXPECT_EQ(effects, waiting);

        // The round that follows has nothing left to raise.
        refresh.refreshTerminals();
        EXPECT_EQ(effects, waiting);
        pendingList = nullptr;

        const int before = rows;
        std::filesystem::remove(SessionPaths::file(SessionPaths::sessions(), "a"));
        ASSERT_TRUE(waitForRows(before + 1)) << "a record gone made no rows";
        EXPECT_TRUE(store->sessions().empty());
        EXPECT_TRUE(area.sessionStates.empty());
        EXPECT_TRUE(retained.empty()) << "the Grok reader keeps a session that went";
        EXPECT_FALSE(pendingList) << "the window list waits for the round";
        EXPECT_EQ(effects, waiting);
    }
}

// A busy turn of an agent files several records before the program looks: one reload for the burst,
// and it reads only the records that changed, the settled ones coming from the store's cache.
TEST_F(WatchedRound, ABurstIsOneReloadThatReadsOnlyTheChangedRecords)
{
    SessionStore::Environment storeEnv = storeEnvironment();
    // The file system's clock well ahead: every record read counts as settled.
    storeEnv.fileClock = [] { return wallNow() + SessionStore::settleTime + 60; };
    SessionStore settled(storeEnv);
    const std::vector<std::string> ids = { "a", "b", "c", "d", "e", "f", "g", "h" };
    for (const std::string& id : ids)
        write(session(id.c_str(), SessionState::running));
    SessionRefresh::Environment e = watchedEnvironment();
    e.store = &settled;
    SessionRefresh refresh(area, open, snapshot, layout, e);
    refresh.startSessions(QStringLiteral("Terminal"));
    ASSERT_EQ(settled.sessionReads(), ids.size());
    rows = 0;

    write(session("a", SessionState::waiting));
    write(session("b", SessionState::done));
    write(session("c", SessionState::waiting));
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(settled.sessionReads(), ids.size() + 3);

    // One record more: had the burst made a second reload, it would stand before this one's.
    write(session("d", SessionState::waiting));
    ASSERT_TRUE(waitForRows(2));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(settled.sessionReads(), ids.size() + 4);
}

// The data folder's heartbeat, touched by every round, is no change of the sessions: while the sessions
// folder is not made, the watch on the data folder lets it pass.
TEST_F(WatchedRound, TheHeartbeatIsNoChangeOfTheSessions)
{
    watched.startSessions(QStringLiteral("Terminal"));
    ASSERT_TRUE(watched.watch());
    ASSERT_EQ(watched.watch()->watched(), SessionPaths::root());
    const int seen = watched.watch()->changesSeen();
    rows = 0;
    store->heartbeat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.watch()->changesSeen() > seen; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(watched.watch()->reports(), 0);
}

TEST(SessionNames, AgentNamesAndParts)
{
    struct Case {
        const char* agent;
        const char* cwd;
        QStringList parts;
    };
    const std::vector<Case> cases = {
        { "CLAUDE", "/home/a/proj", { "Claude Code", "proj" } },
        { "", "", { "AI" } },
        { "my agent", "/x", { "My Agent", "x" } },
        { "grok", "/Users/a/proj/", { "Grok", "proj" } },
        { "grok", "", { "Grok" } },
        { "workbuddy", "/", { "WorkBuddy" } },
        { "deepseek", "relative/dir", { "DeepSeek", "dir" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionRefresh::sessionParts(c.agent, c.cwd), c.parts) << c.agent << " " << c.cwd;
    EXPECT_EQ(SessionRefresh::agentName("hermes"), QStringLiteral("Hermes"));
    EXPECT_EQ(SessionRefresh::agentName("Codex"), QStringLiteral("Codex"));
}

}
