/*
 * Checks the chart's arithmetic without a widget: slot sums, bar rectangles, label places, hover
 * and slot keys. Each test builds a small series, lays it out in one fixed plot rectangle and
 * compares the results with figures that can be worked out by hand. The cases lean on the edges:
 * no slots, a top of zero, sums beyond 64 bits, bars outside the series and positions that are not
 * numbers.
 */
#include "settings/TokenChartModel.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Hourly slots in UTC, where no clock change can disturb the steps. A count of 0 gives a series
// without slots.
TokenSeries slotSeries(int count)
{
    TokenSeries series;
    QDateTime start(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i)
        series.starts.push_back(start.addSecs(3600 * i));
    return series;
}

// The slot is stored unchecked, which lets a test place bars at -1 or past the end. Start and
// provider keep their defaults.
void addBar(TokenSeries& series, int slot, const std::string& model, std::int64_t tokens)
{
    TokenBar bar;
    bar.index = slot;
    bar.model = model;
    bar.tokens = tokens;
    bar.id = QString::number(slot) + QStringLiteral("|") + QString::fromStdString(model);
    series.bars.push_back(bar);
}

// 240 points over 24 slots make each slot 10 wide. The plot runs from y 20 at the top to 120 at
// the bottom, so a bar's height in points is its percentage of the top.
const QRectF plot(0, 20, 240, 100);

