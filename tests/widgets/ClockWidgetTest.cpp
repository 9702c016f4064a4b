#include "widgets/clock/ClockWidget.h"

#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using Kind = RecordingSurface::Kind;
using Item = ClockWidget::EarItem;

ClockWidget& widget()
{
    static ClockWidget w(WidgetRegistry::fields(WidgetKind::clock));
    return w;
}

QDateTime berlin(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Berlin"));
}

std::vector<QString> texts(const RecordingSurface& s)
{
    std::vector<QString> out;
    for (const auto& c : s.callsOf(Kind::text))
        out.push_back(c.text);
    return out;
}

TEST(ClockWidget, Fields)
{
    EXPECT_EQ(widget().symbol(), QStringLiteral("clock"));
    EXPECT_EQ(widget().defaultSize(), WidgetSize::small);
    EXPECT_EQ(widget().title(), L(QStringLiteral("时间")));
    WidgetContext ctx;
    EXPECT_EQ(widget().bodyHeight(10, 10, ctx), 52);
}

TEST(ClockWidget, LunarOrMonth)
{
    {
        L10nScope scope(AppLanguage::zhHans, QStringLiteral("CN"), "Asia/Shanghai");
        QDateTime leap(QDate(2025, 7, 25), QTime(12, 0), QTimeZone("Asia/Shanghai"));
        EXPECT_EQ(ClockWidget::lunarOrMonth(leap), QStringLiteral("闰六月初一"));
        QDateTime twelfth(QDate(2024, 2, 2), QTime(12, 0), QTimeZone("Asia/Shanghai"));
        EXPECT_EQ(ClockWidget::lunarOrMonth(twelfth), QStringLiteral("腊月廿三"));
    }
    {
        // The Traditional interface keeps 闰 and 腊 here.
        L10nScope scope(AppLanguage::zhHant, QStringLiteral("TW"), "Asia/Taipei");
        QDateTime leap(QDate(2025, 7, 25), QTime(12, 0), QTimeZone("Asia/Taipei"));
        EXPECT_EQ(ClockWidget::lunarOrMonth(leap), QStringLiteral("闰六月初一"));
        QDateTime twelfth(QDate(2024, 2, 9), QTime(12, 0), QTimeZone("Asia/Taipei"));
        EXPECT_EQ(ClockWidget::lunarOrMonth(twelfth), QStringLiteral("腊月三十"));
    }
    {
        L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
        EXPECT_EQ(ClockWidget::lunarOrMonth(berlin(2025, 3, 10, 12, 0)), QStringLiteral("March"));
    }
    {
        L10nScope scope(AppLanguage::de, QStringLiteral("DE"), "Europe/Berlin");
        EXPECT_EQ(ClockWidget::lunarOrMonth(berlin(2025, 3, 10, 12, 0)), QStringLiteral("März"));
    }
}

TEST(ClockWidget, EarKeepsTheTimeAtTheNotch)
{
    // Time 40, date 30, weekday 20 wide.
    auto three = ClockWidget::earLayout(16 + 90 + 32, Placement::rightEar, 40, 30, 20);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].kind, Item::time);
    EXPECT_EQ(three[0].x, 8);
    EXPECT_EQ(three[1].x, 8 + 40 + 16);
    EXPECT_EQ(three[2].kind, Item::weekday);
    auto left = ClockWidget::earLayout(16 + 90 + 32, Placement::leftEar, 40, 30, 20);
    EXPECT_EQ(left[0].kind, Item::weekday);
    EXPECT_EQ(left[2].kind, Item::time);

    auto two = ClockWidget::earLayout(16 + 90 + 31, Placement::rightEar, 40, 30, 20);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].kind, Item::time);
    EXPECT_EQ(two[0].x, 8);
    EXPECT_EQ(two[1].kind, Item::date);
    EXPECT_EQ(two[1].x, 137 - 8 - 30);
    auto twoLeft = ClockWidget::earLayout(102, Placement::leftEar, 40, 30, 20);
    ASSERT_EQ(twoLeft.size(), 2u);
    EXPECT_EQ(twoLeft[1].kind, Item::time);
    EXPECT_EQ(twoLeft[1].x, 102 - 8 - 40);

    auto one = ClockWidget::earLayout(101, Placement::rightEar, 40, 30, 20);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].kind, Item::time);
    EXPECT_EQ(one[0].x, (101 - 40) / 2.0);
    EXPECT_EQ(one[0].maxWidth, 97);
}

