/*
 * Feeds hand-made island state to the row view models and compares the pieces, frame input and
 * page answers that come back. The tests on the main fixture set its fields and then call
 * models(), which builds new view models over those fields, so a change made between two calls
 * shows in the second. Clocks, home folder, background and style are fixture values, which makes
 * elapsed times, tweens and expiries exact numbers. Where a cache is given, kept pieces are held
 * against a build without one. The last test instead keeps one set of view models on an island
 * from its own fixture and writes settings underneath it.
 */
#include "agents/RowViewModels.h"
#include "island/IslandLayout.h"

#include "FakeTerminalHosting.h"
#include "agents/SessionAreaState.h"
#include "agents/SessionRows.h"
#include "foundation/L10nScope.h"
#include "foundation/Prefs.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/IslandFixture.h"
#include "sessions/GrokActivity.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Sets only what a row needs: the folder ends in the id, so the id comes back as the row's project
// name, and the sessions share one tty and one host. Turn times and permission mode are left at
// their defaults, and a test that needs them sets them before addRow.
AgentSession session(const char* id, SessionState state, const char* agent = "claude")
{
    AgentSession s;
    s.id = id;
    s.agent = agent;
    s.state = state;
    s.cwd = std::string("/work/") + id;
    s.tty = "/dev/pts/1";
    s.host = hostOf("com.googlecode.iterm2");
    return s;
}

// Leaves any other member of the tween, such as its curve, at the default, so tests check exact
// values only at the ends of a tween.
Tween movingTween(double from, double to, double start, double duration)
{
    return Tween { .from = from, .to = to, .start = start, .duration = duration };
}

// The view models of one island in English, at island time 100 and wall time 1000.
class RowViewModelsTest : public ::testing::Test {
protected:
    // Builds new view models on each call. The callbacks capture the fixture and read its fields
    // when they run, so they give the values of that moment, not those of the call to models().
    RowViewModels models()
    {
        RowViewModels::Environment env;
        env.hosts = &hosts;
        // An id without an entry gives null. The pointer goes into the map itself and stays good
        // while other entries are added, but not after its own entry is erased or the map is
        // cleared.
        env.grokActivity = [this](const std::string& id) -> const GrokActivity* {
            auto found = grok.find(id);
            return found == grok.end() ? nullptr : &found->second;
        };
        env.uptime = [this] { return uptime; };
        env.wallClock = [this] { return wall; };
        env.home = [this] { return home; };
        env.background = [this] { return background; };
        env.style = [this] { return style; };
        // The cache and the revision are set together or not at all. With a null cache the
        // environment keeps its defaults, which is how a test gets pieces built anew.
        if (cache) {
            env.cache = cache;
            env.activityRevision = [this] { return activityRevision; };
        }
        env.elapsedTurnsIn = [this](double seconds) { turns.push_back(seconds); };
        return RowViewModels(area, layout, env);
    }

