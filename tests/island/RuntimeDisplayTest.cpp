/*
 * Drives the rules that show or hide an island panel while it runs, on a clock the tests move by
 * hand. The fixture builds an IslandController over fake sources. Each test changes an input,
 * calls stepRuntimeDisplay() once or through run(), and reads the panel, the motion or the fakes'
 * counters. Rule checks are 0.4 s apart, so the times passed in are picked to fall before or after
 * the next due check. The full-screen query answers later through the event loop, and its tests
 * have to wait for it. Two table tests at the end call FullscreenRule directly, without an island.
 */
#include "IslandFixture.h"
#include "MotionFakes.h"
#include "island/IslandLayout.h"
#include "island/FullscreenRule.h"
#include "island/IslandCat.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Hands out a store whose only sessions are the rows the test puts in.
class RowServices final : public IslandServiceFactory {
public:
    // What the store reads as live sessions. Changing it is not enough: the tests call
    // store->reloadSessions() afterwards so that the store reads it again.
    std::vector<AgentSession> rows;
    // The store made last, kept so that a test can reload it. It is null until makeStore() has
    // run.
    std::shared_ptr<SessionStore> store;

    std::shared_ptr<SessionStore> makeStore() override
    {
        SessionStore::Environment env;
        env.now = [] { return 0.0; };
        // The lambda captures this factory and copies the rows out on each call, so the factory
        // has to outlive every read the store makes.
        env.liveRows = [this](double) { return rows; };
        env.agentOn = [](AgentID) { return true; };
        env.promoOn = [] { return false; };
        env.processGone = [](std::int32_t) { return false; };
        env.rejectionReason = [] { return QString(); };
        store = std::make_shared<SessionStore>(env);
        return store;
    }
};

// Answers each question with the next of its places (the last one from then on), and counts them.
class SequencePointer final : public PointerSource {
public:
    // Must hold at least one place before the first query: with none, size() - 1 wraps around and
    // the index 0 is out of range.
    std::vector<PointF> places;
    int queries = 0;

    PointerState query() override
    {
        // With two places, queries 0 and 1 give the first and the second, and query 2 is capped to
        // index 1 and gives the second again.
        PointF at = places[std::min<std::size_t>(queries, places.size() - 1)];
        ++queries;
        return { at, false };
    }
};

// One island over fakes, with the clock in fx.uptime. The member order matters: island is
// initialised by make(), which reads fx, n, sources, motion, rows and islandsMade, so all of them
// stand above it. Destruction runs the other way round, and the island goes before the fakes it
// uses.
class RuntimeDisplayTest : public ::testing::Test {
protected:
    IslandFixture fx;
    std::shared_ptr<FakeNeighbours> n = std::make_shared<FakeNeighbours>();
    std::shared_ptr<FakeMotionSources> sources = std::make_shared<FakeMotionSources>();
    std::shared_ptr<IslandMotion> motion = std::make_shared<IslandMotion>(sources);
    std::shared_ptr<RowServices> rows = std::make_shared<RowServices>();
    // Counts the calls of make(). It has to be set to 0 before island's initialiser runs, because
    // the first call is the one that hands out the shared motion.
    int islandsMade = 0;
    std::unique_ptr<IslandController> island = make();
    // The closed island at (650, 1015, 212, 38): near means x in [628, 884] and y ≥ 991.
    static constexpr PointF near { 640, 995 };
    // Misses the near area on both axes: x 100 is left of 628 and y 500 is below 991.
    static constexpr PointF far { 100, 500 };

    // Without a primary the new controller is a further island in its own right; with one it is a
    // secondary that mirrors it. The primary is passed as a plain pointer, so callers keep it
    // alive longer than the secondary.
    std::unique_ptr<IslandController> make(IslandController* primary = nullptr)
    {
        // The first island's motion is the test's; every further island has its own.
        std::shared_ptr<IslandMotion> own = islandsMade++ == 0 ? motion : std::make_shared<IslandMotion>(sources);
        IslandController::Environment env = motionParts(fx.env(), n, own);
        env.services = rows;
        return std::make_unique<IslandController>(IslandFixture::screen(), primary, env);
    }

    // Frames at 60 Hz for `seconds` of island time; the first island time the panel's shown state
    // differed from `shown`, if any.
    std::optional<double> run(double seconds, std::optional<bool> stopWhenShown = std::nullopt)
    {
        // The end is fixed before the first frame, and the clock moves on after each step.
        // run(0.5) therefore steps about 30 frames and leaves fx.uptime at or just past the end,
        // where the next run carries on.
        const double end = fx.uptime + seconds;
        while (fx.uptime < end) {
            motion->stepRuntimeDisplay(*island, fx.uptime);
            // Looked at after the step, so a panel already in the wanted state ends the run on its
            // first frame. The clock then stays at that frame and is not moved on.
            if (stopWhenShown && island->window()->isVisible() == *stopWhenShown)
                return fx.uptime;
            fx.uptime += 1.0 / 60;
        }
        return std::nullopt;
    }