TEST(ClockWidget, EarTimeHasNoDayPeriod)
{
    WidgetContext ctx;
    ctx.menuBar = 38;
    ctx.now = berlin(2025, 3, 10, 21, 5);
    {
        L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
        RecordingSurface s;
        widget().draw(s, WidgetCanvas { 0, 38, 1, 1, 1, 1, std::nullopt, 0 }, Placement::rightEar, { 400, 38 }, ctx);
        ASSERT_FALSE(texts(s).empty());
        EXPECT_EQ(texts(s)[0], QStringLiteral("9:05"));
    }
    {
        L10nScope scope(AppLanguage::de, QStringLiteral("DE"), "Europe/Berlin");
        RecordingSurface s;
        widget().draw(s, WidgetCanvas { 0, 38, 1, 1, 1, 1, std::nullopt, 0 }, Placement::leftEar, { 400, 38 }, ctx);
        ASSERT_EQ(texts(s).size(), 3u);
        EXPECT_EQ(texts(s)[2], QStringLiteral("21:05"));
    }
}

// The header reads the time as the band and the clock's other readouts do: "3:05" with "3:05 PM" in the
// band beside it read as two clocks.
TEST(ClockWidget, LayoutsAndTheMonthHeaderReadsTheClockTime)
{
    using L = ClockWidget::Layout;
    EXPECT_EQ(ClockWidget::layout({ 300, 136 }), L::medium);
    EXPECT_EQ(ClockWidget::layout({ 136, 136 }), L::small);
    EXPECT_EQ(ClockWidget::layout({ 136, 137 }), L::month);

    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    WidgetContext ctx;
    ctx.now = berlin(2025, 3, 10, 15, 5);
    RecordingSurface s;
    widget().draw(s, WidgetCanvas { 0, 300, 1, 1, 1, 1, std::nullopt, 0 }, Placement::body, { 300, 300 }, ctx);
    auto t = texts(s);
    EXPECT_NE(std::find(t.begin(), t.end(), QStringLiteral("3:05")), t.end());
    EXPECT_EQ(std::find_if(t.begin(), t.end(), [](const QString& x) { return x.contains(QStringLiteral("PM")); }),
        t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), QStringLiteral("March 2025")), t.end());
}

struct GridCase {
    const char* name;
    QDate today;
    int firstWeekday;
    int offset;
    int rows;
};

void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonthGrid : public testing::TestWithParam<GridCase> { };

TEST_P(MonthGrid, OffsetAndRows)
{
    const GridCase& c = GetParam();
    auto g = ClockWidget::monthGrid(c.today, c.firstWeekday, { 300, 300 });
    ASSERT_TRUE(g);
    EXPECT_EQ(g->offset, c.offset);
    EXPECT_EQ(g->rows, c.rows);
    EXPECT_EQ(g->cellHeight, 22);
    EXPECT_NEAR(g->cellWidth, 276.0 / 7, 1e-12);
}

// February 2026 starts on a Sunday, February 2015 too; March 2025 on a Saturday; August 2025 on a Friday;
// June 2025 on a Sunday.
INSTANTIATE_TEST_SUITE_P(Table, MonthGrid,
    testing::Values(GridCase { "FebruaryFromTheFirstWeekdayHasFiveRows", QDate(2015, 2, 10), 1, 0, 5 },
        GridCase { "ThirtyOneDaysFromTheLastColumn", QDate(2025, 3, 1), 1, 6, 6 },
        GridCase { "ThirtyOneDaysFromTheSixthColumn", QDate(2025, 8, 1), 1, 5, 6 },
        GridCase { "MondayFirstSundayStart", QDate(2025, 6, 1), 2, 6, 6 },
        GridCase { "MondayFirstFebruary2026", QDate(2026, 2, 1), 2, 6, 5 }),
    [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

TEST(ClockWidget, GridCentresAndTheFirstWeekdayOfTheRegion)
{
    auto g = ClockWidget::monthGrid(QDate(2025, 3, 31), 1, { 300, 180 });
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->cellHeight, (180 - 64) / 6.0, 1e-12);
    // Day 1 sits in the last column of the first row, day 31 in the second column of the sixth.
    EXPECT_NEAR(g->center(1).x, 6.5 * g->cellWidth + 12, 1e-9);
    EXPECT_NEAR(g->center(1).y, 0.5 * g->cellHeight + 52, 1e-9);
    EXPECT_NEAR(g->center(31).x, 1.5 * g->cellWidth + 12, 1e-9);
    EXPECT_NEAR(g->center(31).y, 5.5 * g->cellHeight + 52, 1e-9);
    {
        L10nScope scope(AppLanguage::de, QStringLiteral("DE"), "Europe/Berlin");
        EXPECT_EQ(ClockWidget::firstWeekday(), 2);
    }
    {
        L10nScope scope(AppLanguage::en, QStringLiteral("US"), "America/New_York");
        EXPECT_EQ(ClockWidget::firstWeekday(), 1);
    }
}

// ---- pixels at scale 2

void drawFace(testsupport::ViewImage& view, const RectF& rect, const QDateTime& now, double alpha)
{
    QPainter painter(&view.image());
    QPainterSurface surface(painter, view.height());
    drawClockFace(surface, rect, now, alpha);
}

bool bright(const QColor& c)
{
    return c.alpha() > 150 && c.red() > 150;
}

TEST(ClockFace, HandsAtThreeAndHalfPastNine)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    const RectF rect { 0, 0, 100, 100 }; // centre (50, 50), r 50: hour hand 22.5, minute hand 34
    {
        testsupport::ViewImage view(100, 100);
        drawFace(view, rect, berlin(2025, 3, 10, 15, 0), 1);
        EXPECT_TRUE(bright(view.at(68, 50))) << "hour hand to the right";
        EXPECT_TRUE(bright(view.at(50, 80))) << "minute hand up";
        EXPECT_FALSE(bright(view.at(50, 20))) << "nothing down";
        EXPECT_FALSE(bright(view.at(32, 50))) << "nothing left";
    }
    {
        testsupport::ViewImage view(100, 100);
        drawFace(view, rect, berlin(2025, 3, 10, 9, 30), 1);
        // Hour hand at 9.5 / 12 of a turn: 285° clockwise from twelve, a little above the left.
        const double theta = 9.5 / 12 * 2 * M_PI;
        EXPECT_TRUE(bright(view.at(50 + std::sin(theta) * 18, 50 + std::cos(theta) * 18)));
        EXPECT_TRUE(bright(view.at(50, 20))) << "minute hand down";
        EXPECT_FALSE(bright(view.at(32, 50 - 3))) << "not below nine";
    }
}

