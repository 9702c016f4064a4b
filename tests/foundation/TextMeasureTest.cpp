#include "foundation/TextMeasure.h"

#include "foundation/SystemFont.h"
#include "records/Utf8.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class TextMeasure : public ::testing::Test {
protected:
    void SetUp() override { TextCaches::clear(); }
    void TearDown() override { TextCaches::clear(); }
    QFont font = systemFont(12);
};

TEST_F(TextMeasure, PointSizesAreViewPoints)
{
    // Noto Sans digits advance 0.572 em: a 100-point "0" is about 57 view points wide on any device.
    EXPECT_NEAR(measureText("0", systemFont(100)).width, 57.2, 1.0);
    double small = measureText("tarnlight", systemFont(10)).width;
    double large = measureText("tarnlight", systemFont(20)).width;
    EXPECT_NEAR(large, 2 * small, 0.5);
    EXPECT_DOUBLE_EQ(lineBox(font), std::ceil(measureText("0", font).height));
}

TEST_F(TextMeasure, EqualFontsShareOneEntry)
{
    measureText("Claude", systemFont(12));
    measureText("Claude", systemFont(12)); // another font object, same face and size
    EXPECT_EQ(TextCaches::measuredCount(), 1u);
    measureText("Claude", systemFont(12.5));
    measureText("Claude", systemFont(12, FontWeight::bold));
    EXPECT_EQ(TextCaches::measuredCount(), 3u);
}

struct LimitCase {
    const char* name;
    std::size_t limit;
    void (*add)(int i); // adds the i-th distinct entry
    std::size_t (*count)();
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CacheLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override { TextCaches::clear(); }
    void TearDown() override { TextCaches::clear(); }
};

TEST_P(CacheLimit, StartsOverOnlyPastTheLimit)
{
    const LimitCase& c = GetParam();
    for (int i = 0; i <= int(c.limit); ++i)
        c.add(i);
    EXPECT_EQ(c.count(), c.limit + 1) << "the limit itself does not empty the cache";
    c.add(0); // already there: a plain lookup
    EXPECT_EQ(c.count(), c.limit + 1);
    c.add(int(c.limit) + 1);
    EXPECT_EQ(c.count(), 1u) << "emptied first, then the new entry is the only one";
}

