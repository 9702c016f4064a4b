#include "foundation/Palette.h"

#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "platform/QPainterSurface.h"
#include "support/ViewImage.h"

#include <QFontInfo>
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
};

void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaletteFonts : public ::testing::TestWithParam<FontCase> { };

TEST_P(PaletteFonts, SizeAndWeight)
{
    const FontCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.font().pointSizeF(), c.size);
    EXPECT_EQ(c.font().weight(), qtWeight(c.weight));
    EXPECT_EQ(c.font().families().value(0), "Noto Sans");
}

INSTANTIATE_TEST_SUITE_P(Fonts, PaletteFonts,
    ::testing::Values(FontCase { "caption", DS::caption, 11, FontWeight::semibold },
        FontCase { "micro", DS::micro, 10, FontWeight::medium }, FontCase { "body", DS::body, 12, FontWeight::regular },
        FontCase { "bodyStrong", DS::bodyStrong, 12, FontWeight::semibold },
        FontCase { "title", DS::title, 14, FontWeight::semibold },
        FontCase { "gridValue", GridCard::valueFont, 26, FontWeight::regular }),
    [](const auto& info) { return std::string(info.param.name); });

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
