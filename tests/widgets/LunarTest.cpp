#include "widgets/clock/Lunar.h"

#include "foundation/L10nScope.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Expected texts are written from the Hong Kong Observatory's Gregorian–Lunar conversion tables.
struct LunarCase {
    const char* name;
    int y, m, d, hour, minute;
    const char* zone;
    AppLanguage language;
    const char* text; // nullptr: no text
};

void PrintTo(const LunarCase& c, std::ostream* os)
{
    *os << c.name;
}

using A = AppLanguage;

const LunarCase cases[] = {
    { "NewYear2024", 2024, 2, 10, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2025", 2025, 1, 29, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2026", 2026, 2, 17, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2027", 2027, 2, 6, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2028", 2028, 1, 26, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2029", 2029, 2, 13, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2030", 2030, 2, 3, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "NewYear2031", 2031, 1, 23, 12, 0, "Asia/Shanghai", A::zhHans, "正月初一" },
    // Days 10, 20 and 30 have names of their own.
    { "TenthDay", 2024, 2, 19, 12, 0, "Asia/Shanghai", A::zhHans, "正月初十" },
    { "TwentiethDay", 2024, 2, 29, 12, 0, "Asia/Shanghai", A::zhHans, "正月二十" },
    { "ThirtiethDay", 2024, 2, 9, 12, 0, "Asia/Shanghai", A::zhHans, "腊月三十" },
    { "TwelfthMonthTraditional", 2024, 2, 9, 12, 0, "Asia/Taipei", A::zhHant, "臘月三十" },
    { "TwentyThird", 2024, 2, 2, 12, 0, "Asia/Shanghai", A::zhHans, "腊月廿三" },
    // Leap months.
    { "Leap2020", 2020, 5, 23, 12, 0, "Asia/Shanghai", A::zhHans, "闰四月初一" },
    { "Leap2020Traditional", 2020, 6, 6, 12, 0, "Asia/Taipei", A::zhHant, "閏四月十五" },
    { "Leap2023", 2023, 3, 22, 12, 0, "Asia/Shanghai", A::zhHans, "闰二月初一" },
    { "Leap2025", 2025, 7, 25, 12, 0, "Asia/Shanghai", A::zhHans, "闰六月初一" },
    { "Leap2025Traditional", 2025, 7, 25, 12, 0, "Asia/Taipei", A::zhHant, "閏六月初一" },
    { "Leap2033", 2033, 12, 22, 12, 0, "Asia/Shanghai", A::zhHans, "闰冬月初一" },
    // Where ICU's month starts are a day off, and their neighbours.
    { "Eve2027", 2027, 2, 5, 12, 0, "Asia/Shanghai", A::zhHans, "腊月廿九" },
    { "Second2027", 2027, 2, 7, 12, 0, "Asia/Shanghai", A::zhHans, "正月初二" },
    { "LastOfFirstMonth2027", 2027, 3, 7, 12, 0, "Asia/Shanghai", A::zhHans, "正月三十" },
    { "SecondMonth2027", 2027, 3, 8, 12, 0, "Asia/Shanghai", A::zhHans, "二月初一" },
    { "Eve2030", 2030, 2, 2, 12, 0, "Asia/Shanghai", A::zhHans, "腊月三十" },
    { "Eve2030Before", 2030, 2, 1, 12, 0, "Asia/Shanghai", A::zhHans, "腊月廿九" },
    { "Second2030", 2030, 2, 4, 12, 0, "Asia/Shanghai", A::zhHans, "正月初二" },
    { "NinthMonthEnd2018", 2018, 11, 7, 12, 0, "Asia/Shanghai", A::zhHans, "九月三十" },
    { "TenthMonth2018", 2018, 11, 8, 12, 0, "Asia/Shanghai", A::zhHans, "十月初一" },
    { "TenthMonthLast2018", 2018, 12, 6, 12, 0, "Asia/Shanghai", A::zhHans, "十月廿九" },
    { "EleventhMonth2018", 2018, 12, 7, 12, 0, "Asia/Shanghai", A::zhHans, "冬月初一" },
    { "SixthMonthEnd2012", 2012, 8, 16, 12, 0, "Asia/Shanghai", A::zhHans, "六月廿九" },
    { "SeventhMonth2012", 2012, 8, 17, 12, 0, "Asia/Shanghai", A::zhHans, "七月初一" },
    { "EleventhMonthEnd1999", 1999, 1, 16, 12, 0, "Asia/Shanghai", A::zhHans, "冬月廿九" },
    { "TwelfthMonth1999", 1999, 1, 17, 12, 0, "Asia/Shanghai", A::zhHans, "腊月初一" },
    { "Leap1987", 1987, 7, 26, 12, 0, "Asia/Shanghai", A::zhHans, "闰六月初一" },
    { "AfterLeap1987", 1987, 8, 24, 12, 0, "Asia/Shanghai", A::zhHans, "七月初一" },
    { "Leap1917", 1917, 3, 23, 12, 0, "Asia/Shanghai", A::zhHans, "闰二月初一" },
    { "Leap1922", 1922, 6, 25, 12, 0, "Asia/Shanghai", A::zhHans, "闰五月初一" },
    // Near midnight the zone decides the day: 00:30 in Shanghai is still the 9th in Los Angeles.
    { "MidnightShanghai", 2024, 2, 10, 0, 30, "Asia/Shanghai", A::zhHans, "正月初一" },
    { "SameInstantLosAngeles", 2024, 2, 9, 8, 30, "America/Los_Angeles", A::zhHans, "腊月三十" },
    // Other interfaces show nothing.
    { "English", 2024, 2, 10, 12, 0, "Asia/Shanghai", A::en, nullptr },
    { "Japanese", 2024, 2, 10, 12, 0, "Asia/Tokyo", A::ja, nullptr },
    { "Korean", 2024, 2, 10, 12, 0, "Asia/Seoul", A::ko, nullptr },
    { "German", 2024, 2, 10, 12, 0, "Europe/Berlin", A::de, nullptr },
};

