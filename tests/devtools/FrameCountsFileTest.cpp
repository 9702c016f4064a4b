#include "devtools/FrameCountsFile.h"

#include "support/TempDir.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A probe that counted a few frames before the file was asked for, and the file's place.
struct CountsFile : ::testing::Test {
    testsupport::TempDir dir;
    PerfProbe probe;
    std::string path = dir.file("selftest/perf/frame-counts");

    CountsFile()
    {
        for (int i = 0; i < 3; ++i)
            frame();
    }

    // One frame of two stages: six part calls.
    void frame()
    {
        probe.countFrame();
        probe.countStage(FrameStage::clock, 0);
        probe.countStage(FrameStage::layout, 6);
    }

    // What the benchmark reads: the first three numbers.
    std::array<std::uint64_t, 3> read() const
    {
        std::array<std::uint64_t, 3> counts {};
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(counts.data()), sizeof counts);
        return counts;
    }
};

TEST_F(CountsFile, HoldsTheCountsSoFarAndEveryFrameAfter)
{
    std::unique_ptr<FrameCountsFile> file = FrameCountsFile::open(path, probe);
    ASSERT_TRUE(file);
    EXPECT_EQ(read(), (std::array<std::uint64_t, 3> { 3, 6, 18 }));
    frame();
    EXPECT_EQ(read(), (std::array<std::uint64_t, 3> { 4, 8, 24 }));
    EXPECT_EQ(probe.counts().frames, 4u);
    EXPECT_EQ(probe.counts().runs(FrameStage::layout), 4u);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::uint64_t(st.st_size), sizeof(PerfProbe::Counts));
}

TEST_F(CountsFile, WhenTheFileGoesTheProbeCountsOnFromItsFigures)
{
    std::unique_ptr<FrameCountsFile> file = FrameCountsFile::open(path, probe);
    ASSERT_TRUE(file);
    frame();
    file.reset();
    frame();
    EXPECT_EQ(probe.counts().frames, 5u);
    EXPECT_EQ(probe.counts().partCalls, 30u);
    EXPECT_EQ(read()[0], 4u) << "the file stops where the program let it go";
}

TEST_F(CountsFile, AFileThatCannotBeMadeLeavesTheCountsInTheProbe)
{
    dir.write("selftest", "a file where the folder should be");
    EXPECT_FALSE(FrameCountsFile::open(path, probe));
    frame();
    EXPECT_EQ(probe.counts().frames, 4u);
}

TEST(FrameCountsSwitch, OnlyAOneAsksForTheFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool asked;
    };
    const Case cases[] = {
        { "unset", std::nullopt, false },
        { "one", "1", true },
        { "empty", "", false },
        { "the word true", "true", false },
        { "a 1 with a space", "1 ", false },
    };
    for (const Case& c : cases) {
        auto environment = [&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "TARNLIGHT_FRAME_COUNTS" ? c.value : std::nullopt;
        };
        EXPECT_EQ(FrameCountsFile::askedFor(environment), c.asked) << c.name;
    }
}

}
