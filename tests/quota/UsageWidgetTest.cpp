#include "quota/UsageWidget.h"

#include "UsageFixture.h"
#include "foundation/DrawOpacity.h"
#include "foundation/Palette.h"
#include "platform/QPainterSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetRegistry.h"

#include <QAction>
#include <limits>

namespace {

using Board = UsageWidget;

class UsageWidgetTest : public QuotaWidgetFixture {
protected:
    UsageWidgetTest() { widget = make(); }

    std::unique_ptr<UsageWidget> make(std::optional<QString> focus = std::nullopt)
    {
        UsageWidget::Sources sources;
        sources.isOn = [this](AgentID agent) { return isOn(agent); };
        sources.openClaude = [this] { ++opened; };
        sources.focus = [focus] { return focus; };
        return std::make_unique<UsageWidget>(WidgetRegistry::fields(WidgetKind::usage), sources);
    }

    RecordingSurface record(SizeF size, Placement placement = Placement::body, std::optional<WidgetCanvas> canvas = {})
    {
        RecordingSurface surface;
        widget->draw(surface, canvas ? *canvas : canvasFor(size), placement, size, ctx);
        return surface;
    }

    QDateTime in(int hours) const { return ctx.now.addSecs(hours * 3600); }

    // grok 80 %, codex 40 and 90 %, claude failed: the table of the model's main case.
    void threeTools()
    {
        ctx.quotaLines = {
            reading(ProviderID::grok, snapshot(ProviderID::grok, { window(80, 10080, in(30)) })),
            reading(
                ProviderID::codex, snapshot(ProviderID::codex, { window(40, 300, in(2)), window(90, 10080, in(50)) })),
            reading(ProviderID::claude, std::nullopt, QuotaState::failed(QStringLiteral("no file"))),
        };
    }

    std::unique_ptr<UsageWidget> widget;
    int opened = 0;
};

QStringList names(const std::vector<UsageWidget::AgentQuota>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.name;
    return out;
}

TEST_F(UsageWidgetTest, RowsSortByTightestWindowWithNotesLast)
{
    threeTools();
    const auto rows = widget->agents(ctx);
    EXPECT_EQ(names(rows), (QStringList { "Codex", "Grok", "Claude" }));
    EXPECT_EQ(rows[0].tightest()->percent, 90);
    EXPECT_EQ(rows[1].tightest()->percent, 80);
    EXPECT_FALSE(rows[2].tightest());
    EXPECT_EQ(rows[2].note, QStringLiteral("终端里用过才有"));

    // Equal tightest windows keep the order of the provider list.
    ctx.quotaLines = {
        reading(ProviderID::qwen, snapshot(ProviderID::qwen, { window(50, 300) })),
        reading(ProviderID::kimi, snapshot(ProviderID::kimi, { window(20, 300), window(50, 10080) })),
        reading(ProviderID::grok, std::nullopt, QuotaState::failed(QStringLiteral("x"))),
        reading(ProviderID::gemini, std::nullopt, QuotaState(QuotaState::Kind::needsSetup)),
    };
    const auto tied = widget->agents(ctx);
    EXPECT_EQ(names(tied), (QStringList { "Qwen", "Kimi", "Grok", "Gemini" }));
    EXPECT_EQ(tied[2].note, QStringLiteral("读取失败"));
    EXPECT_EQ(tied[3].note, QStringLiteral("未接入额度"));
}

TEST_F(UsageWidgetTest, BlocksTakeExactPercentTitlesAndPlans)
{
    QuotaSnapshot s = snapshot(ProviderID::grok, { window(10, std::nullopt) });
    s.percentExact = -1;
    s.percent = 37;
    ctx.quotaLines = { reading(ProviderID::grok, s) };
    auto blocks = widget->allBlocks(ctx);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].windows[0].percent, 37);
    EXPECT_EQ(blocks[0].windows[0].label, QStringLiteral("本周用量"));

    struct Row {
        const char* name;
        ProviderID provider;
        QString plan;
        QString title;
    };
    const std::vector<Row> rows {
        { "a plan joins with two spaces", ProviderID::claude, "Max", "Claude Code  Max" },
        { "a dash is no plan", ProviderID::claude, "—", "Claude Code" },
        { "GrokBuild is no plan", ProviderID::grok, "GrokBuild", "Grok CLI" },
        { "empty", ProviderID::codex, "", "Codex" },
        { "equal to the title", ProviderID::copilot, "GitHub Copilot CLI", "GitHub Copilot CLI" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ctx.quotaLines = { reading(row.provider, snapshot(row.provider, { window(5, 300) }, row.plan)) };
        EXPECT_EQ(widget->allBlocks(ctx).at(0).title, row.title);
    }
}