    void idleHidingOn() { fx.defaults.setBool("island.hideWhenIdle", true); }

    // Waits until the full-screen query has answered.
    bool answered()
    {
        // qWaitFor runs the event loop, through which the answer arrives. It returns at once when
        // no query is running, and gives up after 30 s.
        return QTest::qWaitFor([&] { return !motion->fullscreenQueryRunning(); }, 30000);
    }

    // The front application's window covers the whole screen, and the full-screen query has said so.
    void coveredInFullScreen()
    {
        // The setting goes on before the query, since the answer reads it again. A failed ASSERT
        // in this helper leaves only the helper, and the calling test goes on.
        fx.defaults.setBool("island.hideInFullscreen", true);
        ServerWindow w;
        w.number = 0x400001;
        w.ownerPID = 77;
        w.layer = 0;
        w.bounds = { 0, 0, 1512, 1117 };
        w.onScreen = true;
        // Window number and process are the same in the active window and in the list, which is
        // what ties the covering window to the front application.
        sources->server->setActiveWindow(ActiveWindow { 0x400001, 77 });
        sources->server->setWindows(std::vector { w });
        motion->refreshFullscreenAsync(*island);
        ASSERT_TRUE(answered());
        ASSERT_TRUE(motion->fullscreenOnDisplay());
    }
    // Nothing covers the screen, and the query has said so.
    void notCovered()
    {
        sources->server->setActiveWindow(std::nullopt);
        // With the flag already down there is nothing to undo, and the query is spared.
        if (!motion->fullscreenOnDisplay())
            return;
        motion->refreshFullscreenAsync(*island);
        ASSERT_TRUE(answered());
        ASSERT_FALSE(motion->fullscreenOnDisplay());
    }
};

// Idle hiding counts 3 s from the last interaction, and a near pointer is noted as one only when
// the rules are checked. That check may lie up to 0.4 s before the pointer leaves, which gives 3 −
// 0.4 = 2.6 s at the earliest. The check that hides may come up to 0.4 s after the countdown's
// end, which gives 3.4 s.
TEST_F(RuntimeDisplayTest, IdleHidingAfterAboutThreeSecondsAndBackWithinPointFour)
{
    idleHidingOn();
    island->standInPointer().place(near);
    run(1);
    ASSERT_TRUE(island->window()->isVisible());
    const double left = fx.uptime;
    island->standInPointer().place(far);
    // Five seconds leave room beyond the latest expected 3.4 s, so an empty result means that the
    // island did not hide at all.
    std::optional<double> hidden = run(5, false);
    ASSERT_TRUE(hidden);
    EXPECT_GE(*hidden - left, 2.6);
    EXPECT_LE(*hidden - left, 3.4);
    EXPECT_TRUE(motion->hiddenByRuntime());

    run(2);
    const double back = fx.uptime;
    island->standInPointer().place(near);
    std::optional<double> shown = run(1, true);
    ASSERT_TRUE(shown);
    // Checks fall on frames: at 60 Hz every 25th, 0.417 s apart.
    EXPECT_LE(*shown - back, 0.4 + 1.0 / 60 + 1e-9);
    EXPECT_FALSE(motion->hiddenByRuntime());
}

