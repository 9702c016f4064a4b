#include "agents/DiffBuilder.h"

#include "foundation/L10nScope.h"
#include "records/ApprovalRequest.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Kind = DiffLine::Kind;

// One line as "<sign><number> <text>": ' ' same, '-' del, '+' add, '~' gap, '$' command, '#' note.
std::string render(const DiffLine& line)
{
    static const char signs[] = { ' ', '+', '-', '~', '$', '#' };
    std::string out(1, signs[static_cast<int>(line.kind)]);
    if (line.number)
        out += std::to_string(*line.number);
    out += ' ';
    out += line.text.toStdString();
    return out;
}

std::vector<std::string> render(const std::vector<DiffLine>& lines)
{
    std::vector<std::string> out;
    for (const DiffLine& line : lines)
        out.push_back(render(line));
    return out;
}

std::string numbered(const char* stem, int from, int to, bool trailingFeed = true)
{
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += stem + std::to_string(i);
        if (i < to || trailingFeed)
            out += '\n';
    }
    return out;
}

struct DiffCase {
    const char* name;
    std::string oldText;
    std::string newText;
    int start;
    std::vector<std::string> expected;
};

void PrintTo(const DiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiffTableTest : public testing::TestWithParam<DiffCase> { };

TEST_P(DiffTableTest, Lines)
{
    L10nScope language(AppLanguage::en, QStringLiteral("US"));
    EXPECT_EQ(render(DiffBuilder::diff(GetParam().oldText, GetParam().newText, GetParam().start)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Diff, DiffTableTest,
    testing::Values(
        DiffCase { "OneLineReplacedInThree", "a\nb\nc", "a\nB\nc", 10, { " 10 a", "-11 b", "+11 B", " 12 c" } },
        DiffCase { "SingleLinesDiffer", "x", "y", 5, { "-5 x", "+5 y" } },
        DiffCase { "IdenticalTexts", "a\nb\n", "a\nb\n", 1, { "# (no changes)" } },
        DiffCase { "BothEmpty", "", "", 1, { "# (no changes)" } },
        DiffCase { "EmptyIsOneEmptyLine", "", "x", 1, { "-1 ", "+1 x" } },
        DiffCase { "SharedFinalLineFeed", "a\n", "a\nb\n", 1, { " 1 a", "+2 b", " 3 " } },
        // The suffix may not reuse the line the prefix already took.
        DiffCase { "PrefixAndSuffixNeverOverlap", "a\na", "a", 1, { " 1 a", "-2 a" } },
        DiffCase { "TieDeletesFirst", "a\nb", "b\na", 1, { "-1 a", " 1 b", "+2 a" } },
        DiffCase {
            "CarriageReturnsStayInTheLine", "a\r\nb\r\n", "a\nb\n", 1, { "-1 a\r", "-2 b\r", "+1 a", "+2 b", " 3 " } },
        DiffCase { "GapsAtBothEnds", numbered("l", 1, 20) + "old\n" + numbered("r", 1, 20),
            numbered("l", 1, 20) + "new\n" + numbered("r", 1, 20), 1,
            { "~ ⋯", " 19 l19", " 20 l20", "-21 old", "+21 new", " 22 r1", " 23 r2", "~ ⋯" } },
        DiffCase { "TwoChangesCloseShareTheirContext", "a\nb\nc\nd\ne\nf\ng\nh\ni", "a\nb\nc\nD\ne\nF\ng\nh\ni", 1,
            { "~ ⋯", " 2 b", " 3 c", "-4 d", "+4 D", " 5 e", "-6 f", "+6 F", " 7 g", " 8 h", "~ ⋯" } },
        DiffCase { "TrailingDeletionsAfterAGap", numbered("k", 1, 10) + "x\n" + numbered("k", 11, 20),
            numbered("k", 1, 10, false), 1,
            { "~ ⋯", " 9 k9", " 10 k10", "-11 x", "-12 k11", "-13 k12", "-14 k13", "-15 k14", "-16 k15", "-17 k16",
                "-18 k17", "-19 k18", "-20 k19", "-21 k20", "-22 " } }));

std::size_t count(const std::vector<DiffLine>& lines, Kind kind)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const DiffLine& l) { return l.kind == kind; }));
}

TEST(DiffBuilderTest, TableSizeDecidesAlignment)
{
    // 500 × 500 is exactly the table's limit and still aligned: all 500 deletions come before additions.
    auto atLimit = DiffBuilder::diff(numbered("o", 1, 500, false), numbered("n", 1, 500, false), 1);
    ASSERT_EQ(atLimit.size(), 800u);
    EXPECT_EQ(count(atLimit, Kind::del), 500u);
    EXPECT_EQ(render(atLimit[500]), "+1 n1");
    EXPECT_TRUE(DiffBuilder::script(numbered("o", 1, 500, false), numbered("n", 1, 500, false)).aligned);

    // One more old line and the middle falls back to 300 + 300.
    auto over = DiffBuilder::diff(numbered("o", 1, 501, false), numbered("n", 1, 500, false), 1);
    ASSERT_EQ(over.size(), 600u);
    EXPECT_EQ(render(over[299]), "-300 o300");
    EXPECT_EQ(render(over[300]), "+1 n1");
    EXPECT_EQ(render(over[599]), "+300 n300");
}