TEST_F(UsageWidgetTest, SwitchedOffAgentsVanishButOtherProvidersNever)
{
    threeTools();
    ctx.quotaLines.push_back(reading(ProviderID::gemini, snapshot(ProviderID::gemini, { window(10, 60) })));
    off = { AgentID::codex };
    EXPECT_EQ(names(widget->agents(ctx)), (QStringList { "Grok", "Gemini", "Claude" }));
    for (const auto& block : widget->shownBlocks(ctx))
        EXPECT_NE(block.id, QStringLiteral("codex"));
    EXPECT_EQ(widget->allBlocks(ctx).size(), 3u);
    for (const auto& item : widget->earQuotas(ctx))
        EXPECT_FALSE(item.title.startsWith(QStringLiteral("Codex")));
}

TEST_F(UsageWidgetTest, EarItemsLeadWithEachShortestWindowAndStopAtThree)
{
    ctx.quotaLines = {
        reading(ProviderID::claude, snapshot(ProviderID::claude, { window(30, 10080), window(60, 300) })),
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(20, 300) })),
        reading(ProviderID::grok, snapshot(ProviderID::grok, { window(10, std::nullopt), window(11, 60) })),
    };
    const auto items = widget->earQuotas(ctx);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, QStringLiteral("Claude 5 小时"));
    EXPECT_EQ(items[0].used, 60);
    EXPECT_EQ(items[1].title, QStringLiteral("Codex"));
    // Grok's window without minutes sorts last, so its hourly one leads.
    EXPECT_EQ(items[2].title, QStringLiteral("Grok 1 小时"));

    ctx.quotaLines.pop_back();
    const auto two = widget->earQuotas(ctx);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].title, QStringLiteral("Claude 每周"));
}

TEST_F(UsageWidgetTest, SizeKeyAnchorAndFallbackReading)
{
    EXPECT_EQ(UsageWidget::sizeKey({ 136.9, 136.0 }), QStringLiteral("136x136"));
    EXPECT_EQ(UsageWidget::sizeKey({ std::nan(""), 1e300 }), QStringLiteral("0x1000000000000"));
    for (Placement p : { Placement::body, Placement::leftEar, Placement::rightEar })
        EXPECT_FALSE(widget->anchor(p, { 200, 96 }, ctx));
    ctx.quota = snapshot(ProviderID::grok, { window(10, 60) });
    const auto body = widget->anchor(Placement::body, { 200, 96 }, ctx);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->x, 12);
    EXPECT_EQ(body->fontSize, 26);
    EXPECT_EQ(body->baseline, 42 + lineBox(GridCard::valueFont()) / 2);
    const auto ear = widget->anchor(Placement::leftEar, { 200, 24 }, ctx);
    ASSERT_TRUE(ear);
    EXPECT_EQ(ear->fontSize, 16);
    EXPECT_GT(ear->baseline, 12);

    // Without board lines the context's own snapshot stands in as Grok.
    const auto rows = widget->agents(ctx);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Grok"));
    ctx.quota.reset();
    EXPECT_EQ(widget->agents(ctx).at(0).note, QStringLiteral("读取中…"));
    EXPECT_TRUE(widget->allBlocks(ctx).empty());
}

TEST_F(UsageWidgetTest, FocusAndMenuBox)
{
    EXPECT_FALSE(make(QString())->focus());
    auto focused = make(QStringLiteral("codex"));
    EXPECT_EQ(focused->focus(), QStringLiteral("codex"));
    focused->resetFocus();
    EXPECT_FALSE(focused->focus());
    EXPECT_EQ(focused->revision(), 1);

    std::vector<std::optional<QString>> picks;
    widget->menuBox().pick = [&](std::optional<QString> p) { picks.push_back(p); };
    QAction withText;
    withText.setData(QStringLiteral("grok"));
    QAction empty;
    QAction number;
    number.setData(3);
    widget->menuBox().chosen(&withText);
    widget->menuBox().chosen(&empty);
    widget->menuBox().chosen(&number);
    EXPECT_EQ(picks, (std::vector<std::optional<QString>> { QStringLiteral("grok"), std::nullopt, std::nullopt }));
}

