#include "foundation/TextTemplate.h"

#include <gtest/gtest.h>

namespace {

struct FillCase {
    const char* name;
    QString pattern;
    QList<TemplateArg> args;
    const char* locale;
    QString expected;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextTemplateFill : public testing::TestWithParam<FillCase> { };

TEST_P(TextTemplateFill, Fills)
{
    const FillCase& c = GetParam();
    EXPECT_EQ(TextTemplate::fill(c.pattern, c.args, QLocale(QString::fromLatin1(c.locale))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextTemplateFill,
    testing::Values(FillCase { "TextAndInteger", QStringLiteral("%@ has %d"), { "Ann", 3 }, "en_US", "Ann has 3" },
        FillCase { "ChineseCount", QStringLiteral("%d 个会话"), { 12 }, "zh_CN", QStringLiteral("12 个会话") },
        FillCase { "DecimalsFollowTheLocale", QStringLiteral("%.1f"), { 0.5 }, "de_DE", "0,5" },
        FillCase { "DecimalsInEnglish", QStringLiteral("%.2f / %f"), { 0.5, 1.25 }, "en_US", "0.50 / 1.250000" },
        // "1.234.567 Sitzungen" would read as a decimal number to an English reader, and the island
        // never shows counts with separators.
        FillCase { "NoGroupSeparators", QStringLiteral("%d"), { 1234567 }, "de_DE", "1234567" },
        FillCase { "PercentSign", QStringLiteral("%.1f%%"), { 42.5 }, "en_US", "42.5%" },
        FillCase { "LongInteger", QStringLiteral("%ld"), { 7LL }, "en_US", "7" },
        FillCase { "Reordered", QStringLiteral("%2$@ – %1$@"), { "a", "b" }, "en_US", QStringLiteral("b – a") },
        FillCase { "MissingTextIsEmpty", QStringLiteral("%@ and %@"), { "a" }, "en_US", "a and " },
        FillCase { "MissingNumberIsZero", QStringLiteral("%d of %d"), { 1 }, "en_US", "1 of 0" },
        FillCase { "NoArgumentsAtAll", QStringLiteral("%@%d%.1f"), {}, "en_US", "00.0" },
        FillCase { "TextWhereIntegerWanted", QStringLiteral("%d"), { "many" }, "en_US", "0" },
        FillCase { "RealWhereIntegerWanted", QStringLiteral("%d"), { 2.9 }, "en_US", "2" },
        FillCase { "NotFiniteWhereIntegerWanted", QStringLiteral("%d"), { std::numeric_limits<double>::infinity() },
            "en_US", "0" },
        FillCase { "IntegerWhereTextWanted", QStringLiteral("[%@]"), { 5 }, "en_US", "[5]" },
        FillCase { "IntegerWhereRealWanted", QStringLiteral("%.1f"), { 3 }, "en_US", "3.0" },
        FillCase { "PositionBeyondArguments", QStringLiteral("<%9$@>"), { "a" }, "en_US", "<>" },
        // printf-only conversions stay as written: a translated "%s" or "%n" never reads memory.
        FillCase { "CConversionsKept", QStringLiteral("%s %n %x"), { "a" }, "en_US", "%s %n %x" },
        FillCase { "WidthKept", QStringLiteral("%5d"), { 1 }, "en_US", "%5d" },
        FillCase { "StrayPercent", QStringLiteral("50% off"), {}, "en_US", "50% off" },
        FillCase { "TrailingPercent", QStringLiteral("100%"), {}, "en_US", "100%" },
        FillCase { "HugePrecisionIsCapped", QStringLiteral("%.999f"), { 0.5 }, "en_US", "0.50000000000000000" },
        FillCase { "ExtraArgumentsIgnored", QStringLiteral("%@"), { "a", "b", 3 }, "en_US", "a" }));

struct PlaceholderCase {
    const char* name;
    QString pattern;
    QString expected;
};

void PrintTo(const PlaceholderCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextTemplatePlaceholders : public testing::TestWithParam<PlaceholderCase> { };

TEST_P(TextTemplatePlaceholders, ListsWhatArgumentsAreReadAs)
{
    EXPECT_EQ(TextTemplate::placeholders(GetParam().pattern), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextTemplatePlaceholders,
    testing::Values(PlaceholderCase { "None", QStringLiteral("跟随系统"), "" },
        PlaceholderCase { "InOrder", QStringLiteral("%@ %d %.1f"), "%@ %d %.1f" },
        PlaceholderCase { "ReorderedMatchesOriginal", QStringLiteral("%2$d: %1$@"), "%@ %d" },
        PlaceholderCase { "PercentSigns", QStringLiteral("%d%% of %@"), "%d %@ %%" },
        PlaceholderCase { "LongIntegerIsInteger", QStringLiteral("%ld"), "%d" },
        PlaceholderCase { "StrayPercentIsNone", QStringLiteral("50% off"), "" }));

}
