// The program's developer tooling: started with the developer switch it keeps its event log; with the
// probe's switch it measures its openings and closings; always it counts the island's frames and their
// stages, which the benchmark's switch puts in a file; the promo film's clock reaches the widgets.

#include "devtools/DevTools.h"
#include "devtools/FrameCountsFile.h"
#include "island/IslandController.h"
#include "island/IslandDrawing.h"
#include "island/PerfProbe.h"
#include "island/PromoClock.h"
#include "widgets/WidgetContext.h"
#include "program/ProgramFixture.h"
#include "support/TempDir.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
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
    EXPECT_NE(dynamic_cast<DevTools*>(&program.island().devtools()), nullptr);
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
    unsetenv("TARNLIGHT_FRAME_COUNTS");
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

// Every frame runs every stage, each once: the counts of a stretch of frames, stage by stage.
void expectEveryStageRanEachFrame(const PerfProbe::Counts& before, const PerfProbe::Counts& after)
{
    const std::uint64_t frames = after.frames - before.frames;
    EXPECT_EQ(after.stages - before.stages, frames * frameStageCount);
    for (std::size_t i = 0; i < frameStageCount; ++i) {
        const FrameStage stage = FrameStage(i);
        EXPECT_EQ(after.runs(stage) - before.runs(stage), frames) << frameStageName(stage);
    }
    // About forty part calls a frame.
    EXPECT_GE(after.partCalls - before.partCalls, frames * 30);
    EXPECT_LE(after.partCalls - before.partCalls, frames * 50);
}

TEST(ProgramDevTools, TheProbeCountsTheIslandsFramesAndTheirStagesWithoutItsSwitch)
{
    unsetenv("BRIGHTMOOR_DEBUG");
    unsetenv("BRIGHTMOOR_PERF");
    ProgramFixture program;
    IslandController& island = program.island();
    const PerfProbe& probe = PerfProbe::shared();
    ASSERT_FALSE(probe.on);
    program.moveTo(awayFromTheIsland(island));
    std::string why;
    ASSERT_TRUE(program.settleIdleCat(why)) << why;

    // A closed, still island for about two seconds: only the frames its owners ask for, if any, far below a
    // busy island's 60; each that runs runs every stage.
    const PerfProbe::Counts closed = probe.counts();
    const auto start = std::chrono::steady_clock::now();
    ProgramFixture::turn(2000);
    const PerfProbe::Counts still = probe.counts();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t frames = still.frames - closed.frames;
    EXPECT_LT(double(frames) / seconds, 30) << frames << " frames in " << seconds << " s";
    expectEveryStageRanEachFrame(closed, still);

    // An opening runs the open stage on each of its frames; under the sanitizers a busy machine gives it
    // as few as two.
    ASSERT_TRUE(program.openIsland());
    const PerfProbe::Counts opened = probe.counts();
    EXPECT_GE(opened.runs(FrameStage::open) - still.runs(FrameStage::open), 2u);
    expectEveryStageRanEachFrame(still, opened);
}

TEST(ProgramDevTools, AskedForItsCountsTheProgramKeepsThemInTheirFile)
{
    unsetenv("BRIGHTMOOR_DEBUG");
    unsetenv("BRIGHTMOOR_PERF");
    setenv("TARNLIGHT_FRAME_COUNTS", "1", 1);
    ProgramFixture program;
    const std::string file = FrameCountsFile::path(ProgramFixture::home() + "/home");
    // The benchmark's reading: the first three numbers of the file.
    auto read = [&] {
        std::array<std::uint64_t, 3> counts {};
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(counts.data()), sizeof counts);
        return counts;
    };
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return read()[0] > 0; })) << file;
    const std::array<std::uint64_t, 3> first = read();
    // A still island runs no frames: an opening runs some.
    ASSERT_TRUE(program.openIsland());
    EXPECT_TRUE(ProgramFixture::turnUntil([&] { return read()[0] >= first[0] + 3; }));
    const std::array<std::uint64_t, 3> later = read();
    const PerfProbe::Counts& counts = PerfProbe::shared().counts();
    // Read between two frames, the file and the probe agree.
    EXPECT_EQ(later[0], counts.frames);
    EXPECT_EQ(later[1], counts.stages);
    EXPECT_EQ(later[2], counts.partCalls);
    EXPECT_GT(later[1], later[0]);
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(selftest() + "/events.log")) << "the counts' switch is not developer mode";
}

TEST(ProgramDevTools, ThePromoFilmsDateReachesTheWidgets)
{
    ProgramFixture program;
    IslandController& island = program.island();
    PromoClock& promo = PromoClock::shared();
    promo.active = true;
    promo.film = 90;
    const WidgetContext context = island.drawing().makeContext(island);
    promo.active = false;
    EXPECT_EQ(context.now, PromoClock::origin().addSecs(90));
}
