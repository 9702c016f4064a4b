/*
 * Checks the functions that turn raw text, model identifiers, numbers and dates into short display
 * strings. Each is driven by a table of inputs and expected results. Numbers must look the same in
 * every locale, while dates follow the language, region and time zone set by a scope object that
 * has to live through the call. The date tests pass in a fixed current time, so their results do
 * not depend on the clock.
 */
#include "foundation/DisplayText.h"

#include "L10nScope.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Shared by two tables. The name appears only when GoogleTest prints the case; without a name
// generator the tests themselves are numbered.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayPlain : public testing::TestWithParam<TextCase> { };

TEST_P(DisplayPlain, MakesOnePlainLine)
{
    EXPECT_EQ(DS::plain(GetParam().input), GetParam().expected);
}

// Some results show how simple the rules are. An address ends at the first closing parenthesis, so
// "[a](b(c)) d" leaves "a) d". Spaces and line breaks shrink to one space but a tab stays, and a
// "#" goes even without a space after it.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayPlain,
    testing::Values(
        // Only the leading mark of the whole text goes; the second line's "- " stays.
        TextCase { "BoldLinkAndSecondLine", "Use **bold** and [the docs](https://example.com/a_b)\n- then this",
            "Use bold and the docs - then this" },
        TextCase { "Heading", "### Heading text", "Heading text" },
        TextCase { "Quote", "> quoted  text", "quoted text" }, TextCase { "NestedListMarks", "- - item", "item" },
        TextCase { "HashTag", "#tag", "tag" },
        TextCase { "CodeAndStrike", "run `make` ~~now~~ later", "run make now later" },
        TextCase { "UnderscoresEverywhere", "call __init__", "call init" },
        TextCase { "EmptyLabel", "see [](x) here", "see here" },
        TextCase { "AddressWithParenthesis", "[a](b(c)) d", "a) d" },
        TextCase { "ManySpacesAndEnds", "  a \t\n\n b  \n", "a \t b" }, TextCase { "Empty", "", "" },
        TextCase { "OnlyMarks", "**__**", "" }));

class DisplayModelName : public testing::TestWithParam<TextCase> { };

TEST_P(DisplayModelName, ReadsTheIdentifier)
{
    EXPECT_EQ(DS::modelName(GetParam().input), GetParam().expected);
}

// Two short numbers in a row become a version, so 4-5 gives 4.5, while a three-digit second number
// stays apart. A final group of eight digits is dropped as a date; seven digits are kept. If
// nothing would remain, as with "---" or a date alone, the input comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayModelName,
    testing::Values(TextCase { "SonnetWithDate", "claude-sonnet-4-5-20250929", "Sonnet 4.5" },
        TextCase { "GptCodex", "gpt-5-codex", "GPT-5 Codex" },
        TextCase { "GrokWithProvider", "x-ai/grok-code-fast-1", "Grok Code Fast 1" },
        TextCase { "VersionFirst", "claude-3-5-haiku", "3.5 Haiku" }, TextCase { "GptAlone", "gpt", "GPT" },
        TextCase { "Glm", "glm-4.6", "GLM-4.6" }, TextCase { "OnlyHyphens", "---", "---" },
        TextCase { "Empty", "", "" }, TextCase { "UpperCaseInput", "Claude-Opus-4-1", "Opus 4.1" },
        TextCase { "OpenAiMini", "openai/gpt-4o-mini", "GPT-4o Mini" },
        // Each prefix is checked once, in order: "claude-" comes before "anthropic/".
        TextCase { "ProviderThenClaude", "anthropic/claude-sonnet-4", "Claude Sonnet 4" },
        TextCase { "LongMinorIsNoVersion", "gemini-2-123", "Gemini 2 123" },
        TextCase { "SevenDigitsAreNoDate", "model-1234567", "Model 1234567" },
        TextCase { "DateAloneLeavesNothing", "-20250101", "-20250101" },
        TextCase { "FullWidthDigits", QStringLiteral("v-４-５"), QStringLiteral("V ４.５") }));