TEST_F(UsageWidgetTest, ClaudeButtonAnswersFourPointsAroundItInTheBodyOnly)
{
    threeTools();
    const SizeF size { 200, 96 };
    record(size);
    const std::optional<RectF> button = widget->claudeButton(size);
    ASSERT_TRUE(button);
    const PointF inside3 { button->maxX() + 3, button->midY() };
    const PointF outside5 { button->maxX() + 5, button->midY() };
    EXPECT_EQ(widget->hoverRegion(inside3, Placement::body, size, ctx), 1);
    EXPECT_EQ(widget->hoverRegion(outside5, Placement::body, size, ctx), 0);
    EXPECT_FALSE(widget->click(outside5, Placement::body, size, ctx));
    EXPECT_FALSE(widget->click(inside3, Placement::leftEar, size, ctx));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(widget->click(inside3, Placement::body, size, ctx));
    EXPECT_EQ(opened, 1);
    // Another size never drawn has no button; a redraw without Claude clears it.
    EXPECT_FALSE(widget->click(inside3, Placement::body, { 201, 96 }, ctx));
    off = { AgentID::claude };
    record(size);
    EXPECT_FALSE(widget->claudeButton(size));
    EXPECT_FALSE(widget->click(inside3, Placement::body, size, ctx));
}

TEST_F(UsageWidgetTest, BoardByFrameAndEmptyState)
{
    threeTools();
    EXPECT_TRUE(textCall(record({ 200, 96 }), QStringLiteral("额度")));
    EXPECT_TRUE(textCall(record({ 136, 136 }), QStringLiteral("Codex"))); // small: the top row's name as title
    EXPECT_FALSE(textCall(record({ 136, 136 }), QStringLiteral("额度")));
    EXPECT_TRUE(textCall(record({ 137, 137 }), QStringLiteral("AI 剩余额度")));
    off = { AgentID::grok, AgentID::codex, AgentID::claude };
    const auto empty = record({ 200, 96 });
    EXPECT_TRUE(textCall(empty, QStringLiteral("还没有额度")));
}

TEST_F(UsageWidgetTest, SmallBoardFigureColourAndPercentSign)
{
    const SizeF size { 136, 136 };
    struct Row {
        double used;
        QString number;
        QColor color;
    };
    const std::vector<Row> rows {
        { 92.3, "7.7", DS::waiting() },
        { 95, "5", DS::error() },
        { 79.9, "20.1", DS::ink1() },
        { 100, "0", DS::error() },
        { 130, "0", DS::error() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.used);
        ctx.quotaLines = { reading(ProviderID::codex, snapshot(ProviderID::codex, { window(row.used, 300, in(3)) })) };
        const auto s = record(size);
        const auto number = textCall(s, row.number);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->color, row.color);
        EXPECT_NEAR(midY(*number, size), 49, 0.01);
        const auto percent = textCall(s, QStringLiteral("%"));
        ASSERT_TRUE(percent);
        EXPECT_EQ(percent->bounds.x, 14 + std::ceil(measureText(row.number, number->font).width) + 1);
        EXPECT_NEAR(midY(*percent, size), 55, 0.01);
        EXPECT_EQ(textsStarting(s, QStringLiteral("5 小时 · ")).size(), 1u);
    }

    // A top row without windows shows its note at y 50 and no figure.
    ctx.quotaLines = { reading(ProviderID::grok, std::nullopt, QuotaState(QuotaState::Kind::unsupported)) };
    const auto s = record(size);
    const auto note = textCall(s, QStringLiteral("不支持读取"));
    ASSERT_TRUE(note);
    EXPECT_NEAR(midY(*note, size), 50, 0.01);
    EXPECT_FALSE(textCall(s, QStringLiteral("%")));
    EXPECT_TRUE(textCall(s, QStringLiteral("Grok")));
}

