// The program as it starts: every island part is the program's own, and a click opens the island.

#include "agents/SessionArea.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/IslandEditorPart.h"
#include "island/IslandGeometry.h"
#include "island/IslandInput.h"
#include "island/IslandLayout.h"
#include "island/IslandParts.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

TEST(ProgramStart, TheIslandRunsTheProgramsOwnParts)
{
    ProgramFixture program;
    IslandParts& parts = program.island().parts();
    EXPECT_NE(parts.geometry, nullptr);
    EXPECT_NE(parts.motion, nullptr);
    EXPECT_NE(parts.layout, nullptr);
    // The input reaches the program's settings window, the shelf the program's shelf.
    ASSERT_NE(parts.input, nullptr);
    EXPECT_NE(parts.input->settings(), nullptr);
    EXPECT_NE(parts.shelf, nullptr);
    EXPECT_NE(parts.widgets, nullptr);
    EXPECT_NE(parts.drawing, nullptr);
    EXPECT_NE(dynamic_cast<SessionArea*>(parts.sessions.get()), nullptr);
    EXPECT_TRUE(program.island().isPrimary());
}

TEST(ProgramStart, AClickOnTheClosedIslandOpensIt)
{
    ProgramFixture program;
    EXPECT_LT(program.island().inspect().open().progress(), 0.01);
    EXPECT_TRUE(program.openIsland()) << "progress " << program.island().inspect().open().progress();
}