// The value is a double so that the tables can also pass fractions, infinity and not-a-number.
struct NumberCase {
    const char* name;
    double value;
    QString expected;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayCompact : public testing::TestWithParam<NumberCase> { };

TEST_P(DisplayCompact, Shortens)
{
    EXPECT_EQ(DS::compact(GetParam().value), GetParam().expected);
}

// Unit and decimals are chosen before rounding. 9999 is below 10000, so it keeps a decimal and
// reads 10.0k, while 10000 reads 10k; 999.6 is below 1000, so it gets no unit and reads 1000. A
// negative number is judged by its size without the sign.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayCompact,
    testing::Values(NumberCase { "JustBelowTenThousand", 9999, "10.0k" },
        NumberCase { "RoundsUpToThousand", 999.6, "1000" }, NumberCase { "Zero", 0, "0" },
        NumberCase { "Thousand", 1000, "1.0k" }, NumberCase { "TenThousand", 10000, "10k" },
        NumberCase { "Millions", 1234567, "1.2M" }, NumberCase { "TensOfMillions", 12345678, "12M" },
        NumberCase { "Billions", 1.5e9, "1.5B" }, NumberCase { "TensOfBillions", 2.5e10, "25B" },
        NumberCase { "Negative", -1500, "-1.5k" }));

class DisplayDuration : public testing::TestWithParam<NumberCase> { };

TEST_P(DisplayDuration, ReadsLikeAClock)
{
    EXPECT_EQ(formatDuration(GetParam().value), GetParam().expected);
}

// Fractions of a second are cut, not rounded: 3599.9 stays 59:59 and does not become an hour.
// Minutes get a leading zero only after an hour part, as in 36061 = 10 * 3600 + 60 + 1, which
// reads 10:01:01. Negative and not-a-number input reads as zero.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayDuration,
    testing::Values(NumberCase { "JustBelowAnHour", 3599.9, "59:59" }, NumberCase { "AnHour", 3600, "1:00:00" },
        NumberCase { "Negative", -5, "0:00" }, NumberCase { "Zero", 0, "0:00" }, NumberCase { "Minute", 65, "1:05" },
        NumberCase { "TenHours", 36061, "10:01:01" }, NumberCase { "HundredHours", 360000, "100:00:00" },
        NumberCase { "NotANumber", std::nan(""), "0:00" }));

class DisplayQuotaPercent : public testing::TestWithParam<NumberCase> { };

TEST_P(DisplayQuotaPercent, RoundsToOneDecimal)
{
    EXPECT_EQ(quotaPercentText(GetParam().value), GetParam().expected);
}

// The decimal is dropped when it rounds to zero, so 41.96 reads 42%. 42.25 is exact in binary and
// therefore a true tie, which must go up to 42.3 and not to the even 42.2. -0.04 rounds to zero
// and must not show a minus sign.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayQuotaPercent,
    testing::Values(NumberCase { "RoundsToWhole", 41.96, "42%" }, NumberCase { "KeepsOneDecimal", 41.94, "41.9%" },
        NumberCase { "Whole", 42, "42%" }, NumberCase { "Half", 42.5, "42.5%" },
        NumberCase { "HalfAwayFromZero", 42.25, "42.3%" }, NumberCase { "Hundred", 100, "100%" },
        NumberCase { "TinyNegativeIsZero", -0.04, "0%" }, NumberCase { "Infinite", INFINITY, QStringLiteral("—") },
        NumberCase { "NotANumber", std::nan(""), QStringLiteral("—") }));

TEST(DisplayNumbers, NeverFollowTheLocale)
{
    // German writes a decimal comma, so a formatter that followed the locale would give 1,5k here.
    L10nScope scope(AppLanguage::de, QStringLiteral("DE"));
    EXPECT_EQ(DS::compact(1500), "1.5k");
    EXPECT_EQ(quotaPercentText(42.5), "42.5%");
}

// 2026-03-05 14:07:00 UTC, a Thursday; 15:07 in Berlin.
const QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC);

// Language and region are separate because one language can write dates differently: English gives
// 3/12 for the US but 13/03 for Britain.
struct WhenCase {
    const char* name;
    AppLanguage language;
    const char* region;
    // Counted from the fixed current time; no value means there is no date at all, which is not
    // the same as 0, a reset that is due now.
    std::optional<qint64> secondsAhead;
    QString expected;
};