    // A synthetic row for the session, as the rows would build it.
    std::uint32_t addRow(const AgentSession& s)
    {
        // The row's id is derived from the session's id, so sessions in one test need different
        // ids: a repeated id would add a second terminal but replace the first one's session.
        const std::uint32_t id = SessionRows::syntheticID(s.id);
        area.terminals.push_back({ id, SessionRows::sessionTitle(s) });
        // Stores a copy. Later changes to the caller's session do not reach the row; tests change
        // it through area.rowSessions instead.
        area.rowSessions[id] = { s };
        return id;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    // The rows and their sessions, and the rest of the island the models read.
    SessionAreaState area;
    // The island's shown layout, which places the rows.
    LayoutResult layout;
    FakeTerminalHosting hosts;
    // Keyed by session id, not by row id.
    std::map<std::string, GrokActivity> grok;
    // Timed ends, tweens and page ages are measured on this clock, while elapsed turns are
    // measured on the wall clock below. The two start far apart, so a mix-up shows in the numbers.
    double uptime = 100;
    double wall = 1000;
    std::string home = "/home/me";
    // Kept pieces, when a test gives a cache; the Grok activity's revision goes with it.
    RowPiecesCache* cache = nullptr;
    // Must be raised by hand whenever a test changes the activity under a cache; nothing in the
    // fixture does it.
    std::uint64_t activityRevision = 0;
    IslandPrefs::Background background = IslandPrefs::Background::classic;
    IslandStyle style = IslandStyle::classic;
    // What the models told of their next second.
    std::vector<double> turns;
};

// The rows' running clocks ask for the frame of the soonest next second, built anew or kept; rows whose
// clocks stand still ask for none.
TEST_F(RowViewModelsTest, RunningClocksTellTheirSoonestNextSecond)
{
    RowPiecesCache kept;
    for (RowPiecesCache* given : { static_cast<RowPiecesCache*>(nullptr), &kept }) {
        SCOPED_TRACE(given ? "kept pieces" : "pieces built anew");
        // Both rounds share the fixture, so the rows and the recorded turns of the first round
        // have to go before the second.
        area = {};
        cache = given;
        turns.clear();
        AgentSession done = session("done", SessionState::done);
        done.turnStarted = 900;
        done.turnEnded = 950;
        addRow(done);
        models().pieces();
        EXPECT_TRUE(turns.empty()) << "a finished turn's clock stands still";

        AgentSession slow = session("slow", SessionState::running);
        slow.turnStarted = 940.25; // 59.75 s: the next second in 0.25 s
        AgentSession soon = session("soon", SessionState::waiting);
        soon.turnStarted = 999.9; // 0.1 s: the next second in 0.9 s
        addRow(slow);
        addRow(soon);
        // Two calls on the same rows. With the cache, the second has nothing new to build and must
        // still ask for its frame. Each call reports once for all rows, with the smaller of 0.25
        // and 0.9, hence two entries and not four.
        models().pieces();
        models().pieces();
        ASSERT_EQ(turns.size(), 2u);
        EXPECT_DOUBLE_EQ(turns[0], 0.25);
        EXPECT_DOUBLE_EQ(turns[1], 0.25);
    }
}

// Pins the neutral values: alpha, press scale and breath rest at 1 and clearness at 0, so a field
// that nobody fills in changes nothing.
TEST(TerminalsInputDefaults, AreTheEmptyFrame)
{
    const TerminalsInput in;
    EXPECT_EQ(in.count, 0);
    EXPECT_TRUE(in.pieces.empty());
    EXPECT_EQ(in.approvalAlpha, 1);
    EXPECT_EQ(in.pressScale, 1);
    EXPECT_EQ(in.breath, 1);
    EXPECT_EQ(in.clearness, 0);
    EXPECT_FALSE(in.detailPiece);
    EXPECT_FALSE(in.activity);
    EXPECT_TRUE(in.permissionLabel.isEmpty());
    EXPECT_FALSE(in.approvalInDetail);
}

TEST_F(RowViewModelsTest, NoRowsGiveNoPieces)
{
    const TerminalsInput in = models().terminalsInput();
    EXPECT_EQ(in.count, 0);
    EXPECT_TRUE(in.pieces.empty());
    EXPECT_EQ(in.breath, 1) << "rows that do not breathe";
    // The two clocks arrive in separate fields: uptime from the island clock and detailNow from
    // the wall clock.
    EXPECT_EQ(in.uptime, 100);
    EXPECT_EQ(in.detailNow, 1000);
}

// A long list measures only the names the last layout had in view: measuring every name of thousands
// on every frame overflows the text measure cache. Before the first layout every name is measured.
TEST_F(RowViewModelsTest, NamesAreMeasuredForTheRowsInView)
{
    const std::uint32_t shown = addRow(session("shown", SessionState::running));
    const std::uint32_t scrolledOut = addRow(session("scrolled", SessionState::running));
    // The expected width is rounded up to a whole number and uses the 13 point semibold font. Both
    // have to match what the models do, or the equal comparisons below fail.
    const double width = std::ceil(measureText("shown", systemFont(13, FontWeight::semibold)).width);
    ASSERT_GT(width, 0);

    std::vector<Piece> pieces = models().pieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].titleNatural, width);
    EXPECT_GT(pieces[1].titleNatural, 0) << "no layout yet";

    TerminalsPlace laid;
    // Only the first row gets a bar, so the second counts as out of view in the next build.
    laid.bars.push_back(BarPlace { .id = shown, .visible = true });
    layout.terminals = laid;
    pieces = models().pieces();
    EXPECT_EQ(pieces[0].id, shown);
    EXPECT_EQ(pieces[0].titleNatural, width);
    EXPECT_EQ(pieces[1].id, scrolledOut);
    // A width of 0 here means not measured, not an empty name; the project is still filled in.
    EXPECT_EQ(pieces[1].titleNatural, 0);
    EXPECT_EQ(pieces[1].project, "scrolled") << "everything else is still there";
}

