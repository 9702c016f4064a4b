#include "records/InternetTime.h"

#include <gtest/gtest.h>

namespace {

using InternetTime::Fraction;

struct TimeCase {
    const char* name;
    const char* text;
    Fraction fraction;
    std::optional<double> expected;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class InternetTimeTest : public testing::TestWithParam<TimeCase> { };

TEST_P(InternetTimeTest, Reads)
{
    auto read = InternetTime::read(GetParam().text, GetParam().fraction);
    ASSERT_EQ(read.has_value(), GetParam().expected.has_value());
    if (read) {
        EXPECT_NEAR(*read, *GetParam().expected, 1e-6);
    }
}

constexpr double jan2025 = 1'735'689'600; // 2025-01-01T00:00:00Z

INSTANTIATE_TEST_SUITE_P(Texts, InternetTimeTest,
    testing::Values(TimeCase { "Plain", "2025-01-01T00:00:00Z", Fraction::either, jan2025 },
        TimeCase { "Milliseconds", "2025-03-01T12:34:56.789Z", Fraction::either, 1'740'832'496.789 },
        TimeCase { "Microseconds", "2025-01-01T00:00:00.000001Z", Fraction::either, jan2025 + 1e-6 },
        TimeCase { "Offset", "2025-01-01T08:00:00+08:00", Fraction::either, jan2025 },
        TimeCase { "MicrosecondsWithOffset", "2026-07-31T01:47:42.522375+00:00", Fraction::either, 1'785'462'462.522375 },
        TimeCase { "NineDigits", "2025-01-01T00:00:00.123456789Z", Fraction::either, jan2025 + 0.123456789 },
        TimeCase { "TenDigits", "2025-01-01T00:00:00.1234567890Z", Fraction::either, std::nullopt },
        TimeCase { "NegativeOffset", "2024-12-31T20:30:00-03:30", Fraction::either, jan2025 },
        TimeCase { "LowerCaseLetters", "2025-01-01t00:00:00z", Fraction::either, jan2025 },
        TimeCase { "LeapDay", "2024-02-29T00:00:00Z", Fraction::either, 1'709'164'800 },
        TimeCase { "Before1970", "1969-12-31T23:59:59Z", Fraction::either, -1 },
        TimeCase { "FractionRequiredAndGiven", "2025-01-01T00:00:00.5Z", Fraction::required, jan2025 + 0.5 },
        TimeCase { "FractionRequiredButMissing", "2025-01-01T00:00:00Z", Fraction::required, std::nullopt },
        TimeCase { "FractionGivenButAbsentAsked", "2025-01-01T00:00:00.5Z", Fraction::absent, std::nullopt },
        TimeCase { "DateAlone", "2025-01-01", Fraction::either, std::nullopt },
        TimeCase { "NoZone", "2025-01-01T00:00:00", Fraction::either, std::nullopt },
        TimeCase { "SpaceForT", "2025-01-01 00:00:00Z", Fraction::either, std::nullopt },
        TimeCase { "NotALeapYear", "2025-02-29T00:00:00Z", Fraction::either, std::nullopt },
        TimeCase { "Hour24", "2025-01-01T24:00:00Z", Fraction::either, std::nullopt },
        TimeCase { "EmptyFraction", "2025-01-01T00:00:00.Z", Fraction::either, std::nullopt },
        TimeCase { "ZoneWithoutColon", "2025-01-01T00:00:00+0800", Fraction::either, std::nullopt },
        TimeCase { "TrailingSpace", "2025-01-01T00:00:00Z ", Fraction::either, std::nullopt },
        TimeCase { "Empty", "", Fraction::either, std::nullopt }));

}
