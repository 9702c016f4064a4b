#include "devtools/DevTools.h"
#include "devtools/EventLog.h"
#include "island/IslandFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path)
{
    struct stat st { };
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(EventLog, TheFirstLineMakesTheFoldersAndAOneLineFile)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("home/bright-moor/selftest");
    EventLog log(folder);
    log.append("hover in active=false");
    EXPECT_EQ(testsupport::readFile(folder + "/events.log"), "hover in active=false\n");
    EXPECT_EQ(modeOf(dir.file("home/bright-moor")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/events.log"), 0600u);
}

TEST(EventLog, LinesAreAppendedAsTheyAre)
{
    struct Case {
        const char* name;
        std::string before;
        std::string message;
        std::string after;
    };
    const Case cases[] = {
        { "after a last byte that is no line feed", "abc", "next", "abcnext\n" },
        { "after whole lines", "one\n", "two", "one\ntwo\n" },
        { "a message with line feeds spans lines", "", "a\nb\n", "a\nb\n\n" },
        { "an empty message is an empty line", "x\n", "", "x\n\n" },
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        fs::create_directories(dir.file("selftest"));
        if (!c.before.empty())
            writeText(dir.file("selftest/events.log"), c.before);
        EventLog log(dir.file("selftest"));
        log.append(c.message);
        EXPECT_EQ(testsupport::readFile(dir.file("selftest/events.log")), c.after) << c.name;
    }
}

TEST(EventLog, ALinkInTheLogsPlaceIsNotFollowed)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.file("selftest"));
    writeText(dir.file("precious"), "keep\n");
    fs::create_symlink(dir.file("precious"), dir.file("selftest/events.log"));
    EventLog log(dir.file("selftest"));
    log.append("line");
    EXPECT_EQ(testsupport::readFile(dir.file("precious")), "keep\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("selftest/events.log")));
}

TEST(EventLog, AnUnwritableFolderLosesTheLineQuietly)
{
    // A file where the developer folder should be: no folder can be made under it (root included).
    testsupport::TempDir dir;
    writeText(dir.file("bright-moor"), "");
    EventLog log(dir.file("bright-moor/selftest"));
    log.append("lost");
    EXPECT_EQ(testsupport::readFile(dir.file("bright-moor")), "");
}

// The island calls its event log in developer mode only; off, not even the folder appears.
class IslandEventLog : public ::testing::Test, public IslandFixture {
protected:
    std::string devHome = dir.file("dev-home");

    std::unique_ptr<IslandController> islandWithLog()
    {
        IslandController::Environment parts = env();
        DevTools::Environment env;
        env.home = devHome;
        parts.devtools = std::make_shared<DevTools>(env);
        return island(parts);
    }
};

TEST_F(IslandEventLog, DeveloperModeDecidesWhetherAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::optional<std::string> debug;
        std::optional<std::string> promo;
        bool writes;
    };
    const Case cases[] = {
        { "nothing set", std::nullopt, std::nullopt, false },
        { "the word true", "true", std::nullopt, false },
        { "a space before the 1", " 1", std::nullopt, false },
        { "empty", "", std::nullopt, false },
        { "BRIGHTMOOR_DEBUG 1", "1", std::nullopt, true },
        { "TARNLIGHT_PROMO 1", std::nullopt, "1", true },
    };
    for (const Case& c : cases) {
        fs::remove_all(devHome);
        environment.clear();
        if (c.debug)
            environment["BRIGHTMOOR_DEBUG"] = *c.debug;
        // Promo mode is read from the process's environment, as the whole program reads it.
        testsupport::EnvGuard promo("TARNLIGHT_PROMO", c.promo);
        auto a = islandWithLog();
        a->debug(QStringLiteral("edit-mode on"));
        a->debug(QStringLiteral("layout-reset"));
        if (c.writes)
            EXPECT_EQ(testsupport::readFile(devHome + "/bright-moor/selftest/events.log"), "edit-mode on\nlayout-reset\n")
                << c.name;
        else
            EXPECT_FALSE(fs::exists(devHome + "/bright-moor")) << c.name;
    }
}

TEST_F(IslandEventLog, AnUnwritableDeveloperFolderLeavesTheIslandAsItWas)
{
    environment["BRIGHTMOOR_DEBUG"] = "1";
    fs::create_directories(devHome);
    writeText(devHome + "/bright-moor", "");
    auto a = islandWithLog();
    a->debug(QStringLiteral("lost"));
    a->tick();
    EXPECT_EQ(a->inspect().frame().lastTickTime, media->now()) << "the frame ran";
    EXPECT_EQ(testsupport::readFile(devHome + "/bright-moor"), "");
}

}