void PrintTo(const WhenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the seconds to the UTC time; turning the result into local time is left to the function
// under test.
std::optional<QDateTime> dateFor(const WhenCase& c)
{
    if (!c.secondsAhead)
        return std::nullopt;
    return now.addSecs(*c.secondsAhead);
}

class DisplayShortLeft : public testing::TestWithParam<WhenCase> { };

TEST_P(DisplayShortLeft, SaysHowLongIsLeft)
{
    // Must outlive the call below, which takes language, region and time zone from it.
    L10nScope scope(GetParam().language, QString::fromLatin1(GetParam().region), "Europe/Berlin");
    EXPECT_EQ(DS::shortLeft(dateFor(GetParam()), now), GetParam().expected);
}

constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

// Under an hour, leftover seconds still count: 59 s reads 1m and 3599 s reads 60m. From an hour on
// they are cut: 3750 s is 1 hour and 2.5 minutes and reads 2 Min. Exactly one day switches to the
// weekday, and exactly seven to the date, since the same weekday would be ambiguous.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayShortLeft,
    testing::Values(WhenCase { "NoDate", AppLanguage::en, "US", std::nullopt, QStringLiteral("—") },
        WhenCase { "Now", AppLanguage::en, "US", 0, "Reset" }, WhenCase { "Past", AppLanguage::en, "US", -90, "Reset" },
        WhenCase { "FiftyNineSeconds", AppLanguage::en, "US", 59, "1m" },
        WhenCase { "AlmostAnHour", AppLanguage::en, "US", 3599, "60m" },
        WhenCase { "ExactlyAnHour", AppLanguage::en, "US", hour, "1h 0m" },
        WhenCase { "AlmostADay", AppLanguage::en, "US", day - 1, "23h 59m" },
        WhenCase { "GermanHours", AppLanguage::de, "DE", hour + 150, "1 Std. 2 Min." },
        WhenCase { "ChineseHours", AppLanguage::zhHans, "CN", 2 * hour + 60, QStringLiteral("2小时1分") },
        WhenCase { "OneDayGivesWeekday", AppLanguage::en, "US", day, "Fri" },
        WhenCase { "WeekdayInJapanese", AppLanguage::ja, "JP", 3 * day, QStringLiteral("日") },
        WhenCase { "AWeekGivesDate", AppLanguage::en, "US", 7 * day, "3/12" },
        WhenCase { "DateInBritain", AppLanguage::en, "GB", 8 * day, "13/03" }));

class DisplayResetWhen : public testing::TestWithParam<WhenCase> { };

TEST_P(DisplayResetWhen, SaysWhenItResets)
{
    L10nScope scope(GetParam().language, QString::fromLatin1(GetParam().region), "Europe/Berlin");
    EXPECT_EQ(DS::resetWhen(dateFor(GetParam()), now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayResetWhen,
    testing::Values(WhenCase { "NoDate", AppLanguage::en, "US", std::nullopt, QStringLiteral("—") },
        WhenCase { "Now", AppLanguage::en, "US", 0, "Reset" },
        WhenCase { "LaterTodayTwelveHour", AppLanguage::en, "US", 2 * hour, QStringLiteral("Today 5:07\u202fPM") },
        WhenCase { "LaterTodayGerman", AppLanguage::de, "DE", 2 * hour, "Heute 17:07" },
        WhenCase { "LaterTodayBritish", AppLanguage::en, "GB", 2 * hour, "Today 17:07" },
        // 00:37 in Berlin is tomorrow there, though still today in UTC.
        WhenCase { "AfterLocalMidnight", AppLanguage::en, "GB", 9 * hour + 1800, "Tomorrow 00:37" },
        WhenCase { "TomorrowJapanese", AppLanguage::ja, "JP", 20 * hour, QStringLiteral("明日 11:07") },
        WhenCase { "TomorrowChinese", AppLanguage::zhHans, "CN", 20 * hour, QStringLiteral("明天 11:07") },
        WhenCase { "ThreeDays", AppLanguage::en, "US", 3 * day, QStringLiteral("Sun 3:07\u202fPM") },
        WhenCase { "EightDaysOnlyDate", AppLanguage::en, "US", 8 * day, "Mar 13" },
        WhenCase { "EightDaysGerman", AppLanguage::de, "DE", 8 * day, QStringLiteral("13. März") },
        WhenCase { "EightDaysJapanese", AppLanguage::ja, "JP", 8 * day, QStringLiteral("3月13日") }));

}
