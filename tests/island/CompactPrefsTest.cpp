#include "island/CompactStyle.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class CompactPrefsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };

    void show(const char* left, const char* right)
    {
        defaults.setBool("compact.enabled", true);
        if (left)
            defaults.setString("compact.style.left", left);
        if (right)
            defaults.setString("compact.style.right", right);
    }
};

// The closed island of the synthetic notch: 72 + 204 + 56 around the hole at 654.
const RectF hole { 654, 880, 204, 38 };
const RectF base { 582, 880, 332, 38 };

TEST_F(CompactPrefsTest, NothingSetLeavesTheIslandAlone)
{
    defaults.setString("compact.style.left", "cpu");
    for (CompactSide side : CompactSides::allCases) {
        EXPECT_FALSE(CompactPrefs::style(defaults, side));
        EXPECT_EQ(CompactPrefs::variant(defaults, side), CompactVariant::standard);
    }
    EXPECT_EQ(CompactPrefs::rect(defaults, base, hole, 1492), base);
    EXPECT_EQ(CompactPrefs::signature(defaults), "0.0|0.0|-|-|standard|standard");
}

TEST_F(CompactPrefsTest, UnknownOrUnofferedNamesFallBack)
{
    show("cpuMemory", "nonsense");
    defaults.setString("compact.variant.left", "ring");
    EXPECT_EQ(CompactPrefs::style(defaults, CompactSide::left), CompactStyle::cpuMemory);
    EXPECT_EQ(CompactPrefs::variant(defaults, CompactSide::left), CompactVariant::standard);
    EXPECT_FALSE(CompactPrefs::style(defaults, CompactSide::right));

    defaults.setString("compact.style.right", "dayProgress");
    defaults.setString("compact.variant.right", "segments");
    EXPECT_EQ(CompactPrefs::variant(defaults, CompactSide::right), CompactVariant::segments);
    defaults.setString("compact.variant.right", "Segments");
    EXPECT_EQ(CompactPrefs::variant(defaults, CompactSide::right), CompactVariant::standard);
    defaults.setString("compact.style.right", "");
    EXPECT_FALSE(CompactPrefs::style(defaults, CompactSide::right));
}

struct WidthCase {
    double offset;
    double left; // expected side widths beside the hole
    double right;
    const char* signature;
};

TEST_F(CompactPrefsTest, WidthOffsetIsClampedAndHalvedPerSide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WidthCase cases[] = {
        { 200, 72 + 80, 56 + 80, "160.0|0.0|-|-|standard|standard" },
        { -100, 52, 36, "-40.0|0.0|-|-|standard|standard" },
        { 10, 77, 61, "10.0|0.0|-|-|standard|standard" },
        { 12.5, 78.25, 62.25, "12.5|0.0|-|-|standard|standard" },
        { nan, 72, 56, "0.0|0.0|-|-|standard|standard" },
    };
    for (const WidthCase& c : cases) {
        defaults.setNumber("compact.widthOffset", c.offset);
        RectF r = CompactPrefs::rect(defaults, base, hole, 1492);
        EXPECT_DOUBLE_EQ(hole.minX() - r.minX(), c.left) << c.offset;
        EXPECT_DOUBLE_EQ(r.maxX() - hole.maxX(), c.right) << c.offset;
        EXPECT_EQ(r.y, base.y);
        EXPECT_EQ(r.height, base.height);
        EXPECT_EQ(CompactPrefs::signature(defaults), c.signature);
    }
}

TEST_F(CompactPrefsTest, SmallEarsGrowToTheNarrowestReadout)
{
    // Ears of 20 and 10 points: without styles each side counts 28, with offset 10 each max(28, ear + 5).
    RectF small { 634, 880, 234, 38 };
    defaults.setNumber("compact.widthOffset", 10);
    RectF r = CompactPrefs::rect(defaults, small, hole, 1492);
    EXPECT_DOUBLE_EQ(hole.minX() - r.minX(), 28);
    EXPECT_DOUBLE_EQ(r.maxX() - hole.maxX(), 28);

    defaults.setNumber("compact.widthOffset", 0);
    show("condition", "lunar");
    r = CompactPrefs::rect(defaults, base, hole, 1492);
    EXPECT_DOUBLE_EQ(hole.minX() - r.minX(), 124);
    EXPECT_DOUBLE_EQ(r.maxX() - hole.maxX(), 112);
}

