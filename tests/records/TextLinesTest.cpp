/*
 * Checks the function that takes the first non-empty line of a text, trims it and shortens it to a
 * limit. A table pairs each text and limit with the exact result, covering the kinds of line
 * break, Unicode spaces, joined characters and broken UTF-8.
 */
#include "records/TextLines.h"

#include <gtest/gtest.h>

// The limit counts visible characters, not bytes, and does not include the "…" added after a cut.
struct FirstLineCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

void PrintTo(const FirstLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirstLineTest : public testing::TestWithParam<FirstLineCase> { };

TEST_P(FirstLineTest, TakesFirstNonEmptyLine)
{
    EXPECT_EQ(firstLine(GetParam().text, GetParam().limit), GetParam().expected);
}

// Copies whole strings, so a character made of several code points is repeated intact.
static std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A line of spaces is not empty, so it is chosen and trims to "" instead of giving way to "abc".
// Trimming comes before the cut: "ab cd" with limit 3 keeps its space and gives "ab …". A text of
// exactly 160 characters is unchanged, while 161 gives 160 and the mark.
INSTANTIATE_TEST_SUITE_P(Texts, FirstLineTest,
    testing::Values(FirstLineCase { "emptyLinesThenTrimmed", "\n\n  hello world  \nsecond", 160, "hello world" },
        FirstLineCase { "spacesOnlyLineGivesEmpty", "   \nabc", 160, "" }, FirstLineCase { "emptyText", "", 160, "" },
        FirstLineCase { "onlyNewlines", "\n\r\n\n", 160, "" },
        FirstLineCase { "crlfIsOneBreak", "\r\n\r\nfirst\r\nsecond", 160, "first" },
        FirstLineCase { "carriageReturnAlone", "a\rb", 160, "a" }, FirstLineCase { "verticalTab", "a\vb", 160, "a" },
        FirstLineCase { "formFeed", "\fa\fb", 160, "a" }, FirstLineCase { "nextLine", "a\u0085b", 160, "a" },
        FirstLineCase { "lineSeparator", "\u2028a\u2028b", 160, "a" },
        FirstLineCase { "paragraphSeparator", "a\u2029b", 160, "a" },
        FirstLineCase { "tabsAndIdeographicSpaceTrimmed", "\t\u3000 x \t", 160, "x" },
        FirstLineCase { "noBreakSpaceTrimmed", "\u00a0x\u00a0", 160, "x" },
        FirstLineCase { "zeroWidthSpaceIsNotASpaceSeparator", "\u200bx", 160, "\u200bx" },
        FirstLineCase { "exactlyLimit", repeat("a", 160), 160, repeat("a", 160) },
        FirstLineCase { "limitPlusOne", repeat("a", 161), 160, repeat("a", 160) + "…" },
        FirstLineCase { "cutCountsCharactersNotBytes", repeat("会", 41), 40, repeat("会", 40) + "…" },
        FirstLineCase {
            "cutNeverSplitsAnEmoji", repeat("👩‍👩‍👧", 3), 2, repeat("👩‍👩‍👧", 2) + "…" },
        FirstLineCase { "cutNeverSplitsCombiningMark", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301…" },
        FirstLineCase { "notTrimmedAfterCut", "ab cd", 3, "ab …" },
        FirstLineCase { "invalidUtf8Replaced", "a\xffz", 160, "a\uFFFDz" }),
    [](const auto& info) { return std::string(info.param.name); });
