#include "island/CompactArt.h"

#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "island/CompactReadings.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using Kind = RecordingSurface::Kind;

// Readings the test chooses.
class FixedSources final : public CompactSources {
public:
    SystemFigures stats;
    std::optional<CompactWeather> reading;
    SystemFigures systemStats() override { return stats; }
    std::optional<CompactWeather> weather() override { return reading; }
};

const RectF readout { 100, 10, 60, 30 };
const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0));

std::vector<RecordingSurface::Call> drawn(CompactStyle style, CompactVariant variant, const RectF& rect, double alpha,
    CompactSources& sources, const std::optional<BatteryStatus>& battery = std::nullopt, CompactMotion motion = {})
{
    RecordingSurface surface;
    CompactArt::draw(surface, style, variant, rect, noon, battery, alpha, motion, sources);
    return surface.drawings();
}

// The angle of a path point around a centre, in degrees, 0 at the top and growing clockwise.
double clockAngle(PointF centre, QPointF p)
{
    double a = std::atan2(p.x() - centre.x, p.y() - centre.y) * 180 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
}

class CompactArtTest : public ::testing::Test {
protected:
    FixedSources sources;
    RecordingSurface surface;
    CompactArt::Geometry g { surface, readout, 1 };
};

TEST_F(CompactArtTest, NothingAtAlphaPointZeroTwoOrTwelvePointsWide)
{
    EXPECT_TRUE(drawn(CompactStyle::weekday, CompactVariant::standard, readout, 0.02, sources).empty());
    EXPECT_FALSE(drawn(CompactStyle::weekday, CompactVariant::standard, readout, 0.03, sources).empty());
    EXPECT_TRUE(drawn(CompactStyle::weekday, CompactVariant::standard, { 0, 0, 12, 30 }, 1, sources).empty());
    EXPECT_FALSE(drawn(CompactStyle::weekday, CompactVariant::standard, { 0, 0, 13, 30 }, 1, sources).empty());
    EXPECT_TRUE(drawn(CompactStyle::weekday, CompactVariant::standard, readout, std::nan(""), sources).empty());
}

TEST_F(CompactArtTest, AnUnofferedVariantDrawsTheStandardOne)
{
    BatteryStatus battery { 0.5, false };
    auto standard = drawn(CompactStyle::charge, CompactVariant::standard, readout, 1, sources, battery);
    auto ring = drawn(CompactStyle::charge, CompactVariant::ring, readout, 1, sources, battery);
    ASSERT_FALSE(standard.empty());
    ASSERT_EQ(ring.size(), standard.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i].kind, standard[i].kind);
        EXPECT_EQ(ring[i].bounds, standard[i].bounds);
    }
}

TEST_F(CompactArtTest, RingDotFullCircleAndTrackOnly)
{
    const PointF c = readout.center();
    const double r = 0.34 * 30;
    g.ring(0.0, CompactArt::green(), QStringLiteral("0%"), std::nullopt, std::nullopt, false);
    auto strokes = surface.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 2u) << "the track and a dot";
    const QPainterPath& dot = strokes[1].path;
    EXPECT_NEAR(clockAngle(c, dot.pointAtPercent(0)), 0, 0.01);
    EXPECT_NEAR(clockAngle(c, dot.pointAtPercent(1)), 0.36, 0.01);
    EXPECT_EQ(strokes[1].cap, LineCap::round);
    EXPECT_EQ(strokes[1].lineWidth, std::max(0.09 * 30, 2.0));

    surface.clear();
    g.ring(1.5, CompactArt::green(), QString(), std::nullopt, std::nullopt, false);
    strokes = surface.callsOf(Kind::stroke);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_NEAR(strokes[1].bounds.width, 2 * r, 0.05) << "the whole circle";
    EXPECT_NEAR(clockAngle(c, strokes[1].path.pointAtPercent(0.25)), 90, 0.5) << "clockwise: a quarter in, at three";

    surface.clear();
    g.ring(std::nullopt, CompactArt::green(), QStringLiteral("--"));
    EXPECT_EQ(surface.callsOf(Kind::stroke).size(), 1u);
    EXPECT_EQ(surface.callsOf(Kind::text).size(), 1u);
    EXPECT_NEAR(surface.callsOf(Kind::stroke)[0].color.alphaF(), 0.16, 0.01);
}