class LunarText : public testing::TestWithParam<LunarCase> { };

TEST_P(LunarText, NamesTheDay)
{
    const LunarCase& c = GetParam();
    L10nScope scope(c.language, QStringLiteral("CN"), c.zone);
    QDateTime at(QDate(c.y, c.m, c.d), QTime(c.hour, c.minute), QTimeZone(c.zone));
    std::optional<QString> text = Lunar::text(at);
    if (!c.text) {
        EXPECT_EQ(text, std::nullopt);
        return;
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QString::fromUtf8(c.text));
    // Asked again on the same day, the cache gives the same answer.
    EXPECT_EQ(Lunar::text(at.addSecs(60)), text);
}

INSTANTIATE_TEST_SUITE_P(Table, LunarText, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<LunarCase>& info) { return info.param.name; });

TEST(Lunar, DayNames)
{
    EXPECT_EQ(Lunar::dayName(1), QStringLiteral("初一"));
    EXPECT_EQ(Lunar::dayName(10), QStringLiteral("初十"));
    EXPECT_EQ(Lunar::dayName(11), QStringLiteral("十一"));
    EXPECT_EQ(Lunar::dayName(19), QStringLiteral("十九"));
    EXPECT_EQ(Lunar::dayName(21), QStringLiteral("廿一"));
    EXPECT_EQ(Lunar::dayName(29), QStringLiteral("廿九"));
    EXPECT_EQ(Lunar::dayName(0), QString());
    EXPECT_EQ(Lunar::dayName(31), QString());
}

TEST(Lunar, InvalidDateGivesNothing)
{
    L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"), "Asia/Shanghai");
    EXPECT_EQ(Lunar::text(QDateTime()), std::nullopt);
}

}
