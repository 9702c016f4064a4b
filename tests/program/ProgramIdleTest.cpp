// What the running program asks to repaint and how often it ticks while little changes: a still island
// asks only for its small moving pieces, a resting pointer over the open island lets the frame rate fall, a row's
// new second repaints its digits alone, and a session that starts meanwhile still shows.

#include "island/FrameDriver.h"
#include "island/IslandController.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandView.h"
#include "island/PerfProbe.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Writes down what the island asked to repaint before each paint the view receives (the frame loop's
// requests, in view points, y up). The chrome's layers repaint on their own, apart from these.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(IslandView& view)
        : m_view(view)
    {
        view.installEventFilter(this);
    }
    ~PaintRecorder() override { m_view.removeEventFilter(this); }

    std::vector<RectF> areas;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_view && event->type() == QEvent::Paint && m_view.requestCount() > 0)
            areas.push_back(m_view.requestedArea());
        return false;
    }

private:
    IslandView& m_view;
};

void writeSession(const std::string& id, SessionState state, double turnStartedAgo)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    AgentSession session;
    session.id = id;
    session.agent = "claude";
    session.pid = ::getpid();
    session.cwd = ProgramFixture::home() + "/project-" + id;
    session.state = state;
    session.prompt = "Tidy the build scripts";
    session.updated = now;
    session.turnStarted = now - turnStartedAgo;
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));
}

bool hasRow(IslandController& c, SessionState state)
{
    for (const Piece& piece : c.layout().context().terminals.pieces)
        if (piece.state == state)
            return true;
    return false;
}

// The paints that cover most of the island as it stands: a repaint of the island, or of the panel, rather
// than of one of its small moving pieces (the cat, the label, a row's digits or dot).
std::vector<RectF> islandRepaints(IslandController& c, const std::vector<RectF>& areas)
{
    const RectF island = c.geometry().currentIsland(c);
    std::vector<RectF> large;
    for (const RectF& r : areas)
        if (r.width >= 0.6 * island.width && r.height >= 0.6 * island.height)
            large.push_back(r);
    return large;
}

// What the start set going (the quota board's first answer, the first listing of running applications)
// may land late on a busy machine, or under the sanitizers, and repaint the island: waits until a second
// passes without a large repaint, for at most ten.
void settle(ProgramFixture& program)
{
    for (int second = 0; second < 10; ++second) {
        PaintRecorder paints(program.view());
        ProgramFixture::turn(1000);
        if (islandRepaints(program.island(), paints.areas).empty())
            return;
    }
}

std::string described(const std::vector<RectF>& areas)
{
    std::string text;
    for (const RectF& r : areas)
        text += QString::asprintf(" (%g,%g %gx%g)", r.x, r.y, r.width, r.height).toStdString();
    return text;
}

} // namespace

// Closed and still, with no session and with one running, the island runs only the frames its owners ask
// for (none alone, the stopwatch's one a second with the session) and repaints only small pieces: nothing
// of it, nor the whole panel, is repainted while only those move.
TEST(ProgramIdle, AStillClosedIslandRunsOnlyTheFramesItsOwnersAskForAndRepaintsOnlySmallPieces)
{
    ProgramFixture program;
    IslandController& c = program.island();
    // The pointer well away from the island.
    program.moveTo({ 40, 40 });
    for (bool session : { false, true }) {
        SCOPED_TRACE(session ? "one running session" : "no sessions");
        if (session) {
            writeSession("idle-closed", SessionState::running, 20);
            ASSERT_TRUE(ProgramFixture::turnUntil([&] { return hasRow(c, SessionState::running); }, 30000));
        }
        ProgramFixture::turn(2000);
        settle(program);
        EXPECT_EQ(c.inspect().frame().frameRatePreferred, 10);
        ASSERT_TRUE(c.frameDriver());
        EXPECT_EQ(c.frameDriver()->preferredRate(), 10);
        // The pieces' animation frames ride the frame loop's ticks: one wake-up a frame, not two.
        EXPECT_TRUE(c.canvas()->sharesFrames());
        EXPECT_EQ(c.frameDriver()->sharedFrameEvery(), 1);

        // Only asked frames run. Alone, no island stage runs at all (the wall clock's minute may turn once
        // in the window); with a running session, one frame a second, where its row's stopwatch and the cat
        // label's clock turn together. The cat's mood and the pending folder's fallback poll run on timers
        // of their own and ask nothing while nothing changes. (A busy machine only merges deadlines: it
        // never adds frames.)
        const PerfProbe::Counts before = PerfProbe::shared().counts();
        const auto start = std::chrono::steady_clock::now();
        PaintRecorder paints(program.view());
        ProgramFixture::turn(2000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const PerfProbe::Counts after = PerfProbe::shared().counts();
        const std::uint64_t frames = after.frames - before.frames;
        if (session)
            EXPECT_LE(double(frames), std::ceil(seconds) + 1) << frames << " frames in " << seconds << " s";
        else
            EXPECT_LE(frames, 1u) << (after.stages - before.stages) << " stages ran in " << seconds << " s";
        // The wall clock's minute may turn once in the window; nothing else repaints the island.
        const std::vector<RectF> large = islandRepaints(c, paints.areas);
        EXPECT_LE(large.size(), 1u) << "of " << paints.areas.size() << " paints:" << described(large);
    }
}

TEST(ProgramIdle, APointerRestingOverTheOpenIslandLetsTheRateFallAndAMoveRaisesIt)
{
    ProgramFixture program;
    IslandController& c = program.island();
    ASSERT_TRUE(program.openIsland());
    const PointF rest = c.inspect().input().hoverPoint();
    ASSERT_TRUE(c.inspect().input().pointerInside());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().frame().frameRatePreferred == 15; }, 30000))
        << "still at " << c.inspect().frame().frameRatePreferred << " with the pointer resting inside";
    EXPECT_EQ(c.frameDriver()->preferredRate(), 15);
    EXPECT_TRUE(c.inspect().open().wantsOpen()) << "the open island stays open under a resting pointer";

    program.moveTo({ rest.x + 30, rest.y - 4 });
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().frame().frameRatePreferred == 60; }, 30000));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().frame().frameRatePreferred == 15; }, 30000));
}