TEST_F(UsageWidgetTest, MediumBoardDrawsThreeRows)
{
    for (ProviderID p : { ProviderID::grok, ProviderID::codex, ProviderID::gemini, ProviderID::qwen, ProviderID::kimi })
        ctx.quotaLines.push_back(reading(p, snapshot(p, { window(10 + 10 * double(ctx.quotaLines.size()), 300) })));
    const SizeF size { 200, 96 };
    const auto s = record(size);
    // Fullest first: Kimi 50, Qwen 40, Gemini 30.
    const QStringList shown { "Kimi", "Qwen", "Gemini" };
    for (int i = 0; i < 3; ++i) {
        const auto name = textCall(s, shown[i]);
        ASSERT_TRUE(name) << shown[i].toStdString();
        EXPECT_NEAR(midY(*name, size), 41 + 17 * i, 0.01);
        EXPECT_EQ(name->bounds.x, 14 + 19);
    }
    EXPECT_FALSE(textCall(s, QStringLiteral("Codex")));
    EXPECT_FALSE(textCall(s, QStringLiteral("Grok")));
    // The figure alone, right-aligned at the pad.
    const auto figure = textCall(s, QStringLiteral("50%"));
    ASSERT_TRUE(figure);
    EXPECT_NEAR(figure->bounds.x + std::ceil(measureText("50%", figure->font).width), 200 - 14, 0.01);
}

TEST_F(UsageWidgetTest, BoardRowBarAndNarrowPad)
{
    ctx.quotaLines = { reading(ProviderID::codex, snapshot(ProviderID::codex, { window(50, 300) })) };
    struct Row {
        double width;
        double x;
        double barWidth;
    };
    for (const Row& row : { Row { 200, 89, 57 }, Row { 137, 89, 10 } }) {
        SCOPED_TRACE(row.width);
        const SizeF size { row.width, 96 };
        const auto s = record(size);
        bool found = false;
        for (const Call& fill : s.callsOf(Kind::fill)) {
            if (fill.color != DS::track())
                continue;
            const RectF r = widgetRect(fill, size);
            EXPECT_NEAR(r.x, row.x, 0.01);
            EXPECT_NEAR(r.width, row.barWidth, 0.01);
            EXPECT_NEAR(r.y, 41 - 2, 0.01);
            found = true;
        }
        EXPECT_TRUE(found);
    }
    // 119 wide is a small board with the narrow pad.
    const auto s = record({ 119, 119 });
    EXPECT_EQ(textCall(s, QStringLiteral("Codex"))->bounds.x, 12 + 17);
}

TEST_F(UsageWidgetTest, EarCellsPositionsAndHeights)
{
    ctx.quotaLines = {
        reading(ProviderID::claude, snapshot(ProviderID::claude, { window(59.9, 300) })),
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(60, 300) })),
        reading(ProviderID::grok, snapshot(ProviderID::grok, { window(85, 300) })),
    };
    struct Row {
        double menuBar;
        double top;
        double height;
    };
    for (const Row& row : { Row { 24, 3, 18 }, Row { 44, 7, 30 } }) {
        ctx.menuBar = row.menuBar;
        const SizeF size { 200, row.menuBar };
        const auto s = record(size, Placement::rightEar);
        std::vector<RectF> cells;
        for (const Call& fill : s.callsOf(Kind::fill))
            if (fill.color == whiteAt(0.08))
                cells.push_back(widgetRect(fill, size));
        ASSERT_EQ(cells.size(), 3u);
        const double xs[] = { 4, 69.333, 134.667 };
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(cells[i].x, xs[i], 0.01);
            EXPECT_NEAR(cells[i].width, 184.0 / 3, 0.01);
            EXPECT_NEAR(cells[i].y, row.top, 0.01);
            EXPECT_NEAR(cells[i].height, row.height, 0.01);
        }
    }
    ctx.menuBar = 24;
    EXPECT_TRUE(record({ 110, 24 }, Placement::leftEar).drawings().empty());
}

