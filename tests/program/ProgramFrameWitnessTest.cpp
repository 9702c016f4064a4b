// The program-level rows run every island under the frame witness, a further screen's too; the
// program itself, given no such variable, runs without it.

#include "island/IslandController.h"
#include "program/ProgramFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

TEST(ProgramFrameWitness, TheFixturesIslandsRunUnderTheWitness)
{
    ProgramFixture program;
    EXPECT_TRUE(program.island().frameWitnessOn());
    std::shared_ptr<IslandController> further = program.furtherIsland();
    ASSERT_TRUE(further);
    EXPECT_TRUE(further->frameWitnessOn());

    auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(ProgramFixture::withFrameWitness(none)("TARNLIGHT_FRAME_WITNESS"), std::optional<std::string>("1"));
    EXPECT_EQ(ProgramFixture::withFrameWitness(none)("HOME"), std::nullopt) << "the rest is the program's own";
}