TEST_F(CompactArtTest, GradientPiecesBrightenAndLeaveGaps)
{
    EXPECT_EQ(CompactArt::pieceCount(CompactArt::sweep(20.0 / 360), true), 2);
    EXPECT_EQ(CompactArt::pieceCount(360, true), 45);
    EXPECT_EQ(CompactArt::pieceCount(360, false), 1);

    g.arcPieces(1, 10, 2, CompactArt::blue(), true);
    auto pieces = surface.callsOf(Kind::stroke);
    ASSERT_EQ(pieces.size(), 45u);
    const PointF c = readout.center();
    EXPECT_NEAR(clockAngle(c, pieces[0].path.pointAtPercent(0)), 0, 0.01);
    EXPECT_NEAR(clockAngle(c, pieces[1].path.pointAtPercent(0)), 8.6, 0.05);
    EXPECT_NEAR(clockAngle(c, pieces[1].path.pointAtPercent(1)), 16, 0.05);
    EXPECT_EQ(pieces[0].cap, LineCap::round);
    EXPECT_EQ(pieces[1].cap, LineCap::butt);
    EXPECT_EQ(pieces[44].cap, LineCap::round);
    EXPECT_NEAR(pieces[0].color.alphaF(), 0.55 / 45 + 0.45, 0.01);
    EXPECT_NEAR(pieces[44].color.alphaF(), 1, 0.01);
}

TEST_F(CompactArtTest, SegmentsRoundHalfAwayFromZero)
{
    EXPECT_EQ(CompactArt::litSegments(0.56), 4);
    EXPECT_EQ(CompactArt::litSegments(0.57), 5);
    EXPECT_EQ(CompactArt::litSegments(0.5625), 5);
    EXPECT_EQ(CompactArt::litSegments(std::nullopt), 0);
    g.segments(QStringLiteral("57%"), 0.57, CompactArt::red());
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        QColor expected = i < 5 ? CompactArt::red() : QColor(255, 255, 255);
        EXPECT_EQ(fills[i].color.rgb(), expected.rgb());
        EXPECT_NEAR(fills[i].color.alphaF(), i < 5 ? 1 : 0.8, 0.01);
        EXPECT_NEAR(fills[i].bounds.x, readout.midX() - 23 + 6 * i, 1e-9);
    }
}

TEST_F(CompactArtTest, BatteryLevelAndChargingColour)
{
    // Inset: the body (0.82 × 30 by 0.42 × 30) less 1.6 on every side.
    g.batteryGlyph(0.01, false);
    auto fills = surface.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u) << "terminal and level";
    const double insetHeight = 0.42 * 30 - 3.2;
    EXPECT_NEAR(fills[1].bounds.width, insetHeight, 1e-6);
    EXPECT_EQ(fills[1].color.rgb(), CompactArt::red().rgb());

    for (double level : { 0.05, 0.3, 0.9 }) {
        surface.clear();
        g.batteryGlyph(level, true);
        EXPECT_EQ(surface.callsOf(Kind::fill)[1].color.rgb(), CompactArt::green().rgb()) << level;
        EXPECT_EQ(surface.callsOf(Kind::image).size(), 1u) << "the bolt";
    }
    surface.clear();
    g.batteryGlyph(std::nullopt, false);
    EXPECT_EQ(surface.callsOf(Kind::fill).size(), 1u) << "no level without a reading";
}