TEST_F(UsageWidgetTest, EarColoursBarAndResetOnlyForOneItem)
{
    struct Row {
        double used;
        QColor color;
        QString value;
    };
    for (const Row& row : { Row { 59.9, QColor(50, 215, 75), "剩余 40.1%" },
             Row { 60, QColor(255, 204, 0), "剩余 40%" }, Row { 85, QColor(255, 69, 58), "剩余 15%" } }) {
        SCOPED_TRACE(row.used);
        ctx.quotaLines = { reading(ProviderID::codex, snapshot(ProviderID::codex, { window(row.used, 300, in(5)) })) };
        const SizeF size { 400, 24 };
        const auto s = record(size, Placement::leftEar);
        const auto value = textCall(s, row.value);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->color, row.color);
        const auto reset = textsStarting(s, QStringLiteral("重置日期: "));
        EXPECT_EQ(reset.size(), 1u);
        // The bar shows what is used: a track of 400 − 8 − 16 and a fill of that share.
        std::vector<RectF> level;
        for (const Call& fill : s.callsOf(Kind::fill))
            if (fill.color == row.color)
                level.push_back(widgetRect(fill, size));
        ASSERT_EQ(level.size(), 1u);
        EXPECT_NEAR(level[0].width, 376 * row.used / 100, 0.01);
        EXPECT_NEAR(level[0].y, 3 + 18 - 6, 0.01);
    }
    ctx.quotaLines = {
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(10, 300, in(5)) })),
        reading(ProviderID::grok, snapshot(ProviderID::grok, { window(10, 300, in(5)) })),
    };
    EXPECT_TRUE(textsStarting(record({ 400, 24 }, Placement::leftEar), QStringLiteral("重置日期: ")).empty());
}

TEST_F(UsageWidgetTest, LargeBoardFullWhenItFits)
{
    const SizeF size { 192, 192 };
    ctx.quotaLines = {
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(10, 10080, in(40)), window(96, 300, in(2)) })),
        reading(ProviderID::grok, snapshot(ProviderID::grok, { window(79.9, 10080) })),
    };
    const auto s = record(size);
    // Codex (96 % tightest) first; its 5-hour window before its weekly one.
    const auto codex = textCall(s, QStringLiteral("Codex"));
    ASSERT_TRUE(codex);
    EXPECT_NEAR(midY(*codex, size), 45, 0.01);
    const auto hours = textCall(s, QStringLiteral("5 小时"));
    ASSERT_TRUE(hours);
    EXPECT_NEAR(midY(*hours, size), 38 + 20 + 5, 0.01);
    const auto weeks = s.callsOf(Kind::text);
    std::vector<double> weekly;
    for (const Call& c : weeks)
        if (c.text == QStringLiteral("每周"))
            weekly.push_back(midY(c, size));
    ASSERT_EQ(weekly.size(), 2u);
    EXPECT_NEAR(weekly[0], 38 + 20 + 25 + 5, 0.01);
    EXPECT_NEAR(weekly[1], 38 + 74 + 20 + 5, 0.01);

    const auto spent = textCall(s, QStringLiteral("剩余 4%"));
    ASSERT_TRUE(spent);
    EXPECT_EQ(spent->color, DS::error());
    EXPECT_EQ(textCall(s, QStringLiteral("剩余 20.1%"))->color, DS::ink1());
    auto errorFill = [&](const RecordingSurface& r) {
        for (const Call& fill : r.callsOf(Kind::fill))
            if (fill.color == DS::error())
                return widgetRect(fill, size).width;
        return -1.0;
    };
    EXPECT_NEAR(errorFill(s), 164 * 0.04, 0.01);
    // 0.5 % of 164 is under 4 points: the fill keeps 4.
    ctx.quotaLines[0].snapshot->others[0].usedPercent = 99.5;
    EXPECT_NEAR(errorFill(record(size)), 4, 0.01);
}

