// The running program's session rows follow the hook's records as they change: at once, not at the next
// once-a-second round, and also while the island moves, which holds that round back.

#include "island/IslandBand.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/SessionPaths.h"
#include "widgets/WidgetContext.h"

#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The row of a session now, and the session's state as the row holds it; nothing while it has no row.
struct RowOf {
    std::uint32_t row;
    SessionState state;
};
std::optional<RowOf> rowOf(const SessionAreaPort& area, const std::string& id)
{
    for (const auto& [row, sessions] : area.rowSessions())
        for (const AgentSession& session : sessions)
            if (session.id == id)
                return RowOf { row, session.state };
    return std::nullopt;
}

std::optional<SessionState> rowState(const SessionAreaPort& area, const std::string& id)
{
    const std::optional<RowOf> of = rowOf(area, id);
    return of ? std::optional(of->state) : std::nullopt;
}

// A row's state as the last frame drew it; nothing when that frame drew no such row.
std::optional<SessionState> drawnState(const IslandLayout& area, std::uint32_t row)
{
    for (const Piece& piece : area.context().terminals.pieces)
        if (piece.id == row)
            return piece.state;
    return std::nullopt;
}

// What the hook does to a session's record in one turn of its agent, and the state the row shows then
// (nothing: the row is gone).
struct Change {
    const char* name;
    std::function<void(const std::string& id)> apply;
    std::optional<SessionState> shown;
};

std::vector<Change> hookTurn()
{
    auto rewrite = [](SessionState state) {
        return [state](const std::string& id) { ProgramFixture::writeSession(id, "Tidy the changelog", state); };
    };
    return {
        { "the agent asks for an approval", rewrite(SessionState::waiting), SessionState::waiting },
        { "the approval is answered", rewrite(SessionState::running), SessionState::running },
        { "the agent finishes", rewrite(SessionState::done), SessionState::done },
        { "the session ends",
            [](const std::string& id) { std::remove(SessionPaths::file(SessionPaths::sessions(), id).c_str()); },
            std::nullopt },
    };
}

// The running program with one running Claude Code session in its rows.
class ProgramSessionRows : public testing::Test {
protected:
    void SetUp() override
    {
        ProgramFixture::writeRunningSession(id, "Tidy the changelog");
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowState(area, id) == SessionState::running; }))
            << "the session has no row";
    }

    ProgramFixture program;
    IslandController& c = program.island();
    const SessionAreaPort& area = c.inspect().sessions();
    const std::string id = "6a2f-session-rows";
};

} // namespace

// With the Claude Code hook, the row kept its old state until the next round: with the island moving
// after a card was answered, "Needs approval" stayed for about 1.8 s. The round is held back here for
// good, so only the change of the folder can bring the rows along.
TEST_F(ProgramSessionRows, TheRowsFollowEachRecordWithoutTheRound)
{
    ASSERT_TRUE(c.terminalTimer());
    c.terminalTimer()->stop();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !area.refreshHeld(); })) << "a round still waits to run";

    for (const Change& change : hookTurn()) {
        SCOPED_TRACE(change.name);
        const std::optional<RowOf> row = rowOf(area, id);
        ASSERT_TRUE(row);
        ASSERT_TRUE(c.inspect().frame().lastPaintKey);
        const std::int64_t drawnBefore = c.inspect().frame().lastPaintKey->content;
        change.apply(id);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowState(area, id) == change.shown; }))
            << "the rows kept the old record";
        // The frames go on at the closed island's slow rate: the next one draws the row anew.
        EXPECT_TRUE(ProgramFixture::turnUntil([&] { return drawnState(c.layout(), row->row) == change.shown; }))
            << "no frame drew the row's new state";
        ASSERT_TRUE(c.inspect().frame().lastPaintKey);
        EXPECT_NE(c.inspect().frame().lastPaintKey->content, drawnBefore) << "the frame with the new row was not drawn";
        EXPECT_FALSE(area.refreshHeld());
    }
}

// While the island opens, the round waits for the motion to end; the rows do not wait with it.
TEST_F(ProgramSessionRows, TheRowsFollowWhileTheIslandMoves)
{
    program.click(program.closedCentre());
    // The opening slowed to an hour the moment it is seen: the island is still moving however slowly
    // this machine runs the row, even where a first turn outlasts the whole opening. It stops where it
    // stands and turns again toward open, over an hour.
    const OpenState& open = c.inspect().open();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        if (open.openTween().to != 1)
            return false;
        if (open.openTween().duration != 3600) {
            c.open().snapTo(open.progress());
            c.open().move(c.now(), [](bool, double) { return TweenMotion { .duration = 3600 }; });
        }
        return !open.openTween().finished(c.now());
    })) << "the island did not start to open";
    auto moving = [&] { return c.inspect().open().moving(c.now()); };
    ASSERT_TRUE(moving());
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return area.refreshHeld(); }))
        << "the once-a-second round was not held back by the motion";

    for (const Change& change : hookTurn()) {
        SCOPED_TRACE(change.name);
        change.apply(id);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return rowState(area, id) == change.shown; }))
            << "the rows waited for the motion to end";
        EXPECT_TRUE(moving());
        EXPECT_TRUE(area.refreshHeld()) << "the held round ran";
    }
}