TEST(ClockFace, NothingWhenFadedOrTiny)
{
    RecordingSurface s;
    drawClockFace(s, { 0, 0, 100, 100 }, berlin(2025, 3, 10, 15, 0), 0.02);
    drawClockFace(s, { 0, 0, 8, 8 }, berlin(2025, 3, 10, 15, 0), 1);
    EXPECT_TRUE(s.drawings().empty());
}

// Today's disc: a red circle on the day, an ellipse when the canvas scales unevenly.
TEST(ClockMonth, TodaysDiscOnTheFirstAndLastDay)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    for (int day : { 1, 31 }) {
        WidgetContext ctx;
        ctx.now = berlin(2025, 3, day, 12, 0);
        RecordingSurface s;
        widget().draw(s, WidgetCanvas { 0, 300, 1, 1, 1, 1, std::nullopt, 0 }, Placement::body, { 300, 300 }, ctx);
        auto fills = s.callsOf(Kind::fill);
        ASSERT_EQ(fills.size(), 1u) << day;
        auto g = *ClockWidget::monthGrid(QDate(2025, 3, day), 1, { 300, 300 });
        PointF c = g.center(day);
        EXPECT_NEAR(fills[0].bounds.midX(), c.x, 1e-6);
        EXPECT_NEAR(fills[0].bounds.midY(), 300 - c.y, 1e-6);
        EXPECT_NEAR(fills[0].bounds.width, std::min(g.cellWidth, g.cellHeight) - 2, 1e-6);
    }
    WidgetContext ctx;
    ctx.now = berlin(2025, 3, 10, 12, 0);
    RecordingSurface s;
    widget().draw(s, WidgetCanvas { 0, 300, 1.5, 1, 1, 1, std::nullopt, 0 }, Placement::body, { 300, 300 }, ctx);
    auto fills = s.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0].bounds.width, 1.5 * fills[0].bounds.height, 1e-6);
}

}

namespace {

// Draws the card with a skin chosen for the length of the test.
class ClockSkin : public testing::Test {
protected:
    QString skin = QStringLiteral("classic");

    void SetUp() override
    {
        ClockWidget::skinSource = [this] { return skin; };
    }
    void TearDown() override { ClockWidget::skinSource = {}; }

    RecordingSurface drawn(SizeF size, const QDateTime& now, double scaleX = 1)
    {
        WidgetContext ctx;
        ctx.now = now;
        RecordingSurface s;
        widget().draw(s, WidgetCanvas { 0, size.height, scaleX, 1, 1, 1, std::nullopt, 0 }, Placement::body, size, ctx);
        return s;
    }
};

TEST_F(ClockSkin, ClassicAndUnknownDrawTheClassicLayouts)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    for (const char* id : { "classic", "glow", "" }) {
        skin = QString::fromUtf8(id);
        RecordingSurface s = drawn({ 300, 280 }, berlin(2025, 3, 10, 12, 0));
        auto t = texts(s);
        EXPECT_NE(std::find(t.begin(), t.end(), QStringLiteral("March 2025")), t.end()) << id;
    }
    skin = QStringLiteral("bigtime");
    auto t = texts(drawn({ 300, 280 }, berlin(2025, 3, 10, 12, 0)));
    EXPECT_EQ(std::find(t.begin(), t.end(), QStringLiteral("March 2025")), t.end()) << "the skin, not the month";
}

