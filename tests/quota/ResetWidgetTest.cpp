#include "quota/ResetWidget.h"

#include "UsageFixture.h"
#include "foundation/Palette.h"
#include "widgets/WidgetRegistry.h"

#include <QTimeZone>

namespace {

class ResetWidgetTest : public QuotaWidgetFixture {
protected:
    ResetWidgetTest()
    {
        ResetWidget::Sources sources;
        sources.isOn = [this](AgentID agent) { return isOn(agent); };
        widget = std::make_unique<ResetWidget>(WidgetRegistry::fields(WidgetKind::reset), sources);
    }

    RecordingSurface record(SizeF size, Placement placement = Placement::body)
    {
        RecordingSurface surface;
        widget->draw(surface, canvasFor(size), placement, size, ctx);
        return surface;
    }

    QDateTime after(qint64 seconds) const { return ctx.now.addSecs(seconds); }

    // Codex: five hours in 40 minutes and a week in 3 days; Claude: a week in 2 hours.
    void mainCase()
    {
        ctx.quotaLines = {
            reading(ProviderID::codex,
                snapshot(ProviderID::codex, { window(10, 300, after(40 * 60)), window(20, 10080, after(3 * 86400)) })),
            reading(ProviderID::claude, snapshot(ProviderID::claude, { window(30, 10080, after(2 * 3600)) })),
        };
    }

    QStringList listed() const
    {
        QStringList out;
        for (const auto& r : widget->resets(ctx))
            out << r.agent + u' ' + r.window;
        return out;
    }

    std::unique_ptr<ResetWidget> widget;
};

TEST_F(ResetWidgetTest, SoonestFirstAcrossProviders)
{
    mainCase();
    EXPECT_EQ(listed(), (QStringList { "Codex 5 小时", "Claude 每周", "Codex 每周" }));
    const SizeF tall { 200, 250 };
    const auto s = record(tall);
    const auto number = textCall(s, QStringLiteral("40"));
    ASSERT_TRUE(number);
    EXPECT_NEAR(midY(*number, tall), 62, 0.01);
    const auto unit = textCall(s, QStringLiteral("分钟后"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->bounds.x, 14 + std::ceil(measureText("40", number->font).width) + 4);
}

TEST_F(ResetWidgetTest, CountdownUnits)
{
    struct Row {
        qint64 seconds;
        QString number;
        QString unit;
    };
    const std::vector<Row> rows {
        { 3599, "60", "分钟后" },
        { 61, "2", "分钟后" },
        { 3600, "1:00", "小时后" },
        { 86399, "23:59", "小时后" },
    };
    for (const Row& row : rows) {
        const auto [number, unit] = ResetWidget::countdown(after(row.seconds), ctx.now);
        EXPECT_EQ(number, row.number) << row.seconds;
        EXPECT_EQ(unit, row.unit) << row.seconds;
    }
    // A day or more: the weekday and the time of day (Berlin, 24-hour clock in China's region).
    const QDateTime day = after(86400);
    const auto [weekday, time] = ResetWidget::countdown(day, ctx.now);
    EXPECT_TRUE(weekday.startsWith(QStringLiteral("周"))) << weekday.toStdString();
    EXPECT_EQ(time, day.toLocalTime().toString(QStringLiteral("HH:mm")));
}

TEST_F(ResetWidgetTest, EqualTimesNowAndSwitches)
{
    const QDateTime same = after(600);
    ctx.quotaLines = {
        reading(ProviderID::gemini, snapshot(ProviderID::gemini, { window(1, 60, same), window(1, 1440, same) })),
        reading(ProviderID::claude, snapshot(ProviderID::claude, { window(1, 300, same), window(1, 10080, ctx.now) })),
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(1, 300, after(1)) })),
        reading(ProviderID::grok, std::nullopt, QuotaState::failed("x")),
    };
    EXPECT_EQ(listed(), (QStringList { "Codex 5 小时", "Gemini 1 小时", "Gemini 1 天", "Claude 5 小时" }));
    off = { AgentID::claude, AgentID::codex };
    EXPECT_EQ(listed(), (QStringList { "Gemini 1 小时", "Gemini 1 天" }));

    // Without board lines the primary snapshot is listed as Grok.
    ctx.quotaLines.clear();
    ctx.quota = snapshot(ProviderID::codex, { window(5, std::nullopt, after(100)) });
    EXPECT_EQ(listed(), (QStringList { "Grok —" }));
    off = { AgentID::grok };
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(textCall(record({ 200, 96 }), QStringLiteral("还没读到重置时间")));
}

