/*
 * Checks how IslandBehavior is read from and written to UserDefaults, each time in a JSON file in
 * a temporary folder. Loading is driven by a table of stored values, some of the wrong type or out
 * of range, and the record expected from them. Saving is checked by the keys it leaves, since
 * values at their default are not stored, and by loading the record again.
 */
#include "foundation/IslandBehavior.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

using nlohmann::json;
using testsupport::TempDir;

namespace {

struct LoadCase {
    const char* name;
    // Values go in as raw JSON, so a case can store a type that save() would not write, such as a
    // number as text.
    json stored; // object of the keys to store
    IslandBehavior expected;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Starts from the defaults and changes only what a case is about, so the other fields are checked
// to have stayed at their defaults.
IslandBehavior with(auto change)
{
    IslandBehavior b;
    change(b);
    return b;
}

class IslandBehaviorLoad : public testing::TestWithParam<LoadCase> { };

TEST_P(IslandBehaviorLoad, ReadsWithClampsAndFallbacks)
{
    TempDir dir;
    UserDefaults defaults(dir.file("d.json"));
    for (auto& [key, value] : GetParam().stored.items())
        defaults.setValue(key, value);
    IslandBehavior b = IslandBehavior::load(defaults);
    const IslandBehavior& e = GetParam().expected;
    // Compared field by field, so a failure names the setting that went wrong.
    EXPECT_EQ(b.hoverExpand, e.hoverExpand);
    EXPECT_DOUBLE_EQ(b.hoverDelay, e.hoverDelay);
    EXPECT_EQ(b.clickExpand, e.clickExpand);
    EXPECT_EQ(b.speed, e.speed);
    EXPECT_EQ(b.maxWidth, e.maxWidth);
    EXPECT_DOUBLE_EQ(b.maxHeightRatio, e.maxHeightRatio);
}

// Unusable values end in two ways. Text for a switch or an unknown speed gives the default, while
// text or a list for a number reads as the lowest allowed value, 0.05 for the delay, 520 for the
// width and 0.3 for the height ratio. Numbers out of range move to the nearest limit. A ratio
// close to one half, such as 0.503 or 0.4945, counts as the default, but 0.49 is kept. Click
// opening can be off only while hover opening is on.
INSTANTIATE_TEST_SUITE_P(Table, IslandBehaviorLoad,
    testing::Values(LoadCase { "nothing_stored", json::object(), IslandBehavior {} },
        LoadCase { "click_forced_on_without_hover",
            { { "island.hoverExpand", false }, { "island.clickExpand", false } }, IslandBehavior {} },
        LoadCase { "click_off_kept_with_hover", { { "island.hoverExpand", true }, { "island.clickExpand", false } },
            with([](IslandBehavior& b) { b.hoverExpand = true, b.clickExpand = false; }) },
        LoadCase { "hover_bool_stored_as_text", { { "island.hoverExpand", "true" } }, IslandBehavior {} },
        LoadCase { "delay_below_range", { { "island.hoverDelay", 0.01 } },
            with([](IslandBehavior& b) { b.hoverDelay = 0.05; }) },
        LoadCase {
            "delay_above_range", { { "island.hoverDelay", 3 } }, with([](IslandBehavior& b) { b.hoverDelay = 1; }) },
        LoadCase {
            "delay_in_range", { { "island.hoverDelay", 0.6 } }, with([](IslandBehavior& b) { b.hoverDelay = 0.6; }) },
        LoadCase { "delay_number_as_text_reads_lowest", { { "island.hoverDelay", "0.6" } },
            with([](IslandBehavior& b) { b.hoverDelay = 0.05; }) },
        LoadCase { "speed_known", { { "island.expandSpeed", "veryFast" } },
            with([](IslandBehavior& b) { b.speed = ExpandSpeed::veryFast; }) },
        LoadCase { "speed_wrong_case", { { "island.expandSpeed", "Fast" } }, IslandBehavior {} },
        LoadCase { "speed_as_number", { { "island.expandSpeed", 3 } }, IslandBehavior {} },
        LoadCase {
            "width_below_minimum", { { "island.maxWidth", 400 } }, with([](IslandBehavior& b) { b.maxWidth = 520; }) },
        LoadCase {
            "width_kept", { { "island.maxWidth", 900.5 } }, with([](IslandBehavior& b) { b.maxWidth = 900.5; }) },
        LoadCase { "width_past_any_screen", { { "island.maxWidth", 1e300 } },
            with([](IslandBehavior& b) { b.maxWidth = IslandBehavior::maximumMaxWidth; }) },
        LoadCase { "width_as_text_reads_minimum", { { "island.maxWidth", "900" } },
            with([](IslandBehavior& b) { b.maxWidth = 520; }) },
        LoadCase { "ratio_near_half_is_default", { { "island.maxHeightRatio", 0.503 } }, IslandBehavior {} },
        LoadCase { "ratio_at_edge_of_half_band", { { "island.maxHeightRatio", 0.4945 } }, IslandBehavior {} },
        LoadCase { "ratio_outside_half_band", { { "island.maxHeightRatio", 0.49 } },
            with([](IslandBehavior& b) { b.maxHeightRatio = 0.49; }) },
        LoadCase { "ratio_below_range", { { "island.maxHeightRatio", 0.2 } },
            with([](IslandBehavior& b) { b.maxHeightRatio = 0.3; }) },
        LoadCase { "ratio_above_range", { { "island.maxHeightRatio", 0.95 } },
            with([](IslandBehavior& b) { b.maxHeightRatio = 0.92; }) },
        LoadCase { "ratio_list_reads_lowest", { { "island.maxHeightRatio", json::array({ 0.7 }) } },
            with([](IslandBehavior& b) { b.maxHeightRatio = 0.3; }) }),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> islandKeys(const UserDefaults& d)
{
    std::vector<std::string> out;
    for (const auto& key : d.keys()) {
        // rfind() with position 0 can match only at the start, so this tests for the prefix
        // without searching the whole key.
        if (key.rfind("island.", 0) == 0)
            out.push_back(key);
    }
    return out;
}

TEST(IslandBehaviorSave, DefaultsLeaveNoKeys)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    // Each of the six fields differs from its default, so each must leave a key.
    IslandBehavior custom { true, 0.6, false, ExpandSpeed::slow, 700, 0.7 };
    IslandBehavior::save(custom, d);
    EXPECT_EQ(islandKeys(d).size(), 6u);
    EXPECT_EQ(IslandBehavior::load(d), custom);

    IslandBehavior nearDefault;
    // Both values lie 0.0005 from their defaults of 0.25 and 0.88, close enough to count as
    // unchanged.
    nearDefault.hoverDelay = 0.2505;
    nearDefault.maxHeightRatio = 0.8805;
    // Saved over the custom record on purpose: the six keys written before must be removed, not
    // just left unwritten.
    IslandBehavior::save(nearDefault, d);
    EXPECT_TRUE(islandKeys(d).empty());
}

TEST(IslandBehaviorSave, WritesTypedValues)
{
    TempDir dir;
    UserDefaults d(dir.file("d.json"));
    // Mixes changed and default fields: the delay of 0.25 and the absent width must leave no key,
    // while the switches and the speed are stored as booleans and text.
    IslandBehavior::save({ true, 0.25, false, ExpandSpeed::fast, std::nullopt, 0.88 }, d);
    EXPECT_EQ(d.boolean("island.hoverExpand"), true);
    EXPECT_EQ(d.boolean("island.clickExpand"), false);
    EXPECT_EQ(d.string("island.expandSpeed"), "fast");
    EXPECT_FALSE(d.contains("island.hoverDelay"));
    EXPECT_FALSE(d.contains("island.maxWidth"));
    // One file write for the record: what is on disk is what a fresh reader sees.
    UserDefaults again(dir.file("d.json"));
    EXPECT_EQ(IslandBehavior::load(again), IslandBehavior::load(d));
}

}