TEST_F(RuntimeDisplayTest, TheNearAreaReaches22BesideAnd24Below)
{
    // Here y points up. The area runs from 650 − 22 = 628 to 650 + 212 + 22 = 884 across, and
    // starts at 1015 − 24 = 991. It has no upper limit.
    const RectF closed { 650, 1015, 212, 38 };
    struct Case {
        const char* name;
        PointF point;
        bool isNear;
    };
    // Each limit is tried on the edge, which still counts as near, and 0.1 beyond it, which does
    // not.
    const Case cases[] = {
        { "leftEdge", { 628, 1030 }, true },
        { "beyondLeft", { 627.9, 1030 }, false },
        { "rightEdge", { 884, 1030 }, true },
        { "beyondRight", { 884.1, 1030 }, false },
        { "twentyFourBelow", { 700, 991 }, true },
        { "furtherBelow", { 700, 990.9 }, false },
        { "wayAboveCountsUpToTheEdge", { 700, 5000 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IslandMotion::nearClosedIsland(closed, c.point), c.isNear);
    }
}

// With the pointer far away and idle hiding on, only the state a case sets up can keep the island
// shown. Cases marked false, such as paused music or a finished session, must let the countdown
// run out.
TEST_F(RuntimeDisplayTest, BusyIslandsStayShownWithIdleHidingOn)
{
    idleHidingOn();
    island->standInPointer().place(far);
    struct Case {
        const char* name;
        std::function<void()> make;
        bool staysShown;
    };
    // The session cases reload the store after filling the rows. The shelf case uses a frame from
    // −1,000,000 to 1,000,000 on both axes, so the pointer is inside it wherever the fixture puts
    // it.
    const Case cases[] = {
        { "nothing", [] {}, false },
        { "musicPlaying", [&] { sources->musicSource.playing = true; }, true },
        { "musicPaused", [&] { sources->musicSource.playing = false; }, false },
        { "runningPomodoro", [&] { sources->pomodoro = true; }, true },
        { "runningSession",
            [&] {
                rows->rows = { AgentSession { .id = "a", .state = SessionState::running } };
                rows->store->reloadSessions();
            },
            true },
        { "waitingSession",
            [&] {
                rows->rows = { AgentSession { .id = "a", .state = SessionState::waiting } };
                rows->store->reloadSessions();
            },
            true },
        { "finishedSession",
            [&] {
                rows->rows = { AgentSession { .id = "a", .state = SessionState::done } };
                rows->store->reloadSessions();
            },
            false },
        { "notice", [&] { island->notices().follow(*island, { .notice = Notice {} }); }, true },
        { "wantsOpen", [&] { island->open().requestOpen(island->open().openIntent(), island->now()); }, true },
        { "shelfUnderPointer", [&] { n->shelf->showAt({ -1e6, -1e6, 2e6, 2e6 }); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything an earlier case may have switched on is undone first, so that each case
        // starts from an idle island and the order of the table does not matter.
        sources->musicSource.playing = false;
        sources->pomodoro = false;
        rows->rows.clear();
        rows->store->reloadSessions();
        island->notices().drop(*island);
        island->open().requestClose(CloseReason::scripted, island->now());
        n->shelf->runtime->close();
        // Restarts the 3 s countdown at the present time. Without it the time spent in earlier
        // cases would count, and the island could hide at the first check.
        motion->noteInteraction(*island, fx.uptime);
        // An earlier case may have left the panel hidden, and run(5, false) would then stop on its
        // first frame and report a hiding that did not happen here.
        island->window()->orderFront();
        c.make();
        // A value means that the panel went away within 5 s, so it is compared with the opposite
        // of staysShown.
        EXPECT_EQ(run(5, false).has_value(), !c.staysShown);
    }
}

// The pointer is near and music plays, two reasons to stay shown. Each of the three rules must
// hide the island all the same, which shows that they are decided before the reasons to stay.
TEST_F(RuntimeDisplayTest, TheFirstMatchingRuleDecides)
{
    island->standInPointer().place(near);
    sources->musicSource.playing = true;
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "displayPolicy", [&] { motion->setHiddenByDisplayPolicy(*island, true); } },
        { "hiddenByTheUser", [&] { fx.defaults.setBool("tarnlight.island.hidden", true); } },
        { "fullScreen", [&] { coveredInFullScreen(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back what the other cases set, so that only the rule of this case can hide the
        // island.
        motion->setHiddenByDisplayPolicy(*island, false);
        fx.defaults.remove("tarnlight.island.hidden");
        notCovered();
        fx.defaults.remove("island.hideInFullscreen");
        // Half a second is longer than the 0.4 s between checks, so at least one check falls into
        // it and brings the panel back before the next rule is tried.
        run(0.5);
        ASSERT_TRUE(island->window()->isVisible());
        c.make();
        EXPECT_TRUE(run(0.5, false)) << "hidden however busy and near";
        EXPECT_TRUE(motion->hiddenByRuntime());
    }
}

// Two things go on in one step at different rates: the rule check, at most every 0.4 s, and the
// easing of a released drag or scroll, on every frame. The steps at +0.1, +0.3 and +0.51 separate
// them.
TEST_F(RuntimeDisplayTest, ChecksRunAtMostEveryPointFourSecondsWhileReturnsRunEveryFrame)
{
    // A sideways drag let go past the screen's edge eases back over 0.22 s from where it was let go.
    fx.defaults.setBool("island.horizontalDrag", true);
    IslandInput& input = island->input();
    input.mouseDown(*island, { 756, 1030 });
    // A drag of 1000 points to the right goes past what the screen allows, so the release starts a
    // return whose `from` is greater than its `to`.
    input.mouseDragged(*island, { 1756, 1030 });
    input.mouseUp(*island, { 1756, 1030 });
    const double letGo = input.horizontalReturn().from;
    const double rest = input.horizontalReturn().to;
    ASSERT_GT(letGo, rest);
    // The scroll eases back from 30 over 0.22 s, begun just before the first step.
    n->band->restScroll(*island, 30);
    // Begun at +0.09 and 0.22 s long, the scroll return ends at +0.31: still under way at the step
    // at +0.3, over at the one at +0.51.
    n->band->easeScrollBack(*island, 0, fx.uptime + 0.09);
    motion->stepRuntimeDisplay(*island, fx.uptime + 0.1);
    // At +0.1 the return has run 0.1 of its 0.22 s, so the offset lies strictly between where it
    // was let go and its rest.
    EXPECT_GT(input.horizontalOffset(), rest);
    EXPECT_LT(input.horizontalOffset(), letGo);
    EXPECT_GT(n->band->scroll(), 0);
    EXPECT_EQ(motion->rulesCheckedAt(), fx.uptime + 0.1);
    // Only 0.2 s after the last check: the scroll is still easing, but rulesCheckedAt() must not
    // move.
    motion->stepRuntimeDisplay(*island, fx.uptime + 0.3);
    EXPECT_TRUE(n->band->scrollReturning());
    EXPECT_EQ(motion->rulesCheckedAt(), fx.uptime + 0.1);
    // 0.41 s after the check at +0.1, just enough for the next one to be due.
    motion->stepRuntimeDisplay(*island, fx.uptime + 0.51);
    EXPECT_EQ(n->band->scroll(), 0);
    EXPECT_FALSE(n->band->scrollReturning());
    EXPECT_EQ(motion->rulesCheckedAt(), fx.uptime + 0.51);

    // A sideways drag holds the offset where the drag put it.
    input.mouseDown(*island, { 756, 1030 });
    input.mouseDragged(*island, { 700, 1030 });
    ASSERT_TRUE(input.horizontalDrag());
    const double dragged = input.horizontalOffset();
    // The button is still down here. A step that eased an offset under a held drag would pull the
    // island away from the pointer.
    motion->stepRuntimeDisplay(*island, fx.uptime + 0.6);
    EXPECT_EQ(input.horizontalOffset(), dragged);
}

// stored->saves stands for the revision in the store and stored->loads counts the reads. A reload
// needs a second island, a revision not yet seen, half a second since the last reload and no open
// editor; the steps take these conditions one after the other.
TEST_F(RuntimeDisplayTest, LayoutReloadsBetweenIslandsAtMostEveryHalfSecondAndNeverWhileEditing)
{
    n->stored->model.body = { WidgetKind::weather };
    motion->stepRuntimeDisplay(*island, 100);
    n->stored->saves = 1;
    EXPECT_EQ(n->stored->loads, 1) << "only the constructor's load while alone";
    motion->stepRuntimeDisplay(*island, 100.1);
    EXPECT_EQ(n->stored->loads, 1);

    // The new controller's constructor loads once, which makes 2, and the step at 101 reloads for
    // the first island, which makes 3. It has to stay alive to the end, since a lone island does
    // not reload.
    std::unique_ptr<IslandController> other = make();
    motion->stepRuntimeDisplay(*island, 101);
    EXPECT_EQ(n->stored->loads, 3);
    EXPECT_EQ(island->layout().model().body, n->stored->model.body);
    EXPECT_EQ(island->layout().layoutRevisionSeen(), 1);

    n->stored->saves = 2;
    // 101.4 is 0.4 s after the reload at 101, so revision 2 has to wait.
    motion->stepRuntimeDisplay(*island, 101.4);
    EXPECT_EQ(n->stored->loads, 3) << "within half a second";
    enterEditMode(island->editor());
    // At 102 a full second has passed, so the editor alone holds the reload back.
    motion->stepRuntimeDisplay(*island, 102);
    EXPECT_EQ(n->stored->loads, 3) << "not under the editor";
    island->editor().endEdit(QStringLiteral("test"));
    // The same time again: the step under the editor did not use up the turn, and the reload
    // follows as soon as editing ends.
    motion->stepRuntimeDisplay(*island, 102);
    EXPECT_EQ(n->stored->loads, 4);
}

TEST_F(RuntimeDisplayTest, ASecondaryCopiesThePrimaryInTheSameFrame)
{
    // Being a local, the secondary is destroyed before the fixture's island, whose pointer it was
    // given.
    std::unique_ptr<IslandController> second = make(island.get());
    // The times differ from each other where they can, so that a field copied into the wrong place
    // would show.
    island->notices().follow(*island,
        { .notice = Notice { .id = QStringLiteral("chat.x") },
            .widening = Tween { .from = 0, .to = 1, .start = 3, .duration = 0.4 },
            .heldUntil = 9,
            .presentedAt = 3,
            .shakeStart = 4 });
    island->cat().showState(*island, CatState::happy);
    island->readings().setBattery(BatteryStatus {});
    // Forgets the calls made while the islands were built, so that the count belongs to the one
    // step that follows.
    n->calls.clear();
    // Both islands are stepped through the same motion, so whether anything is copied hangs on the
    // island passed in, not on the motion.
    motion->stepRuntimeDisplay(*second, fx.uptime);
    const IslandNotices& shown = second->notices();
    EXPECT_EQ(shown.notice(), island->notices().notice());
    EXPECT_EQ(shown.widening(), island->notices().widening());
    EXPECT_EQ(shown.heldUntil(), 9);
    EXPECT_EQ(shown.presentedAt(), 3);
    EXPECT_EQ(shown.shakeStart(), 4);
    EXPECT_EQ(second->cat().catState(), CatState::happy);
    EXPECT_TRUE(second->readings().battery()) << "a further island reads the primary's readings";
    EXPECT_EQ(n->count("copyRows"), 1);

    // The primary copies nobody.
    n->calls.clear();
    motion->stepRuntimeDisplay(*island, fx.uptime);
    EXPECT_EQ(n->count("copyRows"), 0);
}

// Follows the island's entry among the shelf's anchors through shown, hidden, shown and locked.
// The steps are 1 s apart, so the rules are due in each. sampling() tells whether the shelf's
// preferences were applied while an anchor was visible.
TEST_F(RuntimeDisplayTest, TheShelfLetsGoOfAHiddenIslandItOwns)
{
    // The island joined the shelf's anchors as start() joins it, and the shelf shows for it.
    shelffakes::TestShelf& shelf = *n->shelf;
    island->shelf().attach(*island);
    shelf.showAt({ 0, 0, 358, 258 }, island.get());
    ASSERT_TRUE(shelf.shown());
    ASSERT_FALSE(shelf.sampling());
    motion->stepRuntimeDisplay(*island, 100);
    EXPECT_TRUE(shelf.shown());
    EXPECT_FALSE(shelf.sampling()) << "an unchanged entry applies no preferences";
    fx.defaults.setBool("tarnlight.island.hidden", true);
    // Hiding does two things in this step: the island leaves the visible anchors, and the shelf
    // that was open for it closes.
    motion->stepRuntimeDisplay(*island, 101);
    EXPECT_FALSE(shelf.anchored(*island));
    EXPECT_FALSE(shelf.shown()) << "the hidden island's shelf closes";
    EXPECT_FALSE(shelf.sampling()) << "no island may show the shelf: no shake is felt";
    fx.defaults.remove("tarnlight.island.hidden");
    // Coming back restores the anchor but does not reopen the shelf, which stays closed until
    // something opens it.
    motion->stepRuntimeDisplay(*island, 102);
    EXPECT_TRUE(shelf.anchored(*island));
    EXPECT_FALSE(shelf.shown());
    EXPECT_TRUE(shelf.sampling()) << "the shown island's entry applies the preferences again";

    sources->screen.noteLocked(true);
    motion->stepRuntimeDisplay(*island, 103);
    EXPECT_FALSE(shelf.anchored(*island)) << "a locked screen shows no shelf";
    // Takes back the attach() above while the island still exists: the anchors hand out plain
    // pointers, and the fixture destroys the island before the shelf.
    island->shelf().detach(*island);
}

// Nothing polls the rules: between checks, a frame in which nothing they read moved asks for nothing,
// one in which something moved asks for the next check's turn, and an idle countdown asks for its end.
TEST_F(RuntimeDisplayTest, BetweenChecksOnlyAMovedInputAsksForTheNextTurn)
{
    // take() is called ahead of a step so that next() afterwards speaks only of what that step
    // asked for.
    FrameRequests& requests = island->requests();
    island->standInPointer().place(far);
    motion->stepRuntimeDisplay(*island, 100);
    motion->stepRuntimeDisplay(*island, 100.5); // the panel the first check showed is read again
    requests.take(100.5);
    motion->stepRuntimeDisplay(*island, 100.6);
    EXPECT_EQ(requests.next(100.6), std::nullopt) << "a still island's rules ask for nothing";

    island->standInPointer().place(near);
    requests.take(100.7);
    motion->stepRuntimeDisplay(*island, 100.7);
    // The last check was at 100.5, so the next is due at 100.5 + 0.4 = 100.9. The step at 100.7 is
    // too early to check and only asks for that turn.
    EXPECT_EQ(requests.next(100.7), 100.9) << "the pointer came near: the next turn checks";

    // Idle hiding counts down from the last interaction; its end is asked for, not polled.
    idleHidingOn();
    motion->stepRuntimeDisplay(*island, 100.9); // near: the interaction
    island->standInPointer().place(far);
    requests.take(101.35);
    // 0.45 s after the check at 100.9, so the rules run again and find the pointer far. The
    // countdown began with the interaction at 100.9 and ends at 103.9.
    motion->stepRuntimeDisplay(*island, 101.35);
    const std::optional<double> end = requests.next(101.35);
    ASSERT_TRUE(end);
    // The frame asked for lies slightly past 103.9, never on it or before, so that the countdown
    // is surely over when it comes.
    EXPECT_GT(*end, 103.9);
    EXPECT_LT(*end, 103.91);
    ASSERT_TRUE(island->window()->isVisible());
    motion->stepRuntimeDisplay(*island, *end);
    EXPECT_TRUE(motion->hiddenByRuntime()) << "the countdown's frame hides the island";
}

// The last entry of compactCalls is what the step told the source. Steps 1 s apart let the rules
// run in each, and the opening, the preview and the sleeping screen are changed in turn.
TEST_F(RuntimeDisplayTest, CompactReadoutsShowWhileSomeShownIslandIsClosed)
{
    motion->stepRuntimeDisplay(*island, 100);
    EXPECT_EQ(sources->compactCalls.back(), true);
    // An opening of 0.15 is already enough for the island not to count as closed.
    island->open().snapTo(0.15);
    motion->stepRuntimeDisplay(*island, 101);
    EXPECT_EQ(sources->compactCalls.back(), false);
    motion->drawAsPreview(*island, 1);
    motion->stepRuntimeDisplay(*island, 102);
    EXPECT_EQ(sources->compactCalls.back(), true) << "the preview's own state decides";
    // Preview and opening are both put back first, so that the sleeping screen alone accounts for
    // the last false.
    motion->drawAsPreview(*island, std::nullopt);
    island->open().snapTo(0);
    sources->screen.noteAsleep(true);
    motion->stepRuntimeDisplay(*island, 103);
    EXPECT_EQ(sources->compactCalls.back(), false);
}

// Has the setting on from the start, without which a covering window hides nothing, and lets a
// test describe the front window in two calls, front() and window().
class FullscreenQueryTest : public RuntimeDisplayTest {
protected:
    void SetUp() override { fx.defaults.setBool("island.hideInFullscreen", true); }

    // Uses the same window number as front(), so a case differs from a covering window only in the
    // process, bounds or layer it passes.
    static ServerWindow window(std::optional<std::int64_t> pid, WindowBounds bounds, int layer = 0)
    {
        ServerWindow w;
        w.number = 0x400001;
        w.ownerPID = pid;
        w.layer = layer;
        w.bounds = bounds;
        w.onScreen = true;
        return w;
    }
    void front(std::int64_t pid) { sources->server->setActiveWindow(ActiveWindow { 0x400001, pid }); }
};

TEST_F(FullscreenQueryTest, TheFrontApplicationsFullScreenWindowHidesTheIsland)
{
    front(77);
    sources->server->setWindows(std::vector { window(77, { 0, 0, 1512, 1117 }) });
    motion->refreshFullscreenAsync(*island);
    // Checked before the event loop runs: the call only starts the query, and the flag changes
    // when the answer is delivered.
    EXPECT_TRUE(motion->fullscreenQueryRunning());
    ASSERT_TRUE(answered());
    EXPECT_TRUE(motion->fullscreenOnDisplay());
}

TEST_F(FullscreenQueryTest, WhatDoesNotCountAsCovered)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> frontPID;
        // An empty optional stands for a window list that could not be read, which is not the same
        // as a list without windows.
        std::optional<std::vector<ServerWindow>> windows;
    };
    const WindowBounds full { 0, 0, 1512, 1117 };
    // Most cases keep everything but one property of a covering window. The first keeps the
    // process and changes the bounds: it ends at 38 + 900 = 938 of 1117 points.
    const Case cases[] = {
        { "normalWindow", 77, std::vector { window(77, { 0, 38, 1512, 900 }) } },
        { "anotherApplicationsWindow", 77, std::vector { window(78, full) } },
        { "windowWithoutProcess", 77, std::vector { window(std::nullopt, full) } },
        { "dock", 77, std::vector { window(77, full, 1) } },
        { "ourOwnWindow", 4242, std::vector { window(4242, full) } },
        { "noActiveWindow", std::nullopt, std::vector { window(77, full) } },
        { "listUnreadable", 77, std::nullopt },
        { "partialBounds", 77, std::vector { window(77, { 0, 0, std::nullopt, 1117 }) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a flag that is up, so the false at the end must come from this
        // case's answer and cannot be left over from before.
        coveredInFullScreen();
        if (c.frontPID)
            front(*c.frontPID);
        else
            sources->server->setActiveWindow(std::nullopt);
        sources->server->setWindows(c.windows);
        motion->refreshFullscreenAsync(*island);
        ASSERT_TRUE(answered());
        EXPECT_FALSE(motion->fullscreenOnDisplay());
    }
}

TEST_F(FullscreenQueryTest, TheWholeScreenCountsNotTheIslandsFrame)
{
    // Under a 32-point desktop bar the island's frame starts at the bar's foot, where a maximised
    // window starts too; a full-screen window starts at the screen's top.
    QScreen* qt = QGuiApplication::primaryScreen();
    ASSERT_TRUE(qt);
    const QRect g = qt->geometry();
    NotchScreen notch = IslandFixture::screen();
    notch.screen = qt;
    // The top 32 points are cut off the island's frame while notch.screen still names the whole
    // screen. Sizes come from the real primary screen, so the test holds on whatever display it
    // runs.
    notch.frame = { double(g.x()), double(g.y() + 32), double(g.width()), double(g.height() - 32) };
    std::unique_ptr<IslandController> underBar
        = std::make_unique<IslandController>(notch, nullptr, motionParts(fx.env(), n, motion));
    // underBar was built around the test's motion, so the query started through motion is the one
    // watched through t.
    const IslandMotion& t = underBar->motion();
    struct Case {
        const char* name;
        WindowBounds bounds;
        bool covered;
    };
    // On a desktop 1080 high the first window covers 32 to 1080, exactly the island's frame, and
    // must not count. The second covers 0 to 1080 and must.
    const Case cases[] = {
        { "maximisedUnderTheBar", { double(g.x()), double(g.y() + 32), double(g.width()), double(g.height() - 32) },
            false },
        { "fullScreen", { double(g.x()), double(g.y()), double(g.width()), double(g.height()) }, true },
    };
    front(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sources->server->setWindows(std::vector { window(77, c.bounds) });
        motion->refreshFullscreenAsync(*underBar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.fullscreenQueryRunning(); }, 30000));
        EXPECT_EQ(t.fullscreenOnDisplay(), c.covered);
    }
}

TEST_F(FullscreenQueryTest, OneQueryAtATimeAndTheSettingIsReadAgainOnAnswer)
{
    front(77);
    sources->server->setWindows(std::vector { window(77, { 0, 0, 1512, 1117 }) });
    motion->refreshFullscreenAsync(*island);
    // Calls made while a query is running start no second one, which the single read below proves.
    motion->refreshFullscreenAsync(*island);
    motion->refreshFullscreenAsync(*island);
    // Switched off while the query is under way: the window does cover the screen, yet the answer
    // must not raise the flag.
    fx.defaults.setBool("island.hideInFullscreen", false);
    ASSERT_TRUE(answered());
    EXPECT_EQ(sources->server->reads(), 1);
    EXPECT_FALSE(motion->fullscreenOnDisplay());
}

TEST_F(FullscreenQueryTest, AnIslandGoneBeforeTheAnswerIsLeftAlone)
{
    front(77);
    sources->server->setWindows(std::vector { window(77, { 0, 0, 1512, 1117 }) });
    motion->refreshFullscreenAsync(*island);
    // Destroys the island while its query is running. The motion lives on in the fixture, so the
    // answer still has somewhere to arrive.
    island.reset();
    // Runs the event loop for 100 ms so that a late answer can be delivered. The test passes by
    // getting through this without touching the destroyed island.
    QTest::qWait(100);
    SUCCEED();
}

TEST_F(FullscreenQueryTest, SwitchedOffItNeverHides)
{
    coveredInFullScreen();
    // Taken after the setup, whose own query has been counted, so that an equal number later means
    // no further read.
    const int reads = sources->server->reads();
    fx.defaults.setBool("island.hideInFullscreen", false);
    // A single step with the setting off must lower the flag by itself, without asking the window
    // server.
    motion->stepRuntimeDisplay(*island, 100);
    EXPECT_FALSE(motion->fullscreenOnDisplay());
    EXPECT_FALSE(motion->fullscreenQueryRunning());
    EXPECT_EQ(sources->server->reads(), reads);
}

TEST(FullscreenRuleTest, CoversTable)
{
    // A 1512 × 982 screen at (0, 0), top-down; notch 38 high.
    const RectF screen { 0, 0, 1512, 982 };
    struct Case {
        const char* name;
        RectF window;
        double notchTop;
        bool covers;
    };
    // Edges may be off by less than 3 points: 2.9 passes and 3 fails. The top may also start at
    // the notch's height with the same allowance, so with a notch of 38 a window at 40.9 covers
    // and one at 41 does not. A notch that is negative or not a number is taken as 0, which is why
    // a top of 2 passes and 4 fails.
    const Case cases[] = {
        { "exact", { 0, 0, 1512, 982 }, 38, true },
        { "withinTolerances", { 2.9, -2.9, 1509.1, 984.8 }, 38, true },
        { "leftOffByThree", { 3, 0, 1512, 982 }, 38, false },
        { "narrowerByThree", { 0, 0, 1509, 982 }, 38, false },
        { "bottomShortByThree", { 0, 0, 1512, 979 }, 38, false },
        { "startsBelowTheNotchTop", { 0, 38, 1512, 944 }, 38, true },
        { "startsJustUnderTheToleranceBelowTheNotch", { 0, 40.9, 1512, 941.1 }, 38, true },
        { "startsTooFarBelowTheNotch", { 0, 41, 1512, 941 }, 38, false },
        { "maximisedUnderABarWithoutNotch", { 0, 27, 1512, 955 }, 0, false },
        { "aboveTheTop", { 0, -3, 1512, 985 }, 38, false },
        { "negativeNotchCountsAsNone", { 0, 2, 1512, 980 }, -20, true },
        { "notANumberNotchCountsAsNone", { 0, 4, 1512, 978 }, std::nan(""), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FullscreenRule::covers(c.window, screen, c.notchTop), c.covers);
    }
    // A second screen to the right, in global coordinates.
    EXPECT_TRUE(FullscreenRule::covers({ 1512, 0, 1920, 1080 }, { 1512, 0, 1920, 1080 }, 0));
    // The same size test as on its own screen would pass, but its left edge is 1512 points away
    // from this one's.
    EXPECT_FALSE(FullscreenRule::covers({ 0, 0, 1512, 982 }, { 1512, 0, 1920, 1080 }, 0));
}

TEST(FullscreenRuleTest, FrontCoversTable)
{
    // A 1512 × 1117 screen at (0, 0) with a neighbour to its right; the active window is 0x400001 of
    // process 77.
    const RectF screen { 0, 0, 1512, 1117 };
    const WindowBounds full { 0, 0, 1512, 1117 };
    const ActiveWindow active { 0x400001, 77 };
    // Rows differ in what is passed here, while the layer is always 0. The last two arguments
    // default to a window that is on screen and not maximised.
    auto window = [](std::int64_t number, std::optional<std::int64_t> pid, WindowBounds bounds, bool fullScreen,
                      bool onScreen = true, bool maximised = false) {
        ServerWindow w;
        w.maximised = maximised;
        w.number = number;
        w.ownerPID = pid;
        w.layer = 0;
        w.bounds = bounds;
        w.onScreen = onScreen;
        w.fullScreen = fullScreen;
        return w;
    };
    struct Case {
        const char* name;
        std::vector<ServerWindow> windows;
        ActiveWindow active;
        bool covers;
    };
    // The full-screen state counts for the active window on this screen, even with other bounds.
    // Without that state the bounds must fill the screen and the window must not be maximised, so
    // the same full bounds give true or false by that flag alone. A missing process never matches,
    // not even another missing one.
    const Case cases[] = {
        { "fullScreen", { window(0x400001, 77, full, true) }, active, true },
        // The window manager's word is enough, whatever the bounds (several screens, or a bar left).
        { "fullScreenStateWithOtherBounds", { window(0x400001, 77, { 0, 24, 1512, 1093 }, true) }, active, true },
        { "screenSizedWithoutTheState", { window(0x400001, 77, full, false) }, active, true },
        // The island's frame under a 32-point bar once stood for the screen: this one counted.
        { "maximisedUnderATopBar", { window(0x400001, 77, { 0, 32, 1512, 1085 }, false) }, active, false },
        // On a desktop without bars the work area is the screen: a maximised window fills it and once
        // hid the island.
        { "maximisedWithoutBars", { window(0x400001, 77, full, false, true, true) }, active, false },
        { "maximisedAndFullScreen", { window(0x400001, 77, full, true, true, true) }, active, true },
        { "stateOfAnotherWindowOfTheApplication", { window(0x400002, 77, { 100, 100, 800, 600 }, true) }, active,
            false },
        { "fullScreenOnTheNeighbouringScreen", { window(0x400001, 77, { 1512, 0, 1920, 1080 }, true) }, active, false },
        { "fullScreenButMinimised", { window(0x400001, 77, full, true, false) }, active, false },
        { "anotherApplicationsWindow", { window(0x400003, 78, full, true) }, active, false },
        { "activeWindowWithoutProcess", { window(0x400001, std::nullopt, full, true) },
            ActiveWindow { 0x400001, std::nullopt }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FullscreenRule::frontCovers(c.windows, c.active, screen), c.covers);
    }
}

} // namespace

// Guards that one frame works from one pointer answer. The fake says near first and far from then
// on, so a second question within the frame would show both in the count and in the missing
// interaction.
TEST_F(RuntimeDisplayTest, AFrameAsksForThePointerOnceAndItsVisibilityRulesReadThatAnswer)
{
    // The fixture's island goes first, because the controller built below takes over the same
    // motion.
    island.reset();
    auto pointer = std::make_shared<SequencePointer>();
    IslandController::Environment env = motionParts(fx.env(), n, motion);
    env.services = rows;
    env.pointer = pointer;
    IslandController c(IslandFixture::screen(), nullptr, env);
    const PointF origin = c.canvasPoint({ 0, 0 });
    // Turns canvas points back into screen points by subtracting where the screen's origin lands,
    // which holds as long as canvasPoint() only shifts.
    auto screen = [&](PointF canvas) { return PointF { canvas.x - origin.x, canvas.y - origin.y }; };
    // The frame's answer is near the closed island; a second question would be told it is far.
    pointer->places = { screen(near), screen(far) };
    ASSERT_LT(c.motion().rulesCheckedAt(), fx.uptime - 0.4) << "the rules are due in this frame";

    c.tickBody();
    EXPECT_EQ(pointer->queries, 1);
    EXPECT_EQ(c.motion().lastInteraction(), fx.uptime) << "the rules saw the frame's pointer near the island";
    EXPECT_EQ(c.framePointer(), std::nullopt) << "outside a frame the pointer is asked afresh";

    // More than the 0.4 s between checks, so the rules run in the second frame too and read its
    // far answer.
    fx.uptime += 0.5;
    c.tickBody();
    EXPECT_EQ(pointer->queries, 2);
    // The last interaction stays at the first frame's time, 0.5 s back, because a far pointer is
    // not noted as one.
    EXPECT_LT(c.motion().lastInteraction(), fx.uptime) << "the next frame's answer, far, is read";
}
