#include "quota/TokenUseWidget.h"

#include "UsageFixture.h"
#include "foundation/Palette.h"
#include "platform/QPainterSurface.h"
#include "platform/UserDefaults.h"
#include "quota/QuotaLook.h"
#include "support/ImageDifference.h"
#include "support/TempDir.h"
#include "widgets/WidgetRegistry.h"

#include <QImage>
#include <QPainter>
#include <nlohmann/json.hpp>

using testsupport::largestDifference;

namespace {

class TokenUseWidgetTest : public QuotaWidgetFixture {
protected:
    TokenUseWidgetTest() { widget = make(); }

    std::unique_ptr<TokenUseWidget> make()
    {
        TokenUseWidget::Sources sources;
        sources.series = [this](TokenRange range, const QDateTime&) {
            asked.push_back(range);
            TokenSeries s;
            s.bars = bars;
            return s;
        };
        sources.scanned = [this] { return scanned; };
        sources.refresh = [this](std::function<void()> done) { refreshes.push_back(std::move(done)); };
        sources.providers = [this] { return providers; };
        sources.isOn = [this](AgentID agent) { return isOn(agent); };
        sources.defaults = [this]() -> UserDefaults& { return defaults; };
        sources.startTimer = [this](double seconds, std::function<void()> tick) -> std::shared_ptr<void> {
            interval = seconds;
            this->tick = std::move(tick);
            auto handle = std::make_shared<int>(0);
            timer = handle;
            return handle;
        };
        return std::make_unique<TokenUseWidget>(WidgetRegistry::fields(WidgetKind::tokenuse), sources);
    }

    static TokenBar bar(int index, ProviderID provider, const std::string& model, std::int64_t tokens)
    {
        TokenBar b;
        b.index = index;
        b.provider = provider;
        b.model = model;
        b.tokens = tokens;
        return b;
    }

    RecordingSurface record(SizeF size)
    {
        RecordingSurface surface;
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
        return surface;
    }

    // The histogram's bars: fills in its three colours, in drawing order.
    static std::vector<Call> chartBars(const RecordingSurface& s)
    {
        std::vector<Call> out;
        for (const Call& fill : s.callsOf(Kind::fill))
            if (fill.color == DS::track() || fill.color == DS::ink2() || fill.color == QuotaLook::accent())
                out.push_back(fill);
        return out;
    }

    testsupport::TempDir dir;
    UserDefaults defaults { dir.file("defaults.json") };
    std::vector<TokenBar> bars;
    std::vector<ProviderID> providers { ProviderID::grok, ProviderID::codex, ProviderID::claude };
    bool scanned = true;
    std::vector<std::function<void()>> refreshes;
    std::vector<TokenRange> asked;
    double interval = 0;
    std::function<void()> tick;
    std::weak_ptr<void> timer;
    std::unique_ptr<TokenUseWidget> widget;
};

TEST_F(TokenUseWidgetTest, StoredRangeIsRestoredAndClicksCycleIt)
{
    const std::vector<std::pair<nlohmann::json, TokenRange>> rows {
        { "week", TokenRange::week },
        { "month", TokenRange::month },
        { "Week", TokenRange::day },
        { 2, TokenRange::day },
        { nullptr, TokenRange::day },
    };
    for (const auto& [stored, range] : rows) {
        SCOPED_TRACE(stored.dump());
        defaults.setValue("tokenWidget.range", stored);
        EXPECT_EQ(make()->range(), range);
    }
    defaults.remove("tokenWidget.range");
    EXPECT_EQ(make()->range(), TokenRange::day);

    defaults.setString("tokenWidget.range", "month");
    widget = make();
    const std::int64_t rev = widget->revision();
    const std::vector<std::string> expected { "day", "week", "month" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(widget->click({ 5, 5 }, Placement::body, { 200, 96 }, ctx));
        EXPECT_EQ(defaults.string("tokenWidget.range"), expected[std::size_t(i)]);
    }
    EXPECT_EQ(widget->range(), TokenRange::month);
    EXPECT_EQ(widget->revision(), rev + 3);
    EXPECT_EQ(refreshes.size(), 3u);
}

TEST_F(TokenUseWidgetTest, TimerLivesOnlyWhileVisible)
{
    widget->setVisible(true);
    EXPECT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(interval, 60);
    EXPECT_FALSE(timer.expired());
    tick();
    EXPECT_EQ(refreshes.size(), 2u);
    refreshes[0]();
    EXPECT_EQ(widget->revision(), 1);
    widget->setVisible(false);
    EXPECT_TRUE(timer.expired());
    EXPECT_FALSE(widget->timerRunning());
    // Becoming visible again replaces the timer; a completion after the widget is gone does nothing.
    widget->setVisible(true);
    EXPECT_EQ(refreshes.size(), 3u);
    auto late = refreshes.back();
    auto lateTick = tick;
    widget.reset();
    EXPECT_TRUE(timer.expired());
    late();
    lateTick();
    EXPECT_EQ(refreshes.size(), 3u);
}

TEST_F(TokenUseWidgetTest, EmptyStatesAndSwitchedOffProviders)
{
    const SizeF size { 200, 96 };
    scanned = false;
    EXPECT_TRUE(textCall(record(size), QStringLiteral("读取中…")));
    scanned = true;
    EXPECT_TRUE(textCall(record(size), QStringLiteral("这段时间没有记录")));

    bars = { bar(23, ProviderID::claude, "claude-sonnet-4-5", 500) };
    providers = { ProviderID::claude };
    EXPECT_TRUE(textCall(record(size), QStringLiteral("Token 用量")));
    EXPECT_FALSE(textCall(record(size), QStringLiteral("这段时间没有记录")));
    off = { AgentID::claude };
    EXPECT_TRUE(textCall(record(size), QStringLiteral("这段时间没有记录")));
    // Providers that are no agent are never switched off.
    bars = { bar(23, ProviderID::gemini, "gemini-2.5-pro", 500) };
    providers = { ProviderID::gemini };
    EXPECT_FALSE(textCall(record(size), QStringLiteral("这段时间没有记录")));
}

TEST_F(TokenUseWidgetTest, SummaryCountsOnlyListedProvidersAndSlotsInsideThePeriod)
{
    bars = { bar(0, ProviderID::codex, "gpt-5", 100), bar(23, ProviderID::codex, "gpt-5", 200),
        bar(23, ProviderID::claude, "claude-opus-4-1", 100), bar(40, ProviderID::codex, "gpt-5", 50),
        bar(5, ProviderID::gemini, "gemini-2.5-pro", 1000) };
    const auto s = widget->summary(ctx);
    EXPECT_EQ(s.total, 450);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].tokens, 350);
    EXPECT_NEAR(s.rows[1].share, 100.0 / 450, 1e-12);
    ASSERT_EQ(s.slotTotals.size(), 24u);
    EXPECT_EQ(s.slotTotals[0], 100);
    EXPECT_EQ(s.slotTotals[23], 300);
    EXPECT_EQ(asked.back(), TokenRange::day);
}

