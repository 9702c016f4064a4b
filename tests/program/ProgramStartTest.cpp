// The program as it starts: every island part is the program's own, and a click opens the island.

#include "agents/SessionArea.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

TEST(ProgramStart, TheIslandRunsTheProgramsOwnParts)
{
    ProgramFixture program;
    // The island is given every owner (it will not start without one): the input reaches the program's
    // settings window, and the session area is the program's own.
    EXPECT_NE(program.island().input().settings(), nullptr);
    EXPECT_NE(dynamic_cast<SessionArea*>(&program.island().sessionArea()), nullptr);
    EXPECT_TRUE(program.island().isPrimary());
}

TEST(ProgramStart, AClickOnTheClosedIslandOpensIt)
{
    ProgramFixture program;
    EXPECT_LT(program.island().inspect().open().progress(), 0.01);
    EXPECT_TRUE(program.openIsland()) << "progress " << program.island().inspect().open().progress();
}