TEST_F(CompactPrefsTest, ANarrowScreenShrinksBothSidesTogether)
{
    show("condition", "condition");
    // 248 points of readouts, 124 of room beside the hole: both sides at half.
    RectF r = CompactPrefs::rect(defaults, base, hole, 204 + 124);
    EXPECT_DOUBLE_EQ(hole.minX() - r.minX(), 62);
    EXPECT_DOUBLE_EQ(r.maxX() - hole.maxX(), 62);
    r = CompactPrefs::rect(defaults, base, hole, 100);
    EXPECT_DOUBLE_EQ(r.minX(), hole.minX());
    EXPECT_DOUBLE_EQ(r.width, hole.width);
}

TEST_F(CompactPrefsTest, HeightOffsetIsClampedAndNeverBelowTheMinimum)
{
    struct {
        double offset, base, minimum, expected;
    } cases[] = {
        { 30, 38, 38, 62 },
        { 24, 38, 38, 62 },
        { -20, 40, 30, 32 },
        { -20, 38, 38, 38 },
        { std::numeric_limits<double>::infinity(), 38, 30, 38 },
    };
    for (auto& c : cases) {
        defaults.setNumber("compact.heightOffset", c.offset);
        EXPECT_DOUBLE_EQ(CompactPrefs::height(defaults, c.base, c.minimum), c.expected) << c.offset;
    }
}

TEST_F(CompactPrefsTest, SignatureNamesStylesAndVariantsInEveryLocale)
{
    show("time", "humidity");
    defaults.setString("compact.variant.left", "digital");
    defaults.setNumber("compact.heightOffset", -20);
    defaults.setNumber("compact.widthOffset", 160.5);
    const char* expected = "160.0|-8.0|time|humidity|digital|standard";
    EXPECT_EQ(CompactPrefs::signature(defaults), expected);
    std::string old = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(CompactPrefs::signature(defaults), expected);
    }
    std::setlocale(LC_ALL, old.c_str());
}

TEST(CompactCatalogue, StylesKeepTheirOrderCategoriesAndNames)
{
    ASSERT_EQ(CompactStyles::allCases().size(), 30u);
    int counts[3] = {};
    for (CompactStyle s : CompactStyles::allCases()) {
        ++counts[static_cast<int>(CompactStyles::category(s))];
        EXPECT_EQ(CompactStyles::fromRawValue(CompactStyles::rawValue(s)), s);
        EXPECT_EQ(CompactStyles::variants(s).front(), CompactVariant::standard);
    }
    EXPECT_EQ(counts[0], 10);
    EXPECT_EQ(counts[1], 8);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(CompactStyles::rawValue(CompactStyle::quarterProgress), "quarterProgress");
    EXPECT_EQ(CompactStyles::category(CompactStyle::fileShelf), CompactCategory::system);
    EXPECT_EQ(CompactStyles::category(CompactStyle::condition), CompactCategory::weather);
    EXPECT_EQ(CompactStyles::sideWidth(CompactStyle::cpuMemory), 112);
    EXPECT_EQ(CompactStyles::symbol(CompactStyle::direction), "location.north.line");
    EXPECT_TRUE(CompactStyles::symbol(CompactStyle::cpu).isEmpty());
    EXPECT_FALSE(CompactStyles::fromRawValue(QStringLiteral("Lunar")));
    EXPECT_FALSE(CompactCategories::fromRawValue(QStringLiteral("")));
    EXPECT_EQ(CompactCategories::fromRawValue(QStringLiteral("weather")), CompactCategory::weather);
}

}
