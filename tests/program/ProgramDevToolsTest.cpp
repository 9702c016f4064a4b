// The program's developer tooling: started with the developer switch it keeps its event log; with the
// probe's switch it measures its openings and closings; the promo film's clock reaches the widgets.

#include "devtools/DevTools.h"
#include "island/IslandController.h"
#include "island/IslandParts.h"
#include "island/PerfProbe.h"
#include "island/PromoClock.h"
#include "widgets/WidgetContext.h"
#include "program/ProgramFixture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string selftest()
{
    return ProgramFixture::home() + "/home/bright-moor/selftest";
}

std::string textOf(const std::string& path)
{
    return testsupport::readFile(path).value_or("");
}

std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// A view point far from the island, where the pointer lets an open island close.
PointF awayFromTheIsland(IslandController&)
{
    return { 4, 4 };
}

}

TEST(ProgramDevTools, TheProgramStartedWithTheDeveloperSwitchWritesItsEventLog)
{
    setenv("BRIGHTMOOR_DEBUG", "1", 1);
    ProgramFixture program;
    EXPECT_NE(dynamic_cast<DevTools*>(program.island().parts().devtools.get()), nullptr);
    program.moveTo(program.closedCentre());
    const std::string log = selftest() + "/events.log";
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return textOf(log).find("hover in") != std::string::npos; }))
        << textOf(log);
    struct stat st { };
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProgramDevTools, WithoutTheSwitchNothingIsWritten)
{
    unsetenv("BRIGHTMOOR_DEBUG");
    unsetenv("BRIGHTMOOR_PERF");
    ProgramFixture program;
    program.moveTo(program.closedCentre());
    ASSERT_TRUE(program.openIsland());
    program.moveTo(awayFromTheIsland(program.island()));
    ProgramFixture::turnUntil([&] { return program.island().inspect().open().progress() < 0.01; });
    ProgramFixture::turn(300);
    EXPECT_FALSE(fs::exists(selftest() + "/events.log"));
    EXPECT_FALSE(fs::exists(selftest() + "/perf"));
}

TEST(ProgramDevTools, TheProbeMeasuresAnOpeningAndAClosing)
{
    setenv("BRIGHTMOOR_PERF", "1", 1);
    ProgramFixture program;
    const std::string perf = selftest() + "/perf";
    // A measurement starts at a change of the island's wish; the first frame only learns the wish.
    ASSERT_TRUE(ProgramFixture::turnUntil([] { return PerfProbe::shared().lastWants.has_value(); }));
    ASSERT_TRUE(program.openIsland());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return count(textOf(perf + "/frames.log"), " open  speed=") == 1; }))
        << textOf(perf + "/frames.log");
    EXPECT_TRUE(fs::exists(perf + "/last-open.csv"));

    program.moveTo(awayFromTheIsland(program.island()));
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return count(textOf(perf + "/frames.log"), " close speed=") == 1; }))
        << textOf(perf + "/frames.log");
    EXPECT_EQ(count(textOf(perf + "/frames.log"), " open  speed="), 1u);
    const std::string csv = textOf(perf + "/last-close.csv");
    EXPECT_EQ(csv.rfind("t_ms,interval_ms,work_ms,draw_ms,progress,late,band,width,height\n0.00,0.00,", 0), 0u) << csv;
}

TEST(ProgramDevTools, ThePromoFilmsDateReachesTheWidgets)
{
    ProgramFixture program;
    IslandController& island = program.island();
    PromoClock& promo = PromoClock::shared();
    promo.active = true;
    promo.film = 90;
    std::optional<WidgetContext> context = island.parts().drawing->makeContext(island);
    promo.active = false;
    ASSERT_TRUE(context);
    EXPECT_EQ(context->now, PromoClock::origin().addSecs(90));
}