TEST_F(ResetWidgetTest, TallRowsStopAtThePad)
{
    for (int i = 0; i < 8; ++i) {
        const ProviderID p = ProviderIDs::allCases[std::size_t(i)];
        ctx.quotaLines.push_back(reading(p, snapshot(p, { window(1, 300, after(600 * (i + 1))) })));
    }
    const SizeF tall { 200, 250 };
    const auto s = record(tall);
    std::vector<double> rows;
    for (const Call& fill : s.callsOf(Kind::fill))
        if (fill.color == DS::track())
            rows.push_back(widgetRect(fill, tall).y + 12);
    EXPECT_EQ(rows, (std::vector<double> { 112, 136, 160, 184, 208 }));

    // Fewer further entries, fewer rows.
    ctx.quotaLines.resize(3);
    int hairlines = 0;
    for (const Call& fill : record(tall).callsOf(Kind::fill))
        hairlines += fill.color == DS::track();
    EXPECT_EQ(hairlines, 2);
}

TEST_F(ResetWidgetTest, WideAndCompactLayouts)
{
    ctx.quotaLines = { reading(ProviderID::codex, snapshot(ProviderID::codex, { window(1, 300, after(1800)) })) };
    const SizeF wide { 200, 96 };
    const auto one = record(wide);
    int dividers = 0;
    for (const Call& fill : one.callsOf(Kind::fill))
        if (fill.color == DS::track()) {
            ++dividers;
            const RectF r = widgetRect(fill, wide);
            EXPECT_NEAR(r.x, 91, 0.01);
            EXPECT_NEAR(r.height, 44, 0.01);
        }
    EXPECT_EQ(dividers, 1);
    EXPECT_TRUE(textCall(one, QStringLiteral("Codex 5 小时")));
    EXPECT_EQ(textsStarting(one, QStringLiteral("Codex")).size(), 1u);

    const SizeF compact { 110, 110 };
    const auto small = record(compact);
    const auto left = textCall(small, QStringLiteral("30分"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->bounds.x, 12);
    const auto resets = textsStarting(small, QString());
    bool caption = false;
    for (const Call& c : resets)
        caption |= c.text.endsWith(QStringLiteral(" 重置")) && std::abs(midY(c, compact) - (110 - 12 - 5)) < 0.01;
    EXPECT_TRUE(caption);
}

TEST_F(ResetWidgetTest, EarShowsThePrimaryResetDate)
{
    const SizeF roomy { 300, 24 };
    EXPECT_TRUE(record(roomy, Placement::leftEar).drawings().empty());
    ctx.editing = true;
    auto editing = record(roomy, Placement::leftEar);
    EXPECT_TRUE(textCall(editing, QStringLiteral("额度重置")));
    EXPECT_TRUE(textCall(editing, QStringLiteral("—")));
    auto narrowEditing = record({ 100, 24 }, Placement::leftEar);
    EXPECT_TRUE(textCall(narrowEditing, QStringLiteral("重置日期: —")));

    ctx.editing = false;
    ctx.quota = snapshot(ProviderID::grok, { window(5, 300, after(7200)) });
    auto roomyDate = record(roomy, Placement::rightEar);
    const auto title = textCall(roomyDate, QStringLiteral("额度重置"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->bounds.x, 26);
    const auto texts = roomyDate.callsOf(Kind::text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].color, Ink::percent());
    EXPECT_NEAR(texts[1].bounds.x + std::ceil(measureText(texts[1].text, texts[1].font).width), 300 - 8, 0.01);

    // Narrow: the label when it fits, else the bare date, from x 18.
    const QString date = texts[1].text;
    const double labelWidth = measureText(ResetWidget::label(date), systemFont(12)).width;
    auto fits = record({ std::ceil(labelWidth) + 19, 24 }, Placement::rightEar);
    ASSERT_EQ(fits.callsOf(Kind::text).size(), 1u);
    EXPECT_EQ(fits.callsOf(Kind::text)[0].text, ResetWidget::label(date));
    EXPECT_EQ(fits.callsOf(Kind::text)[0].bounds.x, 18);
    auto bare = record({ std::ceil(labelWidth) + 10, 24 }, Placement::rightEar);
    ASSERT_EQ(bare.callsOf(Kind::text).size(), 1u);
    EXPECT_EQ(bare.callsOf(Kind::text)[0].text, date);
}

TEST_F(ResetWidgetTest, BadDatesAndFramesStayInside)
{
    ctx.quotaLines = {
        reading(ProviderID::codex,
            snapshot(ProviderID::codex,
                { window(1, 300, QDateTime(QDate(9999, 12, 31), QTime(23, 0), QTimeZone::utc())),
                    window(1, -7, QDateTime::fromSecsSinceEpoch(-86400 * 400)), window(1, 10080, std::nullopt) })),
        reading(ProviderID::claude, snapshot(ProviderID::claude, { window(1, 60, after(5)) }, QString(500, u'x'))),
    };
    EXPECT_EQ(widget->resets(ctx).size(), 2u);
    for (SizeF size : { SizeF { 110, 110 }, SizeF { 200, 96 }, SizeF { 200, 250 } })
        expectInside(record(size), size);
    for (SizeF size : { SizeF { 0, 0 }, SizeF { -3, 40 } })
        EXPECT_TRUE(record(size).drawings().empty());
}

}
