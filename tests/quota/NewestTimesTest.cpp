// The newest counted time of a token scan under inserts and erases, against a plain multiset.

#include "quota/NewestTimes.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace {

std::optional<double> newestOf(const std::multiset<double>& times)
{
    if (times.empty())
        return std::nullopt;
    return *times.rbegin();
}

}

TEST(NewestTimes, ShortSequencesKeepTheNewestLeft)
{
    struct Step {
        bool insert;
        double time;
        std::optional<double> newest;
    };
    const std::vector<std::vector<Step>> cases = {
        // The newest taken back while a copy of it stays: it is still the newest.
        { { true, 5, 5 }, { true, 5, 5 }, { true, 3, 5 }, { false, 5, 5 }, { false, 5, 3 } },
        // An older time taken back, then the newest: the one left is not the one taken back.
        { { true, 1, 1 }, { true, 2, 2 }, { true, 3, 3 }, { false, 2, 3 }, { false, 3, 1 } },
        // Everything taken back, then a time again.
        { { true, 4, 4 }, { false, 4, std::nullopt }, { true, 2, 2 } },
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        NewestTimes times;
        for (std::size_t i = 0; i < cases[c].size(); ++i) {
            const Step& step = cases[c][i];
            if (step.insert)
                times.insert(step.time);
            else
                times.erase(step.time);
            EXPECT_EQ(times.newest(), step.newest) << "case " << c << ", step " << i;
            EXPECT_EQ(times.empty(), !step.newest.has_value()) << "case " << c << ", step " << i;
        }
    }
}

// Many times, few distinct, most taken back again in any order: the heaps are rebuilt several times
// on the way and every answer still matches the multiset's.
TEST(NewestTimes, LongRunsAgreeWithAMultiset)
{
    std::mt19937 random(20261221);
    NewestTimes times;
    std::multiset<double> reference;
    std::vector<double> held;
    for (int i = 0; i < 60000; ++i) {
        // Growing for a while, then shrinking: the times taken back pile up under the newest ones.
        const unsigned growing = (i / 10000) % 2 == 0 ? 70 : 30;
        const bool insert = held.empty() || random() % 100 < growing;
        if (insert) {
            const double t = double(random() % 5000) / 4;
            times.insert(t);
            reference.insert(t);
            held.push_back(t);
        } else {
            const std::size_t at = random() % held.size();
            const double t = held[at];
            held[at] = held.back();
            held.pop_back();
            times.erase(t);
            reference.erase(reference.find(t));
        }
        ASSERT_EQ(times.newest(), newestOf(reference)) << "step " << i;
        ASSERT_EQ(times.size(), reference.size()) << "step " << i;
    }
}
