#include "foundation/Palette.h"

#include "L10nScope.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"
#include "support/ViewImage.h"

#include <QFontInfo>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

TEST(Palette, SessionColoursAndBadgeReds)
{
    EXPECT_EQ(DS::done(), Card::calmGreen());
    EXPECT_NE(DS::error(), Card::badgeRed());
    EXPECT_EQ(DS::error(), QColor(255, 69, 58));
    EXPECT_EQ(Card::badgeRed(), QColor(255, 59, 48));
    EXPECT_EQ(DS::running(), QColor(77, 163, 255));
    EXPECT_EQ(DS::waiting(), QColor(255, 176, 32));
}

TEST(Palette, InksDifferOnlyInAlpha)
{
    for (const QColor* c : { &DS::ink1(), &DS::ink2(), &DS::ink3() }) {
        EXPECT_EQ(c->rgb(), QColor(Qt::white).rgb());
    }
    EXPECT_NEAR(DS::ink1().alphaF(), 0.95, 1e-4);
    EXPECT_NEAR(DS::ink2().alphaF(), 0.58, 1e-4);
    EXPECT_NEAR(DS::ink3().alphaF(), 0.34, 1e-4);
    EXPECT_NEAR(Card::tileFill().alphaF(), 0.075, 1e-4);
    EXPECT_NEAR(LightUI::accentSoft().alphaF(), 0.12, 1e-4);
    EXPECT_EQ(LightUI::accentSoft().rgb(), LightUI::accent().rgb());
    EXPECT_EQ(LightUI::card(), QColor(Qt::white));
    EXPECT_EQ(LightUI::stroke().rgb(), QColor(Qt::black).rgb());
}

struct FontCase {
    const char* name;
    const QFont& (*font)();
    double size;
    FontWeight weight;
    // The face the system really draws with, as QFontInfo reports it.
    const char* style;
    int shownWeight;
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaletteFonts : public ::testing::TestWithParam<FontCase> { };

// Regression: only the Regular and Bold faces were installed, so semibold drew Bold and medium drew
// Regular while the font still asked for the right weight.
TEST_P(PaletteFonts, SizeAndTheFaceReallyDrawn)
{
    const FontCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.font().pointSizeF(), c.size);
    EXPECT_EQ(c.font().weight(), qtWeight(c.weight));
    const QFontInfo shown(c.font());
    EXPECT_EQ(shown.family(), "Noto Sans");
    EXPECT_EQ(shown.styleName(), c.style);
    EXPECT_EQ(shown.weight(), c.shownWeight);
}

INSTANTIATE_TEST_SUITE_P(Fonts, PaletteFonts,
    ::testing::Values(FontCase { "caption", DS::caption, 11, FontWeight::semibold, "SemiBold", QFont::DemiBold },
        FontCase { "micro", DS::micro, 10, FontWeight::medium, "Medium", QFont::Medium },
        FontCase { "body", DS::body, 12, FontWeight::regular, "Regular", QFont::Normal },
        FontCase { "bodyStrong", DS::bodyStrong, 12, FontWeight::semibold, "SemiBold", QFont::DemiBold },
        FontCase { "title", DS::title, 14, FontWeight::semibold, "SemiBold", QFont::DemiBold },
        FontCase { "gridValue", GridCard::valueFont, 26, FontWeight::regular, "Regular", QFont::Normal }),
    [](const auto& info) { return std::string(info.param.name); });

// The face that draws the first glyph of the text in the font.
QRawFont drawingFace(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    return runs.isEmpty() ? QRawFont() : runs.first().rawFont();
}

struct CjkCase {
    const char* name;
    AppLanguage language;
    const char* family;
};

void PrintTo(const CjkCase& c, std::ostream* os)
{
    *os << c.name;
}

class CjkFaces : public ::testing::TestWithParam<CjkCase> { };