INSTANTIATE_TEST_SUITE_P(TextCaches, CacheLimit,
    ::testing::Values(LimitCase { "measured", TextCaches::measureLimit,
                          [](int i) { measureText(QString::number(i), systemFont(12)); }, TextCaches::measuredCount },
        LimitCase { "lineBoxes", TextCaches::lineBoxLimit, [](int i) { lineBox(systemFont(4 + i * 0.125)); },
            TextCaches::lineBoxCount },
        LimitCase { "scaledFonts", TextCaches::scaledFontLimit,
            [](int i) { scaledFont(systemFont(12), 13 + i * 0.125); }, TextCaches::scaledFontCount }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextMeasure, ScaledFontKeepsTheFaceAndSkipsTinyChanges)
{
    QFont same = scaledFont(font, 12.0005);
    EXPECT_EQ(same, font);
    EXPECT_EQ(TextCaches::scaledFontCount(), 0u) << "nothing cached for the font's own size";
    QFont larger = scaledFont(font, 18);
    EXPECT_DOUBLE_EQ(larger.pointSizeF(), 18);
    EXPECT_EQ(larger.families(), font.families());
    EXPECT_EQ(larger.weight(), font.weight());
    scaledFont(font, 0.0);
    QFont zero = scaledFont(font, -0.0);
    EXPECT_EQ(TextCaches::scaledFontCount(), 2u) << "0 and −0 share an entry";
    EXPECT_EQ(zero, font) << "an impossible size gives the font back";
}

TEST_F(TextMeasure, FittingFontTakesTheFirstSizeThatFits)
{
    QString text = "Approve this edit";
    double at14 = std::ceil(measureText(text, systemFont(14, FontWeight::semibold)).width);
    double at12 = std::ceil(measureText(text, systemFont(12, FontWeight::semibold)).width);
    ASSERT_LT(at12, at14);
    auto fit = fittingFont(text, at12, { 14, 12, 10 }, FontWeight::semibold);
    ASSERT_TRUE(fit.has_value());
    EXPECT_DOUBLE_EQ(fit->pointSizeF(), 12);
    EXPECT_EQ(fit->weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(fittingFont(text, at14, { 14, 12 }, FontWeight::semibold)->pointSizeF(), 14);
    EXPECT_FALSE(fittingFont(text, 5, { 14, 12, 10 }, FontWeight::semibold).has_value());
    EXPECT_FALSE(fittingFont(text, 1000, {}, FontWeight::semibold).has_value());
}

struct TruncateCase {
    const char* name;
    QString text;
    double maxWidth; // < 0: the text's own width plus −maxWidth − 1
    QString expected; // "*" when any whole-character prefix plus "…" will do
};

void PrintTo(const TruncateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Truncate : public ::testing::TestWithParam<TruncateCase> {
protected:
    void SetUp() override { TextCaches::clear(); }
};

// The prefix before "…" is a whole number of user-perceived characters and the longest one that fits.
void expectLongestWholePrefix(const QString& text, const QString& result, double maxWidth, const QFont& font)
{
    ASSERT_TRUE(result.endsWith(QStringLiteral("…")));
    QString prefix = result.chopped(1);
    ASSERT_TRUE(text.startsWith(prefix));
    QList<uint> ucs4 = text.toUcs4();
    std::u32string cps(ucs4.begin(), ucs4.end());
    auto bounds = utf8::graphemeBoundaries(cps);
    std::size_t prefixLength = size_t(prefix.toUcs4().size());
    auto at = std::find(bounds.begin(), bounds.end(), prefixLength);
    ASSERT_NE(at, bounds.end()) << "cut inside a character";
    EXPECT_LE(measureText(result, font).width, maxWidth);
    if (at + 1 != bounds.end()) {
        QString longer = QString::fromUcs4(cps.data(), qsizetype(*(at + 1))) + QStringLiteral("…");
        EXPECT_GT(measureText(longer, font).width, maxWidth) << "a longer prefix would have fitted";
    }
}

TEST_P(Truncate, CutsBetweenCharacters)
{
    const TruncateCase& c = GetParam();
    QFont font = systemFont(12);
    double width = c.maxWidth >= 0 ? c.maxWidth : measureText(c.text, font).width + (-c.maxWidth - 1);
    QString result = truncateEllipsis(c.text, width, font);
    if (c.expected == "*")
        expectLongestWholePrefix(c.text, result, width, font);
    else
        EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, Truncate,
    ::testing::Values(TruncateCase { "limitEightIsEmpty", ".", 8, "" },
        TruncateCase { "justAboveEightKeepsAFittingText", ".", 8.01, "." },
        TruncateCase { "zeroWidthIsEmpty", "abc", 0, "" },
        TruncateCase { "fitsExactly", "Running tests", -1, "Running tests" },
        TruncateCase { "narrowerThanEllipsisGivesEllipsis", "WWWWWW", 8.5, QStringLiteral("…") },
        TruncateCase { "plainText", "Editing src/foundation/TextMeasure.cpp", 90, "*" },
        TruncateCase {
            "skinToneEmoji", QStringLiteral("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"), 45, "*" },
        TruncateCase { "familyEmoji",
            QStringLiteral(
                "👨‍👩‍👧‍👦👨‍👩‍👧‍👦👨‍👩‍👧‍👦👨‍👩‍👧‍👦"),
            40, "*" },
        TruncateCase {
            "combiningAccents", QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"), 30, "*" },
        TruncateCase { "chinese", QStringLiteral("正在运行测试并检查结果"), 60, "*" },
        TruncateCase { "crlfIsOneCharacter", QStringLiteral("ab\r\ncd\r\nef\r\ngh\r\nij"), 25, "*" },
        // Longer than the first span that is measured: the span grows until the line is full.
        TruncateCase { "longTextThatFits", QStringLiteral("abc ").repeated(150), -1, QStringLiteral("abc ").repeated(150) },
        TruncateCase { "longTextCutFarIn", QStringLiteral("abc ").repeated(2000), 2000, "*" },
        // A Write's content on an approval card: megabytes of accents over a few letters.
        TruncateCase { "megabytesOfCombiningAccents", (QStringLiteral("a") + QString(200, QChar(0x0301))).repeated(4000),
            200, "*" }),
    [](const auto& info) { return std::string(info.param.name); });

// A character that straddles the end of a measured span is kept whole or left out whole.
TEST_F(Truncate, CharactersAcrossAMeasuredSpanStayWhole)
{
    QFont font = systemFont(12);
    const QString thumbs = QStringLiteral("👍🏽");
    for (int letters : { 253, 254, 255 }) {
        const QString text = QString(letters, QLatin1Char('i')) + thumbs.repeated(60);
        const QString wanted = QString(letters, QLatin1Char('i')) + thumbs + QStringLiteral("…");
        const double width = measureText(wanted, font).width + 0.25;
        EXPECT_EQ(truncateEllipsis(text, width, font), wanted) << letters << " letters";
        expectLongestWholePrefix(text, truncateEllipsis(text, width - 0.5, font), width - 0.5, font);
    }
}

}
