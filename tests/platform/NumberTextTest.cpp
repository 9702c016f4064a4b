/*
 * Checks that doubles are written with the fewest digits that read back to the same number, with
 * ".0" after whole ones such as 160.0, and the same way in any locale. A table of cases covers
 * both the standard string and the Qt string.
 */
#include "platform/NumberText.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Case {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DecimalText : public ::testing::TestWithParam<Case> { };

TEST_P(DecimalText, WritesShortestRoundTrip)
{
    const Case& c = GetParam();
    EXPECT_EQ(decimalText(c.value), c.text);
    EXPECT_EQ(decimalQText(c.value), QString::fromUtf8(c.text));
    // Left out for NaN, which doesn't equal itself, and for infinity.
    if (std::isfinite(c.value)) {
        EXPECT_EQ(std::stod(decimalText(c.value)), c.value) << "must read back to the same number";
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, DecimalText,
    ::testing::Values(Case { "zero", 0.0, "0.0" }, Case { "negativeZero", -0.0, "-0.0" },
        Case { "whole", 160.0, "160.0" }, Case { "half", 12.5, "12.5" }, Case { "tenth", 0.1, "0.1" },
        Case { "sumThatIsNotThreeTenths", 0.1 + 0.2, "0.30000000000000004" }, Case { "negative", -11.75, "-11.75" },
        Case { "huge", 1e20, "1e+20" }, Case { "notANumber", std::numeric_limits<double>::quiet_NaN(), "nan" },
        Case { "infinity", std::numeric_limits<double>::infinity(), "inf" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecimalTextLocale, IgnoresACommaLocale)
{
    QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the string this pointer refers to.
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; the Qt default still changes
    EXPECT_EQ(decimalText(12.5), "12.5");
    // German text would group the thousands and use a decimal comma; neither may appear.
    EXPECT_EQ(decimalText(1234567.0), "1234567.0");
    // Both locales belong to the whole process, so they are put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(previous);
}

}
