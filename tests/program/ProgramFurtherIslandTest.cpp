// An island on a further screen shows what the primary shows: its session rows, with their sessions.

#include "island/IslandController.h"
#include "island/IslandState.h"
#include "program/ProgramFixture.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <unistd.h>

// A further island once copied the primary's card and notice but not its rows: it showed no sessions.
TEST(ProgramFurtherIsland, ShowsThePrimarysRowsAndTheirSessions)
{
    ProgramFixture program;
    std::shared_ptr<IslandController> further = program.furtherIsland();

    AgentSession session;
    session.id = "5c1e-further-island";
    session.agent = "claude";
    session.pid = ::getpid();
    session.cwd = ProgramFixture::home() + "/project";
    session.state = SessionState::running;
    session.prompt = "Check the changelog";
    session.updated = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    writeJSON(session, SessionPaths::file(SessionPaths::sessions(), session.id));

    const IslandState& primary = program.island().state();
    const IslandState& copy = further->state();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !primary.terminals.empty(); }, 8000)) << "no row on the primary";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return copy.terminals.size() == primary.terminals.size(); }, 3000))
        << "the further island shows no rows";
    EXPECT_EQ(copy.terminals.front().id, primary.terminals.front().id);
    ASSERT_EQ(copy.rowSessions.size(), primary.rowSessions.size());
    const auto& sessions = copy.rowSessions.at(copy.terminals.front().id);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().id, session.id);
    EXPECT_EQ(copy.rawTerminals.size(), primary.rawTerminals.size());
}
