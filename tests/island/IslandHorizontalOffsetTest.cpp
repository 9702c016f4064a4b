#include "island/IslandHorizontalOffset.h"

#include "island/NotchScreen.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// The stored sideways offset as the island first uses it. About 2.2e9 and more overflowed the island's
// whole-pixel rectangles at start, before its clamp to the screen ran.
struct StoredOffset {
    const char* name;
    std::optional<nlohmann::json> stored;
    double read;
};

void PrintTo(const StoredOffset& c, std::ostream* os)
{
    *os << c.name;
}

class IslandHorizontalOffsetTest : public testing::TestWithParam<StoredOffset> { };

TEST_P(IslandHorizontalOffsetTest, ReadWithinHalfTheScreen)
{
    testsupport::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    NotchScreen notch;
    notch.frame = { 0, 0, 1440, 900 };
    notch.displayID = QStringLiteral("DP-1");
    if (GetParam().stored)
        defaults.setValue("island.horizontalOffset.DP-1", *GetParam().stored);
    defaults.setNumber("island.horizontalOffset.HDMI-2", 5e9); // another display's offset is not read
    EXPECT_EQ(storedHorizontalOffset(defaults, notch), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Table, IslandHorizontalOffsetTest,
    testing::Values(StoredOffset { "Absent", std::nullopt, 0 }, StoredOffset { "Inside", 120.5, 120.5 },
        StoredOffset { "LeftInside", -300, -300 }, StoredOffset { "PastIntToTheRight", 2.2e9, 720 },
        StoredOffset { "PastIntToTheLeft", -2.2e9, -720 }, StoredOffset { "EndOfDoubles", 1.7e308, 720 },
        StoredOffset { "HugeWholeNumber", nlohmann::json(std::int64_t(1) << 62), 720 },
        StoredOffset { "NotANumber", "far", 0 }),
    testing::PrintToStringParamName());

}
