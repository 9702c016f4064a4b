#include "foundation/TextWrap.h"

#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct WrapCase {
    const char* name;
    QString text;
    double width;
    int maxLines;
    std::vector<QString> lines;
    bool splitsWord = false;
};

void PrintTo(const WrapCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrapLines : public ::testing::TestWithParam<WrapCase> { };

TEST_P(WrapLines, BreaksWhereAllowedAndFits)
{
    const WrapCase& c = GetParam();
    std::vector<TextCuts::Cut> cuts;
    TextCuts::listen(&cuts);
    std::vector<QString> lines = wrapLines(c.text, DS::body(), c.width, c.maxLines);
    TextCuts::listen(nullptr);
    EXPECT_EQ(lines, c.lines);
    // A text that lost words on its last line or had a word broken is told to a listener, with the
    // lines drawn; a trial wrap tells no one and says whether a word was broken.
    const bool shortened
        = !lines.empty() && lines.back().endsWith(QStringLiteral("…")) && !c.text.endsWith(QStringLiteral("…"));
    ASSERT_EQ(cuts.size(), shortened || c.splitsWord ? 1u : 0u);
    TextCuts::listen(&cuts);
    const WrapTrial trial = tryWrap(c.text, DS::body(), c.width);
    TextCuts::listen(nullptr);
    EXPECT_EQ(cuts.size(), shortened || c.splitsWord ? 1u : 0u);
    EXPECT_EQ(trial.splitsWord, c.splitsWord);
    if (!cuts.empty()) {
        EXPECT_EQ(cuts[0].text, c.text);
        EXPECT_EQ(cuts[0].shown, QStringList(lines.begin(), lines.end()).join(u'\n'));
    }
    for (const QString& line : lines)
        EXPECT_LE(measureText(line, DS::body()).width, c.width) << line.toStdString();
}

double widthOf(const char* text)
{
    return measureText(QString::fromUtf8(text), DS::body()).width;
}

INSTANTIATE_TEST_SUITE_P(TextWrap, WrapLines,
    ::testing::Values(WrapCase { "fitsOnOneLine", "Add a task", 200, 2, { "Add a task" } },
        WrapCase { "breaksBetweenWords", "alpha beta gamma", widthOf("alpha beta") + 1, 3, { "alpha beta", "gamma" } },
        WrapCase { "lineFeedAlwaysBreaks", "one\ntwo", 200, 3, { "one", "two" } },
        // Regression: the boundary finder reported no break at a line feed after a digit.
        WrapCase { "lineFeedAfterADigitBreaks", "line 1\nline 2", 200, 3, { "line 1", "line 2" } },
        WrapCase { "carriageReturnLineFeedIsOneBreak", "one\r\ntwo", 200, 3, { "one", "two" } },
        WrapCase { "leftOverAfterALineFeed", "one\ntwo\nthree", 200, 2, { "one", "two…" } },
        WrapCase { "leftOverWordsOnTheLastLine", "alpha beta gamma", widthOf("alpha b…") - 0.5, 1, { "alpha…" } },
        WrapCase { "ownEllipsisIsNoCut", "wait…", 200, 1, { "wait…" } },
        WrapCase {
            "wordWiderThanALineBreaksBetweenCharacters", "abababab", widthOf("abab") + 0.5, 3, { "abab", "abab" },
            true },
        // Korean breaks at its spaces, never between the syllables of a word; Chinese between any two
        // characters.
        WrapCase { "koreanBreaksAtItsSpaces", "클릭해서 앱 추가", widthOf("클릭해서 앱 추") + 0.5, 3,
            { "클릭해서 앱", "추가" } },
        WrapCase { "koreanWordWiderThanALineBreaksBetweenSyllables", "단축어가", widthOf("단축") + 0.5, 3,
            { "단축", "어가" }, true },
        WrapCase { "chineseBreaksBetweenCharacters", "点击选择照片", widthOf("点击选择") + 0.5, 3,
            { "点击选择", "照片" } },
        WrapCase { "aNumberKeepsItsUnit", "2時間41分", widthOf("2時間41") + 0.5, 3, { "2時間", "41分" } },
        WrapCase { "noLinesAllowed", "alpha", 200, 0, {} }, WrapCase { "emptyText", "", 200, 2, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextWrapLastLine, LeftOverTextIsCutAsLateAsFits)
{
    const QString text = QStringLiteral("alpha beta gamma");
    double width = measureText(QStringLiteral("alpha beta"), DS::body()).width + 1;
    std::vector<QString> lines = wrapLines(text, DS::body(), width, 1);
    ASSERT_EQ(lines.size(), 1u);
    const QString& line = lines[0];
    ASSERT_TRUE(line.endsWith(QStringLiteral("…")));
    QString kept = line.chopped(1);
    EXPECT_TRUE(text.startsWith(kept));
    EXPECT_LE(measureText(line, DS::body()).width, width);
    // One more character (past a space) would not have fitted.
    qsizetype more = kept.size() + (text[kept.size()] == u' ' ? 2 : 1);
    EXPECT_GT(measureText(text.left(more) + QStringLiteral("…"), DS::body()).width, width);
}

TEST(TextWrapGraphemes, NeverSplitsAUserPerceivedCharacter)
{
    // Family emoji joined by zero-width joiners, repeated: each cut falls between whole families.
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString text = family.repeated(6);
    double width = measureText(family.repeated(2), DS::body()).width + 0.5;
    std::vector<QString> lines = wrapLines(text, DS::body(), width, 10);
    ASSERT_GE(lines.size(), 2u);
    QString joined;
    for (const QString& line : lines) {
        EXPECT_EQ(line.size() % family.size(), 0) << "a family was split";
        joined += line;
    }
    EXPECT_EQ(joined, text);
}

}