TEST_F(UsageWidgetTest, LargeBoardTurnsCompactWhenRowsDoNotFit)
{
    const SizeF size { 192, 192 };
    for (ProviderID p : { ProviderID::grok, ProviderID::codex, ProviderID::gemini, ProviderID::qwen })
        ctx.quotaLines.push_back(reading(p, snapshot(p, { window(10, 300), window(20, 10080) })));
    auto s = record(size);
    const QStringList order { "Grok", "Codex", "Gemini", "Qwen" };
    for (int i = 0; i < 4; ++i) {
        const auto name = textCall(s, order[i]);
        ASSERT_TRUE(name);
        EXPECT_NEAR(midY(*name, size), 38 + 35 * i + 7, 0.01);
    }

    // One tool of three windows and three without: the pitch is capped at 40.
    ctx.quotaLines = {
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(10, 300), window(20, 10080), window(5, 60) })),
        reading(ProviderID::grok, std::nullopt, QuotaState(QuotaState::Kind::notInstalled)),
        reading(ProviderID::claude, std::nullopt, QuotaState::failed("x")),
        reading(ProviderID::gemini, std::nullopt, QuotaState(QuotaState::Kind::loading)),
    };
    s = record(size);
    const QStringList rest { "Grok", "Claude", "Gemini" };
    for (int i = 0; i < 3; ++i) {
        const auto name = textCall(s, rest[i]);
        ASSERT_TRUE(name);
        EXPECT_NEAR(midY(*name, size), 78 + 22 * i + 7, 0.01);
        EXPECT_EQ(name->color, DS::ink2());
    }
    // Claude shows the button, the others their notes.
    EXPECT_TRUE(textCall(s, QStringLiteral("在终端打开")));
    EXPECT_FALSE(textCall(s, QStringLiteral("终端里用过才有")));
    EXPECT_TRUE(textCall(s, QStringLiteral("未安装")));
    ASSERT_TRUE(widget->claudeButton(size));
    EXPECT_NEAR(widget->claudeButton(size)->midY(), 100 + 7, 0.01);
}

TEST_F(UsageWidgetTest, ButtonBrightensUnderTheHover)
{
    const SizeF size { 192, 192 };
    ctx.quotaLines = { reading(ProviderID::claude, std::nullopt, QuotaState::failed("x")) };
    auto buttonAlpha = [&](std::optional<PointF> pointer) {
        WidgetCanvas canvas = canvasFor(size);
        canvas.pointer = pointer;
        canvas.hoverAmount = 1;
        const auto s = record(size, Placement::body, canvas);
        for (const Call& fill : s.callsOf(Kind::fill))
            if (fill.color.red() == 255 && fill.color.green() == 158)
                return fill.color.alphaF();
        return -1.0f;
    };
    EXPECT_NEAR(buttonAlpha(std::nullopt), 0.2, 0.005);
    const RectF button = *widget->claudeButton(size);
    EXPECT_NEAR(buttonAlpha(PointF { button.minX() - 3, button.midY() }), 0.34, 0.005);
    EXPECT_NEAR(buttonAlpha(PointF { button.minX() - 5, button.midY() }), 0.2, 0.005);
    // The small board shows Claude's note, not the button.
    EXPECT_TRUE(textCall(record({ 136, 136 }), QStringLiteral("终端里用过才有")));
    EXPECT_FALSE(widget->claudeButton({ 136, 136 }));
}

TEST_F(UsageWidgetTest, BadInputStaysInsideTheFrame)
{
    const QString longName(500, u'名');
    QuotaSnapshot weird = snapshot(ProviderID::claude,
        { window(std::numeric_limits<double>::quiet_NaN(), 300), window(-40, std::nullopt),
            window(std::numeric_limits<double>::infinity(), -5) },
        longName);
    ctx.quotaLines = { reading(ProviderID::claude, weird),
        reading(ProviderID::codex, snapshot(ProviderID::codex, { window(-1e9, 10080) })),
        reading(ProviderID::grok, std::nullopt, QuotaState::failed(longName)) };
    for (SizeF size : { SizeF { 136, 136 }, SizeF { 200, 96 }, SizeF { 192, 192 }, SizeF { 137, 400 } }) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        expectInside(record(size), size);
    }
    for (SizeF size : { SizeF { 0, 0 }, SizeF { -5, -5 }, SizeF { std::nan(""), 50 } }) {
        EXPECT_TRUE(record(size).drawings().empty());
        EXPECT_TRUE(record(size, Placement::leftEar).drawings().empty());
    }
    expectInside(record({ 300, 24 }, Placement::leftEar), { 300, 24 });
}

TEST_F(UsageWidgetTest, DrawsAtScaleTwo)
{
    threeTools();
    const SizeF size { 200, 96 };
    testsupport::ViewImage view(200, 96);
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
    }
    // The first row's bar: track and a 10 % fill at its left end, in the primary ink (used 90 → waiting).
    const QColor fill = view.at(89 + 1, 96 - 41);
    EXPECT_GT(fill.alpha(), 200);
    EXPECT_EQ(fill.red(), 255);
    EXPECT_NEAR(fill.green(), 176, 3);
}

}
