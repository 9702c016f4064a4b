// The volume and brightness display under the island in the running program: a change of the system
// volume, as the sound server's watcher hands it over, shows the display through the band that owns it,
// and the display asks for the island's level frames until it has faded out.

#include "island/FrameRequests.h"
#include "island/IslandBand.h"
#include "island/IslandController.h"
#include "island/LevelHUD.h"
#include "island/SystemLevels.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>

TEST(ProgramLevelDisplay, AVolumeChangeShowsTheDisplayAndAsksItsFramesUntilItHasFaded)
{
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_FALSE(island.band().levelShown(island));

    island.noteSystemLevel({ LevelKind::volume, 0.5f, false, 0.4f });
    EXPECT_TRUE(island.requests().asked().has(Need::level)) << "the change asks for the next frame";
    const LevelHUD& shown = island.band().levelDisplay();
    EXPECT_EQ(shown.kind, LevelKind::volume);
    EXPECT_DOUBLE_EQ(shown.target, double(0.5f));

    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.lastNeeds().has(Need::level); }))
        << "a frame steps the display";
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return island.band().levelShown(island); }));

    // A second after the change the display fades out; once it has gone its frames are no longer asked.
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        return island.band().levelDisplay().presence.value(island.now()) < 0.001
            && island.band().levelDisplay().presence.to == 0;
    }));
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !island.lastNeeds().has(Need::level); }));
    EXPECT_FALSE(island.band().levelShown(island));
}