// Labels start at slot 2 and come every 4 slots for 24 and 28, every 5 for 30. Five slots are few
// enough to label each one, and none gives an empty list.
TEST(TokenChartModel, LabelSlotsByCount)
{
    struct Case {
        int count;
        std::vector<int> labels;
    };
    const std::vector<Case> cases = {
        { 24, { 2, 6, 10, 14, 18, 22 } },
        { 28, { 2, 6, 10, 14, 18, 22, 26 } },
        { 30, { 2, 7, 12, 17, 22, 27 } },
        { 5, { 0, 1, 2, 3, 4 } },
        { 0, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenChartModel::labelSlots(c.count), c.labels) << c.count;
}

// A bar of 0 tokens leaves the top at 0, and a height computed as tokens / top would be 0 / 0. No
// bars come out, and so the slot gets no rule either.
TEST(TokenChartModel, TopOfZeroDrawsNothingAndDividesByNothing)
{
    TokenSeries series = slotSeries(24);
    addBar(series, 3, "gpt-5", 0);
    TokenChartModel chart(series, {}, plot);
    EXPECT_EQ(chart.top(), 0);
    EXPECT_TRUE(chart.bars().empty());
    EXPECT_EQ(chart.ruleSlot(3), std::nullopt);

    TokenChartModel none(slotSeries(24), {}, plot);
    EXPECT_EQ(none.top(), 0);
    // The sums have one entry per slot even when the series has no bars.
    EXPECT_EQ(none.sums(), std::vector<std::int64_t>(24, 0));
}

// Slot 3 sums to 400 and sets the top. Its big bar takes 300 / 400 of 100 points, from y 120 up to
// 45, and the small one the 25 points from there to 20.
TEST(TokenChartModel, StackedModelsSumPerSlotLargestAtTheBottom)
{
    TokenSeries series = slotSeries(24);
    addBar(series, 3, "big", 300);
    addBar(series, 3, "small", 100);
    addBar(series, 5, "big", 200);
    const std::map<std::string, QColor> colors = { { "big", QColor(52, 199, 89) }, { "small", QColor(43, 181, 160) } };
    TokenChartModel chart(series, colors, plot);
    EXPECT_EQ(chart.sums()[3], 400);
    EXPECT_EQ(chart.sums()[5], 200);
    EXPECT_EQ(chart.top(), 400);
    ASSERT_EQ(chart.bars().size(), 3u);

    const auto& big = chart.bars()[0];
    const auto& small = chart.bars()[1];
    EXPECT_EQ(big.model, "big");
    EXPECT_DOUBLE_EQ(big.rect.bottom(), plot.bottom());
    EXPECT_DOUBLE_EQ(big.rect.height(), 75);
    EXPECT_DOUBLE_EQ(small.rect.bottom(), big.rect.top());
    EXPECT_DOUBLE_EQ(small.rect.top(), plot.top());
    EXPECT_EQ(small.color, QColor(43, 181, 160));
    // 0.72 of the 10-point slot, centred in it.
    EXPECT_DOUBLE_EQ(big.rect.width(), 7.2);
    // Slot 3 spans x from 30 to 40.
    EXPECT_DOUBLE_EQ(big.rect.center().x(), 35);
    // Slot 5 is measured against the chart's top and not its own sum: 200 / 400 gives half the
    // plot.
    EXPECT_DOUBLE_EQ(chart.bars()[2].rect.height(), 50);
}

// Slot 0 goes past 32 bits. Slot 1 would go past 64, and its sum stops at the largest value, since
// signed overflow is undefined and could turn the top negative.
TEST(TokenChartModel, HugeCountsSumIn64Bits)
{
    TokenSeries series = slotSeries(24);
    addBar(series, 0, "a", 3'000'000'000);
    addBar(series, 0, "b", 3'000'000'000);
    addBar(series, 1, "a", std::numeric_limits<std::int64_t>::max());
    addBar(series, 1, "b", 5);
    TokenChartModel chart(series, {}, plot);
    EXPECT_EQ(chart.sums()[0], 6'000'000'000);
    EXPECT_EQ(chart.sums()[1], std::numeric_limits<std::int64_t>::max());
    for (const auto& bar : chart.bars()) {
        EXPECT_TRUE(std::isfinite(bar.rect.height()));
        // The small margin allows for rounding when a stack fills the plot's full height.
        EXPECT_GE(bar.rect.top(), plot.top() - 1e-6);
    }
}

// Slots run from 0 to 23, so -1 and 24 are the nearest misses on either side. Their 500 tokens
// must not raise the top either, or the remaining bar would be drawn at a fiftieth of its height.
TEST(TokenChartModel, BarsOutsideTheSeriesAreIgnored)
{
    TokenSeries series = slotSeries(24);
    addBar(series, -1, "a", 500);
    addBar(series, 24, "a", 500);
    addBar(series, 2, "a", 10);
    TokenChartModel chart(series, {}, plot);
    EXPECT_EQ(chart.top(), 10);
    ASSERT_EQ(chart.bars().size(), 1u);
    EXPECT_EQ(chart.bars()[0].slot, 2);
}

// A slot owns its left edge but not its right: 9.999 is in slot 0 and 10 in slot 1, so 240, the
// plot's right edge, belongs to none. NaN has to be refused before any conversion to int, which
// would be undefined.
TEST(TokenChartModel, SlotAtEdgesAndOutside)
{
    TokenChartModel chart(slotSeries(24), {}, plot);
    struct Case {
        double x;
        std::optional<int> slot;
    };
    const std::vector<Case> cases = {
        { 0, 0 },
        { 9.999, 0 },
        { 10, 1 },
        { 235, 23 },
        { 239.999, 23 },
        { 240, std::nullopt },
        { -0.001, std::nullopt },
        { std::nan(""), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart.slotAt(c.x), c.slot) << c.x;
    // Without slots there is no slot width to divide by, so a position inside the plot finds
    // nothing.
    EXPECT_EQ(TokenChartModel(TokenSeries {}, {}, plot).slotAt(5), std::nullopt);
}

// The hovered slot may outlive the series it was picked in, so the model must accept an index past
// its last slot.
TEST(TokenChartModel, HoverKeptAcrossARangeChange)
{
    // Slot 26 hovered in the week's 28 slots, then the day's 24: no rule, every bar dimmed.
    TokenSeries week = slotSeries(28);
    addBar(week, 26, "a", 10);
    EXPECT_EQ(TokenChartModel(week, {}, plot).ruleSlot(26), 26);
    TokenSeries day = slotSeries(24);
    addBar(day, 3, "a", 10);
    TokenChartModel chart(day, {}, plot);
    EXPECT_EQ(chart.ruleSlot(26), std::nullopt);
    // Slot 3 is dimmed because some other slot is hovered; it doesn't matter that slot 26 no
    // longer exists.
    EXPECT_DOUBLE_EQ(TokenChartModel::opacity(3, 26), 0.45);
    EXPECT_DOUBLE_EQ(TokenChartModel::opacity(3, std::nullopt), 1);
    EXPECT_DOUBLE_EQ(TokenChartModel::opacity(3, 3), 1);
}

// Keys are padded to three digits, so they sort as text in slot order: "005" comes before "029".
TEST(TokenChartModel, SlotKeysReadBack)
{
    EXPECT_EQ(TokenChartModel::slotKey(5), QStringLiteral("005"));
    EXPECT_EQ(TokenChartModel::slotKey(29), QStringLiteral("029"));
    EXPECT_EQ(TokenChartModel::slotIndex(QStringLiteral("005")), 5);
    EXPECT_EQ(TokenChartModel::slotIndex(QStringLiteral("+7")), 7);
    // Reading back only parses the number and doesn't check its range, so a caller can get a
    // negative slot. Empty text and text that is no number give nothing.
    EXPECT_EQ(TokenChartModel::slotIndex(QStringLiteral("-1")), -1);
    EXPECT_EQ(TokenChartModel::slotIndex(QString()), std::nullopt);
    EXPECT_EQ(TokenChartModel::slotIndex(QStringLiteral("abc")), std::nullopt);
}

}
