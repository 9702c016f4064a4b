#include "island/PerfProbe.h"

#include <gtest/gtest.h>
#include <map>

namespace {

struct ProbeOnAClock : ::testing::Test {
    double clock = 100;
    PerfProbe probe;

    ProbeOnAClock()
    {
        probe.clock = [this] { return clock; };
        probe.on = true;
    }
};

TEST_F(ProbeOnAClock, TheSlowestStepIsTheOneAfterTheWidestGap)
{
    probe.tickStart = probe.lastMark = clock;
    const std::pair<const char*, double> steps[] = {
        { "hover", 0.001 }, { "layout", 0.006 }, { "terminals", 0.0005 }, { "motion+snapshot", 0.0015 } };
    for (auto [name, takes] : steps) {
        clock += takes;
        probe.mark(name);
    }
    EXPECT_STREQ(probe.slowest.label, "layout");
    EXPECT_NEAR(probe.slowest.ms, 6, 1e-9);
    EXPECT_EQ(probe.lastMark, clock);
}

TEST_F(ProbeOnAClock, DrawingTimeGoesToTheLastFrameOnlyWhileMeasuring)
{
    EXPECT_EQ(probe.drawStart(), 0) << "nothing measured";
    probe.active = true;
    probe.frames.push_back({ clock, 1 });
    double start = probe.drawStart();
    EXPECT_EQ(start, clock);
    clock += 0.002;
    probe.drawEnd(start);
    // A second drawing of the same frame adds its time and moves the commit.
    start = probe.drawStart();
    clock += 0.001;
    probe.drawEnd(start);
    EXPECT_NEAR(probe.frames.back().draw, 3, 1e-9);
    EXPECT_EQ(probe.frames.back().commit, clock);
    // A drawing that was not measured changes nothing.
    probe.drawEnd(0);
    EXPECT_NEAR(probe.frames.back().draw, 3, 1e-9);
}

TEST_F(ProbeOnAClock, NotesCarryTheirTimeSinceTheStart)
{
    probe.note(QStringLiteral("render"));
    EXPECT_TRUE(probe.notes.isEmpty()) << "no measurement runs";
    probe.active = true;
    probe.start = clock;
    clock += 0.0042;
    probe.note(QStringLiteral("render"));
    EXPECT_EQ(probe.notes, QStringList { QStringLiteral("render@4ms") });
}

TEST_F(ProbeOnAClock, OffEveryEntryDoesNothing)
{
    probe.on = false;
    probe.active = true;
    probe.start = clock;
    probe.frames.push_back({ clock, 1 });
    clock += 1;
    probe.mark("hover");
    probe.note(QStringLiteral("render"));
    probe.drawEnd(probe.drawStart());
    EXPECT_STREQ(probe.slowest.label, "");
    EXPECT_TRUE(probe.notes.isEmpty());
    EXPECT_EQ(probe.frames.back().commit, 0);
}

TEST(PerfProbeSwitch, OnlyAOneSwitchesItOn)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool on;
    };
    const Case cases[] = {
        { "nothing", {}, false },
        { "BRIGHTMOOR_PERF 1", { { "BRIGHTMOOR_PERF", "1" } }, true },
        { "BRIGHTMOOR_DEBUG 1", { { "BRIGHTMOOR_DEBUG", "1" } }, true },
        { "the word true", { { "BRIGHTMOOR_PERF", "true" } }, false },
        { "a 1 with a space", { { "BRIGHTMOOR_PERF", " 1" }, { "BRIGHTMOOR_DEBUG", "1 " } }, false },
        { "empty", { { "BRIGHTMOOR_PERF", "" } }, false },
        { "the promo switch is not the probe's", { { "TARNLIGHT_PROMO", "1" } }, false },
        { "either one", { { "BRIGHTMOOR_PERF", "0" }, { "BRIGHTMOOR_DEBUG", "1" } }, true },
    };
    for (const Case& c : cases) {
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(PerfProbe::switchedOn(env), c.on) << c.name;
    }
}

TEST(PerfProbeFrames, AFullMeasurementFitsItsReservation)
{
    PerfProbe probe;
    const PerfProbe::Frame* first = probe.frames.data();
    for (std::size_t i = 0; i < PerfProbe::maxFrames; ++i)
        probe.frames.push_back({});
    EXPECT_EQ(probe.frames.data(), first) << "no reallocation";
}

}