TEST_F(TokenUseWidgetTest, GroupsForTheCompactChart)
{
    std::vector<std::int64_t> day(24, 1), week(28, 1), month(30, 1);
    EXPECT_EQ(TokenUseWidget::grouped(day, 2).size(), 12u);
    EXPECT_EQ(TokenUseWidget::grouped(week, 2).size(), 14u);
    EXPECT_EQ(TokenUseWidget::grouped(month, 3).size(), 10u);
    EXPECT_EQ(TokenUseWidget::grouped({ 1, 2, 3, 4, 5 }, 2), (std::vector<std::int64_t> { 1, 5, 9 }));
}

TEST_F(TokenUseWidgetTest, LayoutsByFrameAndPad)
{
    bars = { bar(3, ProviderID::codex, "gpt-5", 1200) };
    auto compact = record({ 136, 136 });
    EXPECT_TRUE(textCall(compact, QStringLiteral("Token · 24 小时")));
    EXPECT_EQ(textCall(compact, QStringLiteral("Token · 24 小时"))->bounds.x, 14);
    // Day slots in groups of two: 12 bars, the newest in the accent although empty, empty ones 2 high.
    auto chart = chartBars(compact);
    ASSERT_EQ(chart.size(), 12u);
    EXPECT_EQ(chart.back().color, QuotaLook::accent());
    EXPECT_NEAR(chart.back().bounds.height, 2, 0.01);
    EXPECT_EQ(chart[0].color, DS::track());
    EXPECT_NEAR(chart[0].bounds.height, 2, 0.01);
    EXPECT_EQ(chart[1].color, DS::ink2()); // slots 2 and 3
    EXPECT_NEAR(chart[1].bounds.height, 136 - 50 - 14 + 2, 0.01);

    EXPECT_EQ(textCall(record({ 110, 96 }), QStringLiteral("Token · 24 小时"))->bounds.x, 12);
    EXPECT_EQ(textCall(record({ 120, 96 }), QStringLiteral("Token · 24 小时"))->bounds.x, 14);
    auto large = record({ 200, 137 });
    EXPECT_TRUE(textCall(large, QStringLiteral("Token 用量")));
    EXPECT_TRUE(textCall(large, QStringLiteral("24 小时")));
    auto medium = record({ 200, 96 });
    EXPECT_TRUE(textCall(medium, QStringLiteral("1.2k")));
}