// Regression: the Simplified Chinese face drew every interface language, so Japanese and Traditional
// Chinese text showed Chinese glyph forms. The CJK collection has Regular and Bold only: semibold
// draws Bold, medium Regular.
TEST_P(CjkFaces, TheInterfaceLanguagesFaceAtTheWeightsItHas)
{
    L10nScope scope(GetParam().language, QStringLiteral("US"));
    const QString text = QStringLiteral("直角");
    struct Weighted {
        const QFont& font;
        const char* style;
    };
    for (const Weighted& w : { Weighted { DS::title(), "Bold" }, Weighted { DS::caption(), "Bold" },
             Weighted { DS::body(), "Regular" }, Weighted { DS::micro(), "Regular" } }) {
        const QRawFont face = drawingFace(text, w.font);
        ASSERT_TRUE(face.isValid());
        EXPECT_EQ(face.familyName(), GetParam().family);
        EXPECT_EQ(face.styleName(), w.style) << w.font.weight();
    }
    EXPECT_EQ(QFontInfo(systemFont(12, FontWeight::semibold)).styleName(), "SemiBold") << "Latin text keeps its face";
}

INSTANTIATE_TEST_SUITE_P(Languages, CjkFaces,
    ::testing::Values(CjkCase { "Japanese", AppLanguage::ja, "Noto Sans CJK JP" },
        CjkCase { "TraditionalChinese", AppLanguage::zhHant, "Noto Sans CJK TC" },
        CjkCase { "Korean", AppLanguage::ko, "Noto Sans CJK KR" },
        CjkCase { "SimplifiedChinese", AppLanguage::zhHans, "Noto Sans CJK SC" },
        CjkCase { "English", AppLanguage::en, "Noto Sans CJK SC" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CjkFaces, TextCachesKeepTheLanguagesApart)
{
    TextCaches::clear();
    const QString text = QStringLiteral("直角");
    {
        L10nScope scope(AppLanguage::ja, QStringLiteral("JP"));
        measureText(text, DS::title());
    }
    {
        L10nScope scope(AppLanguage::zhHant, QStringLiteral("TW"));
        measureText(text, DS::title());
    }
    EXPECT_EQ(TextCaches::measuredCount(), 2u);
}

// The band's times and focus minutes use the system font as the monospaced-digit face: at each size and
// weight they are drawn in, every digit must take one advance and the face must really be Noto Sans.
TEST(SystemFontFamilies, DigitsShareOneAdvanceAtTheBandSizes)
{
    struct Row {
        double size;
        FontWeight weight;
        const char* style;
    };
    for (const Row& row : { Row { 9, FontWeight::medium, "Medium" }, Row { 11.5, FontWeight::medium, "Medium" },
             Row { 11.5, FontWeight::semibold, "SemiBold" } }) {
        const QFont font = systemFont(row.size, row.weight);
        const QFontInfo shown(font);
        EXPECT_EQ(shown.family(), "Noto Sans") << row.size;
        EXPECT_EQ(shown.styleName(), row.style) << row.size;
        const double zero = measureText(QStringLiteral("0000"), font).width;
        EXPECT_GT(zero, 0);
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(measureText(QString(4, QLatin1Char(digit)), font).width, zero)
                << row.size << " " << row.style << " " << digit;
    }
}

TEST(SystemFontFamilies, PinnedFacesAreInstalled)
{
    EXPECT_EQ(QFontInfo(systemFont(12)).family(), "Noto Sans");
    // A Chinese label falls back to the CJK face and still draws.
    testsupport::ViewImage view(80, 30);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        surface.drawText(QStringLiteral("灵动岛"), DS::title(), Qt::white, { 4, 6 });
    }
    auto [low, high] = view.inkRows(0, 80);
    EXPECT_GT(high - low, 6) << "CJK glyphs were drawn";
    EXPECT_GT(measureText(QStringLiteral("灵动岛"), DS::title()).width, 3 * 12);
}

}