// Pieces kept from frame to frame: after a change to any one input they read, the next frame's pieces are
// the ones a fresh build gives; a frame that changes nothing builds nothing, and the wall clock moves
// only the elapsed times.
TEST_F(RowViewModelsTest, KeptPiecesFollowEachInputTheyRead)
{
    using Row = std::uint32_t;
    struct Rows {
        Row running, grok, idle;
    };
    struct Case {
        const char* change;
        std::function<void(const Rows&)> apply;
    };
    // Looks the session up at each use, because the area is replaced for each case. It expects the
    // row to exist with at least one session, as addRow leaves it.
    auto firstSession = [this](Row row) -> AgentSession& { return area.rowSessions[row][0]; };
    // One change per case, applied to the same starting rows. The row ids come in as an argument
    // because the rows are added only inside the loop, after this table is built.
    const Case cases[] = {
        { "a window's title", [this](const Rows&) { area.terminals[0].title = "other \u2014 zsh"; } },
        { "a row added",
            [this](const Rows&) {
                area.terminals.push_back({ 9, "new \u2014 zsh" });
            } },
        { "a row gone", [this](const Rows&) { area.terminals.pop_back(); } },
        { "a session's state",
            [&](const Rows& r) {
                // The end time goes with the state: a finished turn's clock stands still instead
                // of following the wall clock.
                AgentSession& s = firstSession(r.running);
                s.state = SessionState::done;
                s.turnEnded = 990;
            } },
        { "a session's detail", [&](const Rows& r) { firstSession(r.running).detail = "Reading"; } },
        { "a session's folder", [&](const Rows& r) { firstSession(r.running).cwd = "/work/moved"; } },
        { "a turn that started anew", [&](const Rows& r) { firstSession(r.running).turnStarted = 995; } },
        { "a second session on a row",
            [this](const Rows& r) {
                AgentSession waiting = session("w", SessionState::waiting);
                waiting.turnStarted = 998;
                area.rowSessions[r.running].push_back(waiting);
            } },
        { "the language", [](const Rows&) { L10n::set(AppLanguage::zhHans); } },
        { "the Grok activity",
            [this](const Rows&) {
                // The session id g matches the Grok row made in the loop. The revision is raised
                // along with the edit, since it is the signal the environment hands over for
                // changed activity.
                grok["g"].files.push_back(GrokFileChange { .path = "a.cpp", .add = 12, .del = 3 });
                ++activityRevision;
            } },
        { "the home folder", [this](const Rows&) { home = "/work/r"; } },
        { "the rows in view",
            [this](const Rows& r) {
                // Leaves only the Grok row in view, so the names of the window row and the running
                // row lose their measured widths.
                TerminalsPlace laid;
                laid.bars.push_back(BarPlace { .id = r.grok, .visible = true });
                layout.terminals = laid;
            } },
        { "no layout any more", [this](const Rows&) { layout.terminals.reset(); } },
        { "a host's name", [this](const Rows&) { hosts.names["com.googlecode.iterm2"] = "iTerm2"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The cases change the shared fixture, so everything they touch is put back first. The
        // activity revision may keep its value, as each case starts with an empty cache of its
        // own.
        L10n::set(AppLanguage::en);
        area = SessionAreaState();
        grok.clear();
        hosts.names.clear();
        home = "/home/me";
        wall = 1000;
        area.terminals.push_back({ 7, QStringLiteral("proj \u2014 build \u2014 zsh") });
        AgentSession running = session("r", SessionState::running);
        running.turnStarted = 900;
        AgentSession grokSession = session("g", SessionState::running, "grok");
        grokSession.turnStarted = 950;
        grok["g"] = GrokActivity {};
        const Rows rows { addRow(running), addRow(grokSession), addRow(session("i", SessionState::idle)) };
        TerminalsPlace laid;
        // The idle row is left out of view, so its name starts unmeasured. That is what lets the
        // case without a layout show: with no layout all names are measured, and this row's width
        // goes from 0 to a real one.
        for (Row id : { Row(7), rows.running, rows.grok })
            laid.bars.push_back(BarPlace { .id = id, .visible = true });
        layout.terminals = laid;

        RowPiecesCache kept;
        cache = &kept;
        const std::vector<Piece> before = models().pieces();
        EXPECT_EQ(models().pieces(), before) << "nothing changed";
        // Moves the wall clock by less than a second and leaves the rows alone. For the running
        // row, started at 900, elapsed goes from 100 to 100.4.
        wall = 1000.4;
        const std::vector<Piece> later = models().pieces();
        // Three calls have been made by now, and only the first may build.
        EXPECT_EQ(kept.builds(), 1) << "neither a frame alike nor the wall clock builds the pieces again";
        ASSERT_EQ(later.size(), before.size());
        // Index 1 is the running row, as the window row with id 7 was added first.
        ASSERT_TRUE(later[1].elapsed);
        EXPECT_DOUBLE_EQ(*later[1].elapsed, 100.4) << "a running row's elapsed time follows the wall clock";

        c.apply(rows);
        // Taken with the cache still filled from before the change, so stale pieces would turn up
        // here.
        const std::vector<Piece> kept1 = models().pieces();
        // Makes the next call build without the cache, and also drops the pointer before the local
        // cache goes out of scope.
        cache = nullptr;
        const std::vector<Piece> fresh = models().pieces();
        // Guards the comparison below: if a change did not show in the pieces at all, a stale
        // cache would pass unnoticed. For example, a turn restarted at 995 takes elapsed from
        // 100.4 to 5.4.
        EXPECT_NE(fresh, later) << "the change shows in the pieces";
        EXPECT_EQ(kept1, fresh);
        L10n::set(AppLanguage::en);
    }
}

// Compares a row known only by its window title with a row known only by its session.
TEST_F(RowViewModelsTest, PiecesOfAWindowRowAndASessionRow)
{
    // Row 7 has no session, so its name, busy flag, program, agent and running state can come only
    // from this title. Of its parts, build becomes the name and claude the program, while the
    // shell and the window size do not appear in the name.
    area.terminals.push_back(
        { 7, QStringLiteral("proj \u2014 \u280B - build \u2014 zsh \u25B8 claude \u2014 120\u00D740") });
    AgentSession s = session("a", SessionState::idle);
    const std::uint32_t synthetic = addRow(s);

    const std::vector<Piece> pieces = models().pieces();
    ASSERT_EQ(pieces.size(), 2u);

    const Piece& window = pieces[0];
    EXPECT_EQ(window.id, 7u);
    EXPECT_EQ(window.title, "build");
    EXPECT_TRUE(window.busy);
    EXPECT_EQ(window.program, "claude");
    EXPECT_EQ(window.state, SessionState::running);
    EXPECT_EQ(window.stateText, "");
    EXPECT_EQ(window.agent, AgentKind::claude);
    EXPECT_EQ(window.project, "build");
    EXPECT_EQ(window.pill, SessionState::running);
    EXPECT_EQ(window.hostName, "Terminal");
    EXPECT_EQ(window.titleNatural, std::ceil(measureText("build", systemFont(13, FontWeight::semibold)).width));

    const Piece& row = pieces[1];
    EXPECT_EQ(row.id, synthetic);
    EXPECT_EQ(row.title, QStringLiteral("Claude Code \u00B7 a"));
    EXPECT_EQ(row.project, "a");
    EXPECT_EQ(row.state, SessionState::idle);
    // Host name and state are joined into one text. The window row above has no session and gets
    // an empty text, though its state is running.
    EXPECT_EQ(row.stateText, QStringLiteral("iTerm \u00B7 Idle"));
    // The width is that of the short project name a, not of the longer title with the agent in
    // front.
    EXPECT_EQ(row.titleNatural, std::ceil(measureText("a", systemFont(13, FontWeight::semibold)).width));
    // Neither row has a reply, a draft or a question, so these texts stay empty and their widths
    // are 0, without any measuring margin.
    for (const Piece& p : pieces) {
        EXPECT_FALSE(p.jumpable);
        EXPECT_FALSE(p.showField);
        EXPECT_FALSE(p.asking);
        EXPECT_TRUE(p.replyText.isEmpty());
        EXPECT_TRUE(p.draft.isEmpty());
        EXPECT_EQ(p.replyNatural, 0);
        EXPECT_EQ(p.draftNatural, 0);
    }
}

// The style decides only on the classic background. On the others the clearness is the same for
// all styles, for example 0.62 on blur.
TEST_F(RowViewModelsTest, ClearnessByBackgroundAndStyle)
{
    using B = IslandPrefs::Background;
    struct Case {
        B background;
        double classic, frosted, glass, ios;
    };
    const Case cases[] = {
        { B::black, 0, 0, 0, 0 },
        { B::blur, 0.62, 0.62, 0.62, 0.62 },
        { B::liquid, 0.82, 0.82, 0.82, 0.82 },
        { B::simulatedLiquid, 0.7, 0.7, 0.7, 0.7 },
        { B::classic, 0, 0.42, 0.66, 0 },
    };
    for (const Case& c : cases) {
        // Matched to the styles by position, so the columns must follow the order of
        // IslandStyles::allCases, and a further style needs a further column here and in the
        // table.
        const double expected[] = { c.classic, c.frosted, c.glass, c.ios };
        for (std::size_t i = 0; i < IslandStyles::allCases.size(); ++i) {
            background = c.background;
            style = IslandStyles::allCases[i];
            EXPECT_EQ(models().terminalsInput().clearness, expected[i])
                << IslandPrefs::rawValue(c.background).toStdString() << " "
                << IslandStyles::rawValue(style).toStdString();
        }
    }
}

// The end itself no longer counts: with an end of 101, state shows at 100 and is gone at 101.
TEST_F(RowViewModelsTest, TimedStateCountsOnlyBeforeItsEnd)
{
    area.copiedButton = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    area.copiedUntil = 101;
    area.jumpErrorID = 9;
    area.jumpErrorUntil = 101;
    // The page is open on the same row as the jump error, so the error also belongs to the page.
    area.detailID = 9;
    TerminalsInput in = models().terminalsInput();
    EXPECT_EQ(in.copiedButton, IslandButton::of(IslandButton::Kind::detailCopyCommand));
    EXPECT_EQ(in.copiedUntil, 101);
    EXPECT_EQ(in.jumpErrorID, 9u);
    EXPECT_TRUE(in.detailError);

    // Only the clock moves. The area keeps its button and error, so it is the models that must
    // leave out what has run out.
    uptime = 101;
    in = models().terminalsInput();
    EXPECT_FALSE(in.copiedButton) << "the controller still holds the button";
    EXPECT_FALSE(in.jumpErrorID);
    EXPECT_FALSE(in.detailError);
}

// Each tween is read at uptime 100 and reaches the frame as a plain number.
TEST_F(RowViewModelsTest, TweensAreEvaluatedAtTheIslandClock)
{
    // A tween of zero length starting right now is already at its end, so row 3 gives 1. Row 4's
    // tween starts at 200 and still gives its starting value 0.
    area.rowHover[3] = movingTween(0, 1, 100, 0);
    area.rowHover[4] = movingTween(0, 1, 200, 1);
    area.buttonPress = Tween::resting(0.97);
    area.approvalFade = Tween::resting(0.5);
    // One second into ten, so the value lies strictly between 0 and 1. Only the bounds are
    // checked, which leaves the curve free to change.
    area.detailT = movingTween(0, 1, 99, 10);
    // Lies 50 seconds ahead of the island clock; the age must stop at 0 and not become -50.
    area.detailShownAt = 150;
    area.jumpTint[2] = JumpTint { SessionState::running, SessionState::done, Tween::resting(0.25) };
    const TerminalsInput in = models().terminalsInput();
    EXPECT_EQ(in.rowHover, (std::map<std::uint32_t, double> { { 3, 1.0 }, { 4, 0.0 } }));
    EXPECT_EQ(in.pressScale, 0.97);
    EXPECT_EQ(in.approvalAlpha, 0.5);
    EXPECT_GT(in.detailT, 0);
    EXPECT_LT(in.detailT, 1);
    EXPECT_TRUE(in.detailOpening);
    EXPECT_EQ(in.detailAge, 0) << "a page shown in the future has age 0";
    EXPECT_EQ(in.jumpFade, (std::map<std::uint32_t, double> { { 2, 0.25 } }));
    EXPECT_EQ(in.jumpFrom, (std::map<std::uint32_t, SessionState> { { 2, SessionState::running } }));
}

// Covers a page whose row disappears while it is open: the piece comes from the live row first and
// from the stored snapshot afterwards.
TEST_F(RowViewModelsTest, DetailPieceFallsBackToTheSnapshot)
{
    const std::uint32_t id = addRow(session("a", SessionState::running));
    area.detailID = id;
    TerminalsInput in = models().terminalsInput();
    ASSERT_TRUE(in.detailPiece);
    EXPECT_EQ(in.detailPiece->project, "a");

    Piece snap;
    snap.id = id;
    snap.project = "snapshot";
    area.detailSnap = snap;
    // The terminals and the sessions both go, so the page's id no longer leads to any row and only
    // the snapshot can answer.
    area.terminals.clear();
    area.rowSessions.clear();
    in = models().terminalsInput();
    ASSERT_TRUE(in.detailPiece);
    EXPECT_EQ(in.detailPiece->project, "snapshot");

    // The snapshot is still in the area here; without an open page it must not be used.
    area.detailID.reset();
    EXPECT_FALSE(models().terminalsInput().detailPiece);
}

// All three sessions have an activity under their id, so when none is returned the agent's name is
// the reason. The match is case-sensitive: grok passes, Grok does not.
TEST_F(RowViewModelsTest, ActivityOnlyForAnAgentExactlyGrok)
{
    GrokActivity activity;
    activity.model = "grok-4";
    grok["g"] = activity;
    grok["G"] = activity;
    const std::uint32_t g = addRow(session("g", SessionState::running, "grok"));
    const std::uint32_t upper = addRow(session("G", SessionState::running, "Grok"));
    const std::uint32_t claude = addRow(session("c", SessionState::running, "claude"));
    grok["c"] = activity;

    area.detailID = g;
    TerminalsInput in = models().terminalsInput();
    ASSERT_TRUE(in.activity);
    EXPECT_EQ(in.activity->model, "grok-4");
    area.detailID = upper;
    EXPECT_FALSE(models().terminalsInput().activity);
    area.detailID = claude;
    EXPECT_FALSE(models().terminalsInput().activity);
    area.detailID.reset();
    EXPECT_FALSE(models().terminalsInput().activity);
}

// Several modes share one label, such as ask and default. Matching is case-sensitive, so plan
// gives a label and Plan gives none; unknown, empty and absent modes give an empty text.
TEST_F(RowViewModelsTest, DetailPermission)
{
    struct Case {
        std::optional<std::string> mode;
        QString expected;
    };
    const Case cases[] = {
        { "default", "Ask each time" },
        { "ask", "Ask each time" },
        { "bypassPermissions", "Always approve" },
        { "yolo", "Always approve" },
        { "acceptEdits", "Auto-accept edits" },
        { "auto", "Auto" },
        { "dontAsk", "Auto" },
        { "plan", "Plan only" },
        { "Plan", "" },
        { "", "" },
        { std::nullopt, "" },
    };
    AgentSession s = session("a", SessionState::running);
    const std::uint32_t id = addRow(s);
    // The row exists already, but the label belongs to the open page and not to any row.
    EXPECT_EQ(models().detailPermission(), "") << "no page open";
    area.detailID = id;
    for (const Case& c : cases) {
        area.rowSessions[id].front().permissionMode = c.mode;
        EXPECT_EQ(models().detailPermission(), c.expected) << c.mode.value_or("(absent)");
    }
    // The loop ended on the absent mode, so the frame input must carry the same empty label.
    EXPECT_EQ(models().terminalsInput().permissionLabel, "");
    area.detailID = 12345;
    EXPECT_EQ(models().detailPermission(), "") << "a row without a session";
}

// A request that names a session must name the page's session, and their ttys may differ only if
// one of them is empty. A request without a session matches by tty alone, and then two empty ttys
// do not count as equal.
TEST_F(RowViewModelsTest, ApprovalMatchesOpenDetail)
{
    AgentSession s = session("a", SessionState::waiting);
    s.tty = "/dev/pts/1";
    const std::uint32_t id = addRow(s);
    auto request = [](const char* sessionID, const char* tty) {
        ApprovalRequest r;
        r.session = sessionID;
        r.tty = tty;
        return r;
    };
    struct Case {
        const char* name;
        ApprovalRequest request;
        const char* sessionTTY;
        bool expected;
    };
    // The pair SameSessionOtherTTY and SameSessionSessionWithoutTTY shows the tty rule: the
    // request is the same in both, with /dev/pts/2, and it fails against /dev/pts/1 but passes
    // against an empty tty.
    const Case cases[] = {
        { "NoSessionSameTTY", request("", "/dev/pts/1"), "/dev/pts/1", true },
        { "NoSessionOtherTTY", request("", "/dev/pts/2"), "/dev/pts/1", false },
        { "NoSessionNoTTYs", request("", ""), "", false },
        { "OtherSessionSameTTY", request("b", "/dev/pts/1"), "/dev/pts/1", false },
        { "SameSessionSameTTY", request("a", "/dev/pts/1"), "/dev/pts/1", true },
        { "SameSessionOtherTTY", request("a", "/dev/pts/2"), "/dev/pts/1", false },
        { "SameSessionRequestWithoutTTY", request("a", ""), "/dev/pts/1", true },
        { "SameSessionSessionWithoutTTY", request("a", "/dev/pts/2"), "", true },
    };
    area.detailID = id;
    for (const Case& c : cases) {
        area.approvalRequest = c.request;
        // Changes the stored session in place, so the row and the open page stay the same from
        // case to case.
        area.rowSessions[id].front().tty = c.sessionTTY;
        EXPECT_EQ(models().approvalMatchesOpenDetail(), c.expected) << c.name;
        EXPECT_EQ(models().terminalsInput().approvalInDetail, c.expected) << c.name;
    }

    area.approvalRequest = request("a", "/dev/pts/1");
    area.rowSessions[id].front().tty = "/dev/pts/1";
    // Request and session match fully here, so only the ended page can cause the refusal. The
    // checks that follow put this back first and then take away one other condition.
    area.detailEndedAt = 5;
    EXPECT_FALSE(models().approvalMatchesOpenDetail()) << "an ended page";
    area.detailEndedAt.reset();
    area.approvalRequest.reset();
    EXPECT_FALSE(models().approvalMatchesOpenDetail()) << "no card";
    area.approvalRequest = request("a", "/dev/pts/1");
    area.detailID = 12345;
    EXPECT_FALSE(models().approvalMatchesOpenDetail()) << "a row without a session";
    area.detailID.reset();
    EXPECT_FALSE(models().approvalMatchesOpenDetail()) << "no page";
}

// Sessions with hostile text and impossible times must neither drop a row nor give it an elapsed
// time.
TEST_F(RowViewModelsTest, ManyBadSessionsGiveOnePieceEach)
{
    for (int i = 0; i < 5000; ++i) {
        AgentSession s = session(("id\0/" + std::to_string(i)).c_str(), static_cast<SessionState>(i % 5));
        // The explicit length keeps the zero byte, at which a plain literal would end. Session 7
        // gets the id id7, a zero byte, a slash and 7, so the ids stay distinct.
        s.id += std::string("\0/", 2) + std::to_string(i);
        // Holds a terminal colour sequence, a byte that is invalid in UTF-8 and a carriage return.
        // The detail below adds a bell character and another invalid byte.
        s.prompt = std::string("\x1B[31m\xFF title\r\n", 13);
        s.detail = std::string("\x07\xC0", 2);
        // Odd rows start at NaN and even rows absurdly far in the past. Neither gives a usable
        // duration, so no piece may have an elapsed time in any of the five states.
        s.turnStarted = i % 2 ? std::numeric_limits<double>::quiet_NaN() : -1e300;
        s.turnEnded = 1e300;
        addRow(s);
    }
    const TerminalsInput in = models().terminalsInput();
    EXPECT_EQ(in.count, 5000);
    ASSERT_EQ(in.pieces.size(), 5000u);
    for (const Piece& p : in.pieces)
        EXPECT_FALSE(p.elapsed);
}

// The island's own rows read the background and the style once per write of the defaults: a setting
// written between frames shows in the next frame's rows.
class RowViewModelsIslandTest : public ::testing::Test, public IslandFixture { };

TEST_F(RowViewModelsIslandTest, ASettingWrittenBetweenFramesShowsInTheNextRows)
{
    // The explicit this is needed: the local variable takes the same name and would otherwise hide
    // the fixture's function in its own initializer.
    auto island = this->island();
    FakeTerminalHosting hosts;
    const SessionAreaState none;
    // Made once and used for all checks below, so the background and style must be looked up at
    // each call and not stored at construction. The area is empty because clearness does not
    // depend on rows.
    RowViewModels rows(none, island->layout().result(), RowViewModels::Environment::forIsland(*island, hosts));
    EXPECT_EQ(rows.terminalsInput().clearness, 0) << "classic on the classic style";
    prefs.setStyle(IslandStyle::glass);
    EXPECT_EQ(rows.terminalsInput().clearness, 0.66);
    // Goes through the stored defaults and not through a setter of the preferences. The style is
    // still glass, so 0.62 shows that blur overrules it.
    defaults.setString("island.background", IslandPrefs::rawValue(IslandPrefs::Background::blur).toStdString());
    EXPECT_EQ(rows.terminalsInput().clearness, 0.62);
    // The classic background has to come back first, since on blur the change to frosted would not
    // show.
    defaults.setString("island.background", IslandPrefs::rawValue(IslandPrefs::Background::classic).toStdString());
    prefs.setStyle(IslandStyle::frosted);
    EXPECT_EQ(rows.terminalsInput().clearness, 0.42);
}

}