TEST_F(TokenUseWidgetTest, CompactTotalFallsBackTo19Points)
{
    bars = { bar(3, ProviderID::codex, "gpt-5", 123'456'789) };
    auto wide = record({ 136, 136 });
    EXPECT_EQ(textCall(wide, QStringLiteral("123M"))->font.pointSizeF(), 24);
    auto narrow = record({ 66, 120 });
    std::optional<Call> total;
    for (const Call& c : narrow.callsOf(Kind::text))
        if (c.font.pointSizeF() == 19)
            total = c;
    ASSERT_TRUE(total);
    EXPECT_GT(std::ceil(measureText(QStringLiteral("123M"), QuotaLook::numberFont(24)).width), 66 - 24);
}

TEST_F(TokenUseWidgetTest, ShareBarsAndTopModelPercent)
{
    const SizeF large { 200, 200 };
    bars = { bar(1, ProviderID::codex, "gpt-5", 995), bar(1, ProviderID::codex, "gpt-4o", 5),
        bar(1, ProviderID::codex, "o3", 0) };
    auto s = record(large);
    std::vector<RectF> shares;
    for (const Call& fill : s.callsOf(Kind::fill)) {
        const RectF r = widgetRect(fill, large);
        if (std::abs(r.height - 3) < 0.01 && fill.color != DS::track())
            shares.push_back(r);
    }
    ASSERT_EQ(shares.size(), 2u); // the third model's share is 0: no bar
    EXPECT_NEAR(shares[0].width, 0.995 * 172, 0.01);
    EXPECT_NEAR(shares[1].width, 3, 0.01);
    EXPECT_NEAR(shares[0].y, 122 + 8, 0.01);

    // The medium card's top model: its share in whole percent, halves away from zero. The top share is
    // 1/8 with eight equal models and 1/250 with 250.
    struct Row {
        int models;
        const char* percent;
    };
    for (const Row& row : { Row { 8, " 13%" }, Row { 250, " 0%" } }) {
        SCOPED_TRACE(row.models);
        bars.clear();
        for (int i = 0; i < row.models; ++i)
            bars.push_back(bar(1, ProviderID::codex, "m" + std::to_string(1000 + i), 4));
        const SizeF medium { 200, 96 };
        const auto drawn = record(medium);
        const auto top = textsStarting(drawn, QStringLiteral("M1000"));
        ASSERT_EQ(top.size(), 1u);
        EXPECT_TRUE(top[0].text.endsWith(QString::fromUtf8(row.percent))) << top[0].text.toStdString();
        EXPECT_NEAR(midY(top[0], medium), 73, 0.01);
    }
}

}

namespace {

// The chart and the share bars are kept as images between frames: at scale 2 they must land on the same
// pixels as the bars drawn one by one (a recording replayed), and new figures must not show a kept image.
TEST_F(TokenUseWidgetTest, KeptChartMatchesBarsDrawnOneByOne)
{
    const SizeF size { 280, 280 };
    auto painted = [&](bool viaRecording) {
        QImage image(560, 560, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, size.height);
        if (viaRecording)
            record(size).replay(surface);
        else
            widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
        return image;
    };
    const std::vector<std::vector<TokenBar>> figures {
        { bar(3, ProviderID::codex, "gpt-5", 1200), bar(20, ProviderID::claude, "claude-opus-4-1", 400),
            bar(23, ProviderID::codex, "gpt-5", 90) },
        // The same slots and models with other amounts: a kept chart of the first figures would be wrong.
        { bar(3, ProviderID::codex, "gpt-5", 300), bar(20, ProviderID::claude, "claude-opus-4-1", 1400),
            bar(23, ProviderID::codex, "gpt-5", 0) },
    };
    for (std::size_t i = 0; i < figures.size(); ++i) {
        SCOPED_TRACE(i);
        bars = figures[i];
        const QImage reference = painted(true);
        painted(false); // the first draw keeps the images; the second is drawn from them
        const QImage kept = painted(false);
        // From the chart's top down: the chart, the rows and their share bars.
        EXPECT_LE(largestDifference(reference, kept, 2 * 73), 8);
    }
    // A chosen pixel: the tallest bar (slot 20 of the second figures) runs from the chart's bottom
    // (y 104) to its top (y 74), in the ink colour over black.
    const QImage kept = painted(false);
    const double barWidth = (252 - 23 * 2) / 24.0;
    const QPoint inTallest(int(2 * (14 + 20 * (barWidth + 2) + barWidth / 2)), 2 * 90);
    EXPECT_NE(kept.pixel(inTallest), qRgb(0, 0, 0));
    const QPoint besideIt(int(2 * (14 + 20 * (barWidth + 2) - 1)), 2 * 90);
    EXPECT_EQ(kept.pixel(besideIt), qRgb(0, 0, 0));
}

}
