// An island on a further screen shows what the primary shows: its session rows, with their sessions.

#include "island/IslandController.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

// A further island once copied the primary's card and notice but not its rows: it showed no sessions.
TEST(ProgramFurtherIsland, ShowsThePrimarysRowsAndTheirSessions)
{
    ProgramFixture program;
    std::shared_ptr<IslandController> further = program.furtherIsland();

    const std::string id = "5c1e-further-island";
    ProgramFixture::writeRunningSession(id, "Check the changelog");

    const SessionAreaPort& primary = program.island().inspect().sessions();
    const SessionAreaPort& copy = further->inspect().sessions();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !primary.terminals().empty(); }, 30000))
        << "no row on the primary";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return copy.terminals().size() == primary.terminals().size(); }, 30000))
        << "the further island shows no rows";
    EXPECT_EQ(copy.terminals().front().id, primary.terminals().front().id);
    ASSERT_EQ(copy.rowSessions().size(), primary.rowSessions().size());
    const auto& sessions = copy.rowSessions().at(copy.terminals().front().id);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().id, id);
    EXPECT_EQ(copy.windows().size(), primary.windows().size());
}