TEST_F(CompactArtTest, DialHandsPointClockwiseFromTwelve)
{
    testsupport::ViewImage view(60, 60);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, 60);
        CompactArt::Geometry dial { surface, { 0, 0, 60, 60 }, 1 };
        dial.dial(QDateTime(QDate(2026, 3, 14), QTime(3, 0)));
    }
    // m = 38, R = 14.06: the hour hand reaches 7 to the right, the minute hand 11 up.
    EXPECT_GT(view.at(35, 30).alpha(), 100) << "hour hand to the right";
    EXPECT_LT(view.at(25, 30).alpha(), 20) << "nothing to the left";
    EXPECT_GT(view.at(30, 38).alpha(), 100) << "minute hand up";
    EXPECT_LT(view.at(30, 22).alpha(), 20) << "nothing below";
}

TEST_F(CompactArtTest, TallRectanglesDrawLikeThirtyEightPointOnes)
{
    sources.stats.cpu = 0.7;
    for (CompactStyle style : { CompactStyle::cpu, CompactStyle::battery, CompactStyle::time, CompactStyle::weekday }) {
        SCOPED_TRACE(CompactStyles::rawValue(style).toStdString());
        auto tall = drawn(style, CompactVariant::standard, { 100, 0, 60, 60 }, 1, sources, BatteryStatus { 0.5 });
        auto capped = drawn(style, CompactVariant::standard, { 100, 11, 60, 38 }, 1, sources, BatteryStatus { 0.5 });
        ASSERT_EQ(tall.size(), capped.size());
        for (size_t i = 0; i < tall.size(); ++i) {
            EXPECT_EQ(tall[i].path, capped[i].path);
            EXPECT_EQ(tall[i].bounds, capped[i].bounds);
            EXPECT_EQ(tall[i].text, capped[i].text);
            EXPECT_EQ(tall[i].font, capped[i].font);
        }
    }
}

TEST_F(CompactArtTest, LongTextsShrinkToSixPointsAndNoFurther)
{
    CompactArt::Geometry narrow { surface, { 0, 0, 30, 30 }, 1 };
    narrow.parts({ { QStringLiteral("a rather long reading indeed"), CompactArt::white() } }, 0.4);
    EXPECT_EQ(surface.callsOf(Kind::text)[0].font.pointSizeF(), 6);
    surface.clear();
    CompactArt::Geometry wide { surface, { 0, 0, 200, 30 }, 1 };
    wide.parts({ { QStringLiteral("12"), CompactArt::white() } }, 0.4);
    EXPECT_EQ(surface.callsOf(Kind::text)[0].font.pointSizeF(), 12);
    surface.clear();
    // Just too wide: shrunk in proportion, to the room less 10.
    CompactArt::Geometry fitted { surface, { 0, 0, 60, 30 }, 1 };
    fitted.parts({ { QStringLiteral("88888888"), CompactArt::white() } }, 0.4);
    QFont font = surface.callsOf(Kind::text)[0].font;
    EXPECT_LT(font.pointSizeF(), 12);
    EXPECT_LE(std::ceil(measureText(QStringLiteral("88888888"), font).width), 51);
}

TEST_F(CompactArtTest, DigitsShareOneAdvance)
{
    QFont font = systemFont(12, FontWeight::bold);
    EXPECT_EQ(measureText(QStringLiteral("1"), font).width, measureText(QStringLiteral("8"), font).width);
}

TEST_F(CompactArtTest, TheWeatherSymbolSlidesWhileItsTextStays)
{
    sources.reading = CompactWeather { .fetchedAt = noon, .temperature = 21 };
    auto still = drawn(CompactStyle::temperature, CompactVariant::standard, readout, 1, sources, {}, { 0, 1 });
    auto moved = drawn(CompactStyle::temperature, CompactVariant::standard, readout, 1, sources, {}, { 5, 0.5 });
    auto find = [](const std::vector<RecordingSurface::Call>& calls, Kind kind) {
        for (const auto& c : calls)
            if (c.kind == kind)
                return c;
        return RecordingSurface::Call { Kind::save };
    };
    ASSERT_EQ(find(still, Kind::image).kind, Kind::image);
    EXPECT_NEAR(find(moved, Kind::image).bounds.x - find(still, Kind::image).bounds.x, 5, 1e-9);
    EXPECT_NEAR(find(moved, Kind::image).opacity, 0.5, 1e-9);
    EXPECT_EQ(find(moved, Kind::text).bounds, find(still, Kind::text).bounds);
    EXPECT_EQ(find(moved, Kind::text).color.alphaF(), 1);
}