TEST(ProgramIdle, ASessionStartingWhileTheIslandIdlesStillShows)
{
    ProgramFixture program;
    IslandController& c = program.island();
    program.moveTo({ 40, 40 });
    ProgramFixture::turn(1000);
    ASSERT_EQ(c.inspect().frame().frameRatePreferred, 10);
    writeSession("idle-new", SessionState::running, 5);
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return hasRow(c, SessionState::running); }, 30000));
}

// A running row's new second and a waiting row repaint only small pieces of the open island: the digits,
// the breathing dot and badge; never the island whole while nothing else changes.
TEST(ProgramIdle, TheOpenIslandWithRunningAndWaitingRowsRepaintsOnlyTheirPieces)
{
    ProgramFixture program;
    IslandController& c = program.island();
    writeSession("idle-running", SessionState::running, 65);
    writeSession("idle-waiting", SessionState::waiting, 30);
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return hasRow(c, SessionState::running) && hasRow(c, SessionState::waiting); }, 30000));
    ASSERT_TRUE(program.openIsland());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return c.inspect().frame().frameRatePreferred == 15; }, 30000));
    ProgramFixture::turn(300);
    settle(program);

    PaintRecorder paints(program.view());
    ProgramFixture::turn(2500);
    const std::vector<RectF> large = islandRepaints(c, paints.areas);
    EXPECT_LE(large.size(), 1u) << "of " << paints.areas.size()
                                << " paints (a minute may turn once):" << described(large);

    // The running row's digits were among the pieces: two seconds passed.
    std::optional<WidgetCanvas> canvas = c.geometry().terminalsCanvas(c);
    ASSERT_TRUE(canvas && c.layout().result().terminals);
    std::optional<RectF> digits;
    for (const BarPlace& bar : c.layout().result().terminals->bars)
        if (bar.visible && bar.state == SessionState::running && !bar.row.elapsed.isEmpty())
            digits = canvas->rect(RectF(bar.row.elapsedX, bar.row.line1 - 4, 4, 8));
    ASSERT_TRUE(digits) << "the running row shows no elapsed time";
    bool repainted = false;
    for (const RectF& r : paints.areas)
        repainted = repainted || r.intersects(*digits);
    EXPECT_TRUE(repainted) << "the running row's seconds were not repainted";
}

// The open island's layout is worked out again only when something it shows changed: not on every tick of
// a still island, yet a new session and a running row's new second are in it on time, as a fresh
// computation would lay them out.
TEST(ProgramIdle, TheLayoutIsComputedAgainOnlyForWhatChanged)
{
    ProgramFixture program;
    IslandController& c = program.island();
    IslandLayout* layout = &c.layout();
    auto freshlyLaidOut = [&] {
        std::optional<LayoutModel> shown = layout->displayModel(c);
        const double width = c.inspect().input().contentWidth();
        const bool same
            = c.layout().result() == layout->computeLayout(c, shown ? *shown : c.layout().model(), c.editor().editing());
        c.input().noteContentWidth(c, width);
        return same;
    };
    auto shownRow = [&](std::uint32_t id) -> const BarPlace* {
        if (!c.layout().result().terminals)
            return nullptr;
        for (const BarPlace& bar : c.layout().result().terminals->bars)
            if (bar.id == id)
                return &bar;
        return nullptr;
    };
    program.moveTo({ 40, 40 });
    ProgramFixture::turn(1000);
    settle(program);

    // Still: about twenty ticks, and nothing to lay out again but what a late answer or two of the start brings.
    int runs = layout->engineRuns();
    ProgramFixture::turn(2000);
    EXPECT_LE(layout->engineRuns() - runs, 2);
    EXPECT_TRUE(freshlyLaidOut());

    writeSession("layout-new", SessionState::running, 20);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return hasRow(c, SessionState::running); }, 30000));
    std::uint32_t id = 0;
    for (const Piece& piece : c.layout().context().terminals.pieces)
        if (piece.state == SessionState::running)
            id = piece.id;
    // In the layout on the next frames; a busy machine's frames come late.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return shownRow(id) != nullptr; }))
        << "the new session is not in the layout";
    EXPECT_TRUE(freshlyLaidOut());

    // Running: its time turns a second about twice in two seconds, and each time the row is laid out anew.
    ProgramFixture::turn(300);
    const QString before = shownRow(id) ? shownRow(id)->row.elapsed : QString();
    runs = layout->engineRuns();
    ProgramFixture::turn(2000);
    // A starved program may not have run a frame since the second turned: waited for.
    ProgramFixture::turnUntil(
        [&] { return layout->engineRuns() - runs >= 1 && shownRow(id) && shownRow(id)->row.elapsed != before; });
    EXPECT_GE(layout->engineRuns() - runs, 1);
    EXPECT_LE(layout->engineRuns() - runs, 5);
    ASSERT_TRUE(shownRow(id));
    EXPECT_NE(shownRow(id)->row.elapsed, before);
    EXPECT_TRUE(freshlyLaidOut());
}
