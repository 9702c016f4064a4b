// The program in developer mode reads its self-test command file, acts on it and rewrites its report.

#include "devtools/DevTools.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandPreferences.h"
#include "program/ProgramFixture.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::string selftest()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest";
}

// As a script sends a batch: written beside the file, then renamed into place.
void send(const std::string& text)
{
    const std::string temp = selftest() + "/.cmd.tmp";
    std::ofstream(temp, std::ios::binary) << text;
    std::rename(temp.c_str(), (selftest() + "/cmd.txt").c_str());
}

}

TEST(ProgramSelfTestCommands, TheProgramInDeveloperModeActsOnACommandFile)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    IslandController& island = program.island();
    ASSERT_LT(island.inspect().open().progress(), 0.01);

    // The simulated pointer rests on the island, as a script puts it there before opening it: the
    // island closes once the pointer has left.
    const PointF centre = IslandInput::toTopLeft(island, program.closedCentre());
    const std::string point = "point " + std::to_string(centre.x) + ' ' + std::to_string(centre.y);
    send(point + "\nruntime-open\nmaxw 600\ngeo\n");
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return !std::filesystem::exists(selftest() + "/cmd.txt"); }));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return island.inspect().open().progress() > 0.99; }))
        << "the island opened";
    EXPECT_EQ(island.inspect().preferences().debugMaxWidth(), 600);
    const std::optional<PointF> standIn = island.inspect().standInPointer().point();
    ASSERT_TRUE(standIn) << "the simulated pointer stands in";
    const PointF expected = IslandInput::fromTopLeft(island, centre.x, centre.y);
    EXPECT_NEAR(standIn->x, expected.x, 1e-3);
    EXPECT_NEAR(standIn->y, expected.y, 1e-3);
    const std::string events = testsupport::readFile(selftest() + "/events.log").value_or("");
    EXPECT_NE(events.find("cmd " + point + "\ncmd runtime-open\ncmd maxw 600\ncmd geo\n"), std::string::npos)
        << events;

    send("point off\nruntime-close\ngeo\n");
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return island.inspect().open().progress() < 0.01; }))
        << "the island closed";
    EXPECT_FALSE(island.inspect().standInPointer().point()) << "the display's pointer counts again";
}

// A command file that is not UTF-8 was not written for the island: nothing of it runs, it stays where it
// is, and the input log says so once; a valid file put in its place runs.
TEST(ProgramSelfTestCommands, AFileThatIsNotUtf8IsLeftAloneAndSaidOnce)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    IslandController& island = program.island();
    const std::string bad = "maxw 500\nmaxw \xff\xfe 700\n";
    send(bad);
    const std::string log = "cmd.txt is not valid UTF-8";
    auto logged = [&] {
        int count = 0;
        for (const std::string& line : ProgramFixture::logLines())
            count += line.find(log) != std::string::npos;
        return count;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return logged() > 0; }));
    // Many polls later: still there, still not run, said once.
    auto* tools = dynamic_cast<DevTools*>(&island.devtools());
    ASSERT_NE(tools, nullptr);
    const long long ticks = tools->commands().ticks();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return tools->commands().ticks() > ticks + 30; }));
    EXPECT_EQ(testsupport::readFile(selftest() + "/cmd.txt").value_or(""), bad);
    EXPECT_NE(island.inspect().preferences().debugMaxWidth(), 500);
    EXPECT_EQ(logged(), 1);
    const std::string events = testsupport::readFile(selftest() + "/events.log").value_or("");
    EXPECT_EQ(events.find("cmd maxw"), std::string::npos) << events;

    send("maxw 600\n");
    EXPECT_TRUE(ProgramFixture::turnUntil([] { return !std::filesystem::exists(selftest() + "/cmd.txt"); }));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return island.inspect().preferences().debugMaxWidth() == 600; }));
    EXPECT_EQ(logged(), 1);
}