TEST_F(CompactArtTest, AbsentDataDrawsDashesOrTheEmptyGlyph)
{
    auto texts = [&](CompactStyle style, CompactVariant variant) {
        QStringList out;
        for (const auto& c : drawn(style, variant, readout, 1, sources))
            if (c.kind == Kind::text)
                out << c.text;
        return out;
    };
    EXPECT_EQ(texts(CompactStyle::battery, CompactVariant::text), QStringList { QStringLiteral("--") });
    EXPECT_EQ(texts(CompactStyle::battery, CompactVariant::standard), QStringList());
    EXPECT_EQ(texts(CompactStyle::network, CompactVariant::standard),
        (QStringList { QStringLiteral("▲ --/s"), QStringLiteral("▼ --/s") }));
    sources.stats.cpu = std::nan("");
    EXPECT_EQ(drawn(CompactStyle::cpuMemory, CompactVariant::standard, readout, 1, sources).size(), 2u)
        << "tracks only: a fraction that is not a number counts as absent";
}

TEST_F(CompactArtTest, AnUnknownSymbolDrawsNothingBesideItsText)
{
    g.symbolAndText(QStringLiteral("no.such.symbol"), QStringLiteral("21°"), CompactArt::cyan(), {});
    EXPECT_TRUE(surface.callsOf(Kind::image).empty());
    ASSERT_EQ(surface.callsOf(Kind::text).size(), 1u);
    EXPECT_EQ(surface.callsOf(Kind::text)[0].text, QStringLiteral("21°"));
}

TEST(CompactArtTexts, LunarPartsPercentAndSpeed)
{
    auto lunar = CompactArt::lunarParts(QStringLiteral("正月初五"));
    ASSERT_EQ(lunar.size(), 2u);
    EXPECT_EQ(lunar[0].first, QStringLiteral("正月"));
    EXPECT_EQ(lunar[1].first, QStringLiteral("初五"));
    EXPECT_EQ(lunar[1].second, CompactArt::red());
    EXPECT_EQ(CompactArt::lunarParts(QStringLiteral("腊月")).size(), 1u);
    EXPECT_EQ(CompactArt::lunarParts(QStringLiteral("初五")).size(), 1u);

    EXPECT_EQ(CompactArt::percent(0.125), QStringLiteral("13%"));
    EXPECT_EQ(CompactArt::percent(0.005), QStringLiteral("1%"));
    EXPECT_EQ(CompactArt::percent(std::nullopt), QStringLiteral("--"));

    EXPECT_EQ(CompactArt::speed(999), QStringLiteral("999B"));
    EXPECT_EQ(CompactArt::speed(1000), QStringLiteral("1.0K"));
    EXPECT_EQ(CompactArt::speed(150 * 1024), QStringLiteral("150K"));
    EXPECT_EQ(CompactArt::speed(1000 * 1024.0), QStringLiteral("1.0M"));
    EXPECT_EQ(CompactArt::speed(std::nullopt), QStringLiteral("--"));
}

TEST(CompactArtColours, SchemesByFraction)
{
    EXPECT_EQ(CompactArt::loadColor(0.59), CompactArt::green());
    EXPECT_EQ(CompactArt::loadColor(0.6), CompactArt::yellow());
    EXPECT_EQ(CompactArt::loadColor(0.85), CompactArt::red());
    EXPECT_EQ(CompactArt::loadColor(std::nullopt), CompactArt::white());
    EXPECT_EQ(CompactArt::chargeColor(0.41), CompactArt::green());
    EXPECT_EQ(CompactArt::chargeColor(0.4), CompactArt::yellow());
    EXPECT_EQ(CompactArt::chargeColor(0.15), CompactArt::red());
    EXPECT_EQ(CompactArt::chargeColor(std::nullopt), CompactArt::white());
}

} // namespace