TEST_F(ClockSkin, FlipSplitsAtTheColon)
{
    skin = QStringLiteral("flip");
    {
        L10nScope scope(AppLanguage::de, QStringLiteral("DE"), "Europe/Berlin");
        auto t = texts(drawn({ 300, 130 }, berlin(2025, 3, 10, 9, 5)));
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], QStringLiteral("09"));
        EXPECT_EQ(t[1], QStringLiteral("05"));
    }
    {
        // Finnish writes hours and minutes with a dot: the whole time goes to the hour card, where
        // "9.05" at 0.62 of the card's height is wider than the card and is cut.
        L10nScope scope(AppLanguage::en, QStringLiteral("FI"), "Europe/Helsinki");
        auto t = texts(drawn({ 300, 130 }, berlin(2025, 3, 10, 8, 5)));
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], QStringLiteral("9…"));
        EXPECT_EQ(t[1], QStringLiteral("--"));
    }
}

TEST_F(ClockSkin, NeonRingsAndTheDateOnlyOnAWideCard)
{
    skin = QStringLiteral("neon");
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    RecordingSurface noon = drawn({ 300, 130 }, berlin(2025, 3, 10, 12, 0));
    EXPECT_EQ(noon.callsOf(Kind::stroke).size(), 2u) << "tracks only at 12:00";
    RecordingSurface late = drawn({ 300, 130 }, berlin(2025, 3, 10, 11, 59));
    EXPECT_EQ(late.callsOf(Kind::stroke).size(), 4u);
    auto wide = texts(late);
    EXPECT_NE(std::find(wide.begin(), wide.end(), QStringLiteral("Monday")), wide.end());
    // 1.4 × 130 = 182: not below 182 wide.
    auto narrow = texts(drawn({ 182, 130 }, berlin(2025, 3, 10, 11, 59)));
    EXPECT_EQ(std::find(narrow.begin(), narrow.end(), QStringLiteral("Monday")), narrow.end());
}

TEST_F(ClockSkin, PaperDayAndBigtimeDigitsAreLimited)
{
    L10nScope scope(AppLanguage::en, QStringLiteral("US"), "Europe/Berlin");
    skin = QStringLiteral("paper");
    for (double H : { 100.0, 300.0 }) {
        auto s = drawn({ 300, H }, berlin(2025, 3, 10, 12, 0));
        for (const auto& c : s.callsOf(Kind::text))
            if (c.text == QStringLiteral("10"))
                EXPECT_EQ(c.font.pointSizeF(), std::min(0.36 * H, 40.0)) << H;
    }
    skin = QStringLiteral("bigtime");
    auto size = [&](SizeF frame) {
        auto s = drawn(frame, berlin(2025, 3, 10, 12, 0));
        return s.callsOf(Kind::text).at(0).font.pointSizeF();
    };
    EXPECT_NEAR(size({ 120, 130 }), 0.3 * 120, 1e-9) << "narrow: the width";
    EXPECT_NEAR(size({ 300, 130 }), 0.46 * 130, 1e-9) << "wide: the height";
}

}

// Regression: "December 2026" ran into "11:57 AM" on the month card at its default size. In every language
// and month the header ends before the time; at the default size it is never cut.
TEST_F(ClockSkin, MonthHeaderKeepsClearOfTheTime)
{
    const AppLanguage languages[] = { AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja,
        AppLanguage::ko, AppLanguage::de };
    // The default four-row card and the smallest that still shows the month.
    const SizeF sizes[] = { { 184, 184 }, { 137, 137 } };
    for (AppLanguage language : languages) {
        L10nScope scope(language, QStringLiteral("US"), "Europe/Berlin");
        for (int month = 1; month <= 12; ++month) {
            for (SizeF size : sizes) {
                SCOPED_TRACE(AppLanguages::rawValue(language).toStdString() + " month " + std::to_string(month) + " "
                    + std::to_string(int(size.width)));
                RecordingSurface s = drawn(size, berlin(2026, month, 17, 11, 57));
                const auto calls = s.callsOf(Kind::text);
                ASSERT_GE(calls.size(), 2u);
                const auto& header = calls[0];
                const auto& time = calls[1];
                if (size.width > 180)
                    EXPECT_FALSE(header.text.endsWith(u'…')) << header.text.toStdString();
                EXPECT_LE(header.bounds.x + measureText(header.text, header.font).width, time.bounds.x - 6)
                    << header.text.toStdString() << " | " << time.text.toStdString();
            }
        }
    }
}
