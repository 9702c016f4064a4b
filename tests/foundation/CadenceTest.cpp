#include "foundation/Cadence.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The times at which a cadence of `period` runs when it is given a chance at every frame of `rate`
// frames a second, from `start` for `seconds`.
std::vector<double> runs(double period, double rate, double start, double seconds)
{
    Cadence cadence(period);
    std::vector<double> out;
    const int frames = int(seconds * rate);
    for (int i = 0; i <= frames; ++i) {
        const double now = start + i / rate;
        if (!cadence.due(now))
            continue;
        cadence.ran(now);
        out.push_back(now);
    }
    return out;
}

} // namespace

// A period counted in frames would be 3 s at 10 frames a second and 0.5 s at 60; kept as a time it is the
// same at every rate, give or take one frame.
TEST(Cadence, KeepsItsPeriodInSecondsAtEveryFrameRate)
{
    struct Row {
        const char* name;
        double period;
    };
    const std::vector<Row> rows = {
        { "the cat's full mood step", 0.5 },
        { "the approval card's fallback poll", 1.5 },
        { "the pointer following", 1.0 / 15 },
    };
    for (const Row& row : rows) {
        for (double rate : { 10.0, 15.0, 60.0 }) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(int(rate)) + " Hz");
            const double seconds = 12;
            const std::vector<double> at = runs(row.period, rate, 500, seconds);
            ASSERT_GE(at.size(), 2u);
            EXPECT_DOUBLE_EQ(at.front(), 500) << "the first chance runs";
            const double frame = 1 / rate;
            double longest = 0;
            for (std::size_t i = 1; i < at.size(); ++i)
                longest = std::max(longest, at[i] - at[i - 1]);
            // Never more than one frame late, and on the grid on average; a period shorter than a frame
            // runs on every frame.
            const double gap = std::max(row.period, frame);
            EXPECT_LE(longest, gap + frame + 1e-9);
            const double average = (at.back() - at.front()) / double(at.size() - 1);
            EXPECT_NEAR(average, gap, gap * 0.02);
        }
    }
}

TEST(Cadence, StartsAgainAfterAStallOrAClockThatWentBack)
{
    Cadence cadence(0.5);
    EXPECT_TRUE(cadence.due(100));
    EXPECT_DOUBLE_EQ(cadence.ran(100), 100.5);
    EXPECT_FALSE(cadence.due(100.49));
    EXPECT_TRUE(cadence.due(100.499)) << "a frame a hair early counts";
    EXPECT_TRUE(cadence.due(100.5));
    // A little late: the next run stays on the grid.
    EXPECT_DOUBLE_EQ(cadence.ran(100.6), 101);

    // A stall of seconds does not make the cadence run on every frame to catch up.
    EXPECT_DOUBLE_EQ(cadence.ran(104.2), 104.7);
    EXPECT_FALSE(cadence.due(104.3));

    // A clock restarted from 0 (the promo film's) finds the cadence due, not 104 s away.
    EXPECT_TRUE(cadence.due(0.1));
    EXPECT_DOUBLE_EQ(cadence.ran(0.1), 0.6);

    // Asked to run soon, it runs at the next chance whatever the time.
    cadence.runSoon();
    EXPECT_TRUE(cadence.due(0.2));
}