TEST(DiffBuilderTest, UnalignedMiddleKeepsItsSuffixContext)
{
    std::string suffix = "\n" + numbered("s", 1, 5, false);
    auto lines = DiffBuilder::diff(numbered("o", 1, 600, false) + suffix, numbered("n", 1, 600, false) + suffix, 1);
    ASSERT_EQ(lines.size(), 603u);
    EXPECT_EQ(count(lines, Kind::del), 300u);
    EXPECT_EQ(count(lines, Kind::add), 300u);
    EXPECT_EQ(render(lines[600]), " 301 s1");
    EXPECT_EQ(render(lines[601]), " 302 s2");
    EXPECT_EQ(lines[602].kind, Kind::gap);
}

TEST(DiffBuilderTest, LongResultsStopAt800Lines)
{
    auto lines = DiffBuilder::diff("", numbered("n", 1, 1000, false), 1);
    ASSERT_EQ(lines.size(), 800u);
    EXPECT_EQ(render(lines[0]), "-1 ");
    EXPECT_EQ(render(lines[799]), "+799 n799");
}

TEST(DiffBuilderTest, SplitKeepsEmptyLinesAndStopsAtTheLimit)
{
    using V = std::vector<std::string_view>;
    EXPECT_EQ(DiffBuilder::split(""), V { "" });
    EXPECT_EQ(DiffBuilder::split("a\n"), (V { "a", "" }));
    EXPECT_EQ(DiffBuilder::split("\n\nb\r\n"), (V { "", "", "b\r", "" }));
    EXPECT_EQ(DiffBuilder::split("a\nb\nc\nd", 2), (V { "a", "b" }));
}

// The plain longest-common-subsequence length the script must reach.
std::size_t lcs(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

std::string randomText(std::mt19937& random)
{
    static const char* lineTexts[] = { "a", "b", "c", "", "a\r", "bb" };
    std::uniform_int_distribution<int> lines(0, 7);
    std::uniform_int_distribution<int> pick(0, 5);
    std::string out;
    int n = lines(random);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += '\n';
        out += lineTexts[pick(random)];
    }
    if (random() % 3 == 0)
        out += '\n';
    return out;
}

TEST(DiffBuilderTest, ScriptRebuildsBothSidesWithALongestCommonSubsequence)
{
    std::mt19937 random(43);
    for (int round = 0; round < 4000; ++round) {
        const std::string oldText = randomText(random);
        const std::string newText = randomText(random);
        SCOPED_TRACE(testing::PrintToString(oldText) + " -> " + testing::PrintToString(newText));
        const auto A = DiffBuilder::split(oldText);
        const auto B = DiffBuilder::split(newText);
        const DiffBuilder::Script s = DiffBuilder::script(oldText, newText);
        ASSERT_LE(s.prefix + s.suffix, std::min(A.size(), B.size()));
        ASSERT_TRUE(std::equal(A.begin(), A.begin() + s.prefix, B.begin()));
        ASSERT_TRUE(std::equal(A.end() - s.suffix, A.end(), B.end() - s.suffix));

        std::vector<std::string_view> oldMiddle;
        std::vector<std::string_view> newMiddle;
        std::size_t same = 0;
        for (const DiffBuilder::Step& step : s.middle) {
            if (step.kind != Kind::add)
                oldMiddle.push_back(step.text);
            if (step.kind != Kind::del)
                newMiddle.push_back(step.text);
            same += step.kind == Kind::same;
        }
        ASSERT_EQ(oldMiddle, std::vector<std::string_view>(A.begin() + s.prefix, A.end() - s.suffix));
        ASSERT_EQ(newMiddle, std::vector<std::string_view>(B.begin() + s.prefix, B.end() - s.suffix));
        ASSERT_EQ(s.prefix + same + s.suffix, lcs(A, B));
    }
}

TEST(DiffBuilderTest, HugeTextsStayBounded)
{
    // 50 MB on either side: nothing is aligned, nothing split whole.
    const std::string big(50'000'000, 'a');
    std::string lines;
    lines.reserve(50'000'000);
    while (lines.size() < 50'000'000)
        lines += "line\n";
    EXPECT_EQ(DiffBuilder::diff(big, lines, 1).size(), 301u);
    EXPECT_EQ(render(DiffBuilder::diff(lines, lines + "x", 1)),
        (std::vector<std::string> { "~ ⋯", " 9999999 line", " 10000000 line", "-10000001 ", "+10000001 x" }));
    // Only additions after a shared line: the card's 800 lines are all that is split.
    auto grown = DiffBuilder::script("line", lines);
    EXPECT_EQ(grown.prefix, 1u);
    EXPECT_EQ(grown.middle.size(), DiffBuilder::maxLines);
}

TEST(DiffBuilderTest, AbsolutePaths)
{
    using P = std::optional<std::string>;
    EXPECT_EQ(DiffBuilder::absolute(std::nullopt, "/w", "/h"), std::nullopt);
    EXPECT_EQ(DiffBuilder::absolute(P(""), "/w", "/h"), std::nullopt);
    EXPECT_EQ(DiffBuilder::absolute(P("/a/b"), "/w", "/h"), P("/a/b"));
    EXPECT_EQ(DiffBuilder::absolute(P("~"), "/w", "/h"), P("/h"));
    EXPECT_EQ(DiffBuilder::absolute(P("~/x"), "/w", "/h/"), P("/h/x"));
    EXPECT_EQ(DiffBuilder::absolute(P("src/x"), "/w", "/h"), P("/w/src/x"));
    EXPECT_EQ(DiffBuilder::absolute(P("x"), "/w/", "/h"), P("/w/x"));
    // Another user's home is not ours to guess: taken as a name in the working folder.
    EXPECT_EQ(DiffBuilder::absolute(P("~bob/x"), "/w", "/h"), P("/w/~bob/x"));
}

}
