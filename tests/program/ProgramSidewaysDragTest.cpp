// The sideways drag of the running program's island, through real presses on its view: the island
// follows the pointer, and let go past the screen's edge it eases back inside, asking for the look stage
// until it has come to rest, where it stays on that display.

#include "island/FrameRequests.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "platform/UserDefaults.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

TEST(ProgramSidewaysDrag, LetGoPastTheEdgeItEasesBackAskingTheLookStageAndIsStoredWhereItRests)
{
    ProgramFixture program;
    IslandController& island = program.island();
    const IslandInput& input = island.inspect().input();
    island.defaults().setBool("island.horizontalDrag", true);
    const PointF centre = program.closedCentre();

    program.press(centre);
    ASSERT_TRUE(input.horizontalDrag());
    program.drag({ centre.x + 4000, centre.y });
    EXPECT_TRUE(island.requests().asked().has(Need::look)) << "the moved island asks for the next frame";
    program.release({ centre.x + 4000, centre.y });
    ASSERT_FALSE(input.horizontalDrag());
    const double rest = input.horizontalReturn().to;
    EXPECT_GT(input.horizontalOffset(), rest) << "let go beyond its limit";

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.lastNeeds().has(Need::look); }))
        << "a frame steps the ease back";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return input.horizontalOffset() == rest; }));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !island.lastNeeds().has(Need::look); }))
        << "once at rest the offset asks for no more frames";
    EXPECT_EQ(island.defaults().number("island.horizontalOffset." + island.notch().displayID.toStdString()), rest);
    EXPECT_FALSE(island.open().wantsOpen()) << "a drag is no click";
}
