#include "devtools/DevTools.h"
#include "island/IslandFixture.h"
#include "island/IslandPreferences.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file the poll cannot delete is still run, and run again three ticks later: the script sees its
// commands twice rather than never.
TEST(SelfTestPoll, AFileThatCannotBeDeletedRunsAgainThreeTicksLater)
{
    IslandFixture f;
    const std::string home = f.dir.file("dev-home");
    const std::string folder = home + "/bright-moor/selftest";
    DevTools::Environment env;
    env.home = home;
    env.developerMode = true;
    auto tools = std::make_shared<DevTools>(env);
    IslandController::Environment e = f.env();
    e.devtools = tools;
    auto c = f.island(e);
    std::ofstream(folder + "/cmd.txt") << "maxw 300\n";
    // Nobody may delete in a folder that is not writable, its owner included.
    ::chmod(folder.c_str(), 0500);
    if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0700);
        GTEST_SKIP() << "this user deletes files in any folder";
    }
    auto poll = [&](int ticks) {
        for (int i = 0; i < ticks; ++i)
            tools->pollCommands(*c);
    };
    poll(3);
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), 300);
    c->preferences().capWidth(*c, std::nullopt);
    poll(2);
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), std::nullopt) << "only every third tick";
    poll(1);
    EXPECT_EQ(c->inspect().preferences().debugMaxWidth(), 300);
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(fs::exists(folder + "/cmd.txt"));
}

}
