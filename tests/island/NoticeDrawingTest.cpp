#include "island/NoticeDrawing.h"

#include "IslandFixture.h"
#include "foundation/Palette.h"
#include "foundation/SymbolCache.h"
#include "foundation/TextMeasure.h"
#include "island/IslandDrawing.h"
#include "island/IslandGeometry.h"
#include "island/IslandNotices.h"
#include "island/NoticeMetrics.h"
#include "island/PagelessSources.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Kind = RecordingSurface::Kind;

Notice notice(NoticeTone tone, const QString& agent, const QString& title, const QString& status, int count = 0)
{
    return Notice { .id = QStringLiteral("n"), .tone = tone, .agent = agent, .title = title, .status = status, .count = count };
}

bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) < 0.005 && std::abs(a.greenF() - b.greenF()) < 0.005
        && std::abs(a.blueF() - b.blueF()) < 0.005;
}

// A 1512-point screen: the hole lies at (654, 1015, 204, 38) in view points; the island starts closed
// with the cat, (582, 1015, 332, 38).
class NoticeDrawingTest : public ::testing::Test, public IslandFixture {
protected:
    std::unique_ptr<IslandController> c;

    void SetUp() override
    {
        IslandController::Environment parts = env();
        parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
        c = island(parts);
    }
    IslandNotices& notices() { return c->notices(); }
    // The notices as they stand, with the widening at rest at `v`.
    void widenTo(double v)
    {
        IslandNotices::NoticeState shown = notices().state();
        shown.widening = Tween::resting(v);
        notices().follow(*c, shown);
    }
    RectF hole() { return IslandGeometry::hole(*c); }
    RectF closed()
    {
        const IslandNotices::NoticeState held = notices().state();
        IslandNotices::NoticeState none = held;
        none.notice.reset();
        notices().follow(*c, none);
        RectF r = c->geometry().collapsedRect(*c);
        notices().follow(*c, held);
        return r;
    }

    // The notice fully shown, presented `elapsed` seconds ago.
    void show(const Notice& n, double elapsed = 5, double v = 1)
    {
        IslandNotices::NoticeState shown = notices().state();
        shown.notice = n;
        shown.widening = Tween::resting(v);
        shown.presentedAt = uptime - elapsed;
        notices().follow(*c, shown);
    }

    RecordingSurface draw(bool reduceMotion = false)
    {
        RecordingSurface surface;
        NoticeDrawing::drawNotice(*c, surface, c->geometry().collapsedRect(*c), reduceMotion);
        return surface;
    }
};

std::vector<QString> texts(const RecordingSurface& surface)
{
    std::vector<QString> out;
    for (const auto& call : surface.callsOf(Kind::text))
        out.push_back(call.text);
    return out;
}

// --- Lines ------------------------------------------------------------------------------------------------

TEST_F(NoticeDrawingTest, LinesOfAgentAndPlainNotices)
{
    struct Row {
        const char* name;
        Notice notice;
        QString first;
        QString second;
    };
    const Row rows[] = {
        { "agent in capitals with a count", notice(NoticeTone::done, "CLAUDE", "proj", "完成了", 3),
            QStringLiteral("Claude Code 完成了"), QStringLiteral("proj  ×3") },
        { "count 1 shows no ×", notice(NoticeTone::done, "claude", "proj", "完成了", 1), QStringLiteral("Claude Code 完成了"),
            QStringLiteral("proj") },
        { "count 0 or below shows no ×", notice(NoticeTone::error, "codex", "proj", "Error", -4), QStringLiteral("Codex Error"),
            QStringLiteral("proj") },
        { "a plain notice keeps its count out", notice(NoticeTone::info, "notify", "Build", "Done", 5), QStringLiteral("Build"),
            QStringLiteral("Done") },
        { "an empty agent is plain", notice(NoticeTone::info, "", "Title", "Status"), QStringLiteral("Title"), QStringLiteral("Status") },
        { "an unknown agent is plain", notice(NoticeTone::done, "gemini", "Title", "Status", 4), QStringLiteral("Title"),
            QStringLiteral("Status") },
    };
    for (const Row& row : rows) {
        NoticeDrawing::Lines lines = NoticeDrawing::noticeLines(row.notice);
        EXPECT_EQ(lines.first, row.first) << row.name;
        EXPECT_EQ(lines.second, row.second) << row.name;
    }
}

// --- Geometry ---------------------------------------------------------------------------------------------

TEST_F(NoticeDrawingTest, TheClosedIslandGrowsSymmetricallyUpToTheTextCap)
{
    RectF base = closed();
    ASSERT_EQ(base, RectF(582, 1015, 332, 38));

    // Nothing shown or nothing visible: unchanged.
    EXPECT_EQ(NoticeDrawing::withNotice(*c, base), base);
    show(notice(NoticeTone::info, "notify", QString(200, u'W'), "x"), 5, 0.001);
    EXPECT_EQ(NoticeDrawing::withNotice(*c, base), base);

    // A very wide title: 420 + 78 about the hole's centre, 50 taller, the top kept.
    show(notice(NoticeTone::info, "notify", QString(200, u'W'), "x"));
    RectF wide = NoticeDrawing::withNotice(*c, base);
    EXPECT_NEAR(wide.width, 498, 1e-9);
    EXPECT_NEAR(wide.midX(), hole().midX(), 1e-9);
    EXPECT_DOUBLE_EQ(wide.height, 88);
    EXPECT_DOUBLE_EQ(wide.maxY(), base.maxY());
    // The geometry's closed island takes the same step.
    EXPECT_EQ(c->geometry().collapsedRect(*c), wide);

    // Half visible: half way there.
    show(notice(NoticeTone::info, "notify", QString(200, u'W'), "x"), 5, 0.5);
    RectF half = NoticeDrawing::withNotice(*c, base);
    EXPECT_NEAR(half.minX(), base.minX() + 0.5 * (wide.minX() - base.minX()), 1e-9);
    EXPECT_DOUBLE_EQ(half.height, 63);

    // A short notice never shrinks the island: it wants the closed width about the hole, so the side
    // that already reaches further (the cat's, on the left) stays and the other grows to match.
    show(notice(NoticeTone::info, "notify", "Hi", "x"));
    RectF small = NoticeDrawing::withNotice(*c, base);
    EXPECT_DOUBLE_EQ(small.minX(), base.minX());
    EXPECT_DOUBLE_EQ(small.maxX(), hole().midX() + base.width / 2);
    EXPECT_GT(small.maxX(), base.maxX());

    // A notice of 300 points: wider than the cat's left side but symmetric only where the island allows.
    QString title(1, u'W');
    while (measureText(title, NoticeMetrics::titleFont()).width < 300)
        title += u'W';
    double w = measureText(title, NoticeMetrics::titleFont()).width;
    show(notice(NoticeTone::info, "notify", title, "x"));
    RectF mid = NoticeDrawing::withNotice(*c, base);
    EXPECT_NEAR(mid.minX(), hole().midX() - (w + 78) / 2, 1e-9);
    EXPECT_NEAR(mid.maxX(), hole().midX() + (w + 78) / 2, 1e-9);
}

// --- Drawing ----------------------------------------------------------------------------------------------

TEST_F(NoticeDrawingTest, BadgeColourAndGlyphByToneAndAgent)
{
    struct Row {
        const char* name;
        Notice notice;
        QColor colour;
        NoticeDrawing::Badge::Glyph glyph;
        QString symbol;
    };
    using Glyph = NoticeDrawing::Badge::Glyph;
    const Row rows[] = {
        { "done", notice(NoticeTone::done, "claude", "t", "s"), DS::done(), Glyph::check, {} },
        { "waiting", notice(NoticeTone::waiting, "claude", "t", "s"), DS::waiting(), Glyph::symbol, "hand.raised.fill" },
        { "error", notice(NoticeTone::error, "claude", "t", "s"), DS::error(), Glyph::cross, {} },
        { "message", notice(NoticeTone::message, "wechat", "t", "s"), QColor::fromRgbF(0.03f, 0.76f, 0.38f), Glyph::symbol,
            "message.fill" },
        { "external", notice(NoticeTone::info, "notify", "t", "s"), QColor::fromRgbF(1, 0.62f, 0.27f), Glyph::symbol, "bell.fill" },
        { "sticky", notice(NoticeTone::info, "sticky", "t", "s"), DS::running(), Glyph::symbol, "bell.fill" },
        // Regression: a finished pomodoro block showed the done check mark instead of its own symbol.
        { "pomodoro focus done", notice(NoticeTone::done, "symbol:timer", "t", "s"), DS::done(), Glyph::symbol, "timer" },
        { "pomodoro break done", notice(NoticeTone::done, "symbol:cup.and.saucer.fill", "t", "s"), DS::done(),
            Glyph::symbol, "cup.and.saucer.fill" },
        { "update", notice(NoticeTone::info, "symbol:arrow.down", "t", "s"), DS::running(), Glyph::symbol, "arrow.down" },
        { "other info", notice(NoticeTone::info, "claude", "t", "s"), DS::running(), Glyph::symbol, "info" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NoticeDrawing::Badge badge = NoticeDrawing::badge(row.notice);
        EXPECT_TRUE(sameColour(badge.color, row.colour));
        EXPECT_EQ(badge.glyph, row.glyph);
        EXPECT_EQ(badge.symbol, row.symbol);

        // Drawn: the disc and the ring in that colour.
        show(row.notice);
        RecordingSurface surface = draw();
        auto fills = surface.callsOf(Kind::fill);
        ASSERT_FALSE(fills.empty());
        EXPECT_TRUE(sameColour(fills[0].color, row.colour));
        EXPECT_NEAR(fills[0].color.alphaF(), 0.16, 0.005);
        auto strokes = surface.callsOf(Kind::stroke);
        ASSERT_FALSE(strokes.empty());
        EXPECT_TRUE(sameColour(strokes[0].color, row.colour));
        EXPECT_EQ(strokes[0].cap, LineCap::round);
        EXPECT_NEAR(strokes[0].bounds.width, 23, 0.01);
        // A symbol is an image; the check mark and the cross are pen strokes filled as outlines.
        bool symbol = row.glyph == Glyph::symbol;
        EXPECT_EQ(surface.callsOf(Kind::image).size(), symbol ? 1u : 0u);
        EXPECT_EQ(strokes.size(), 1u);
        EXPECT_EQ(fills.size(), symbol ? 1u : 2u);
        if (!symbol)
            EXPECT_TRUE(sameColour(fills[1].color, row.colour));
    }
}

TEST_F(NoticeDrawingTest, TheCheckAndCrossGrowWithTheGlyphProgress)
{
    // G = ease((e − 0.44) / 0.24); at e = 0.44 + 0.24·x the eased fraction is CubicBezier's at x. The
    // pen is 2.4 wide with round ends, so the drawn outline reaches 1.2 past the line's ends.
    for (double x : { 0.05, 0.5, 1.0 }) {
        SCOPED_TRACE(x);
        double g = CubicBezier::standard().value(x);
        double e = 0.44 + 0.24 * x;

        show(notice(NoticeTone::done, "claude", "t", "s"), e);
        auto check = draw().callsOf(Kind::fill);
        ASSERT_EQ(check.size(), 2u);
        PointF centre = check[0].bounds.center();
        double d1 = std::hypot(4.4, 4.5);
        double d2 = std::hypot(8.1, 9);
        double drawn = g * (d1 + d2);
        // The pen's far end: along the first leg, or past the corner along the second.
        PointF end = drawn <= d1 ? PointF { centre.x - 6 + 4.4 * drawn / d1, centre.y + 0.5 - 4.5 * drawn / d1 }
                                 : PointF { centre.x - 1.6 + 8.1 * (drawn - d1) / d2, centre.y - 4 + 9 * (drawn - d1) / d2 };
        EXPECT_NEAR(check[1].bounds.minX(), centre.x - 6 - 1.2, 0.05);
        EXPECT_NEAR(check[1].bounds.maxX(), end.x + 1.2, 0.05);

        show(notice(NoticeTone::error, "claude", "t", "s"), e);
        auto cross = draw().callsOf(Kind::fill);
        ASSERT_EQ(cross.size(), 2u);
        EXPECT_NEAR(cross[1].bounds.width, 2 * g * 5 + 2.4 * (g > 0 ? 1 : 0), 0.3);
        EXPECT_NEAR(cross[1].bounds.height, cross[1].bounds.width, 0.05);
    }
}

TEST_F(NoticeDrawingTest, TheRowFadesAsTheIslandOpens)
{
    show(notice(NoticeTone::info, "notify", "Title", "Status"));
    c->open().snapTo(0.2);
    auto lines = draw().callsOf(Kind::text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].color.alphaF(), 0.4, 0.005);
    EXPECT_NEAR(lines[1].color.alphaF(), 0.55 * 0.4, 0.005);
    c->open().snapTo(1.0 / 3);
    EXPECT_TRUE(draw().calls().empty());
    c->open().snapTo(0);
    widenTo(0.01);
    EXPECT_TRUE(draw().calls().empty());
}

TEST_F(NoticeDrawingTest, LinesAndEmptyStatus)
{
    show(notice(NoticeTone::done, "claude", "proj", "Done", 3));
    RecordingSurface surface = draw();
    EXPECT_EQ(texts(surface), (std::vector<QString> { QStringLiteral("Claude Code Done"), QStringLiteral("proj  ×3") }));
    auto lines = surface.callsOf(Kind::text);
    EXPECT_EQ(lines[0].font, NoticeMetrics::titleFont());
    EXPECT_EQ(lines[1].font, NoticeMetrics::statusFont());
    // Line 2 is white at 0.55; line 1 sits above it.
    EXPECT_NEAR(lines[1].color.alphaF(), 0.55, 0.005);
    EXPECT_GT(lines[0].bounds.y, lines[1].bounds.y);
    // The text starts 38 after the badge's left edge.
    RectF island = c->geometry().collapsedRect(*c);
    double content = std::min(420.0, NoticeDrawing::linesWidth(NoticeDrawing::noticeLines(*notices().notice()))) + 38;
    EXPECT_NEAR(lines[0].bounds.x, island.midX() - content / 2 + 38, 1e-9);

    show(notice(NoticeTone::info, "notify", "Only", ""));
    EXPECT_EQ(texts(draw()), std::vector<QString> { QStringLiteral("Only") });
}

TEST_F(NoticeDrawingTest, AWideTitleIsCutWithAnEllipsis)
{
    QString title(200, u'W');
    show(notice(NoticeTone::info, "notify", title, "x"));
    auto lines = draw().callsOf(Kind::text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].text.endsWith(u'…'));
    RectF island = c->geometry().collapsedRect(*c);
    double tx = lines[0].bounds.x;
    EXPECT_LE(measureText(lines[0].text, NoticeMetrics::titleFont()).width, island.maxX() - 16 - tx);
}

TEST_F(NoticeDrawingTest, AnUnknownSymbolDrawsDiscAndRingOnly)
{
    show(notice(NoticeTone::info, "symbol:no.such.symbol", "t", "s"));
    RecordingSurface surface = draw();
    EXPECT_EQ(surface.callsOf(Kind::fill).size(), 1u);
    EXPECT_EQ(surface.callsOf(Kind::stroke).size(), 1u);
    EXPECT_TRUE(surface.callsOf(Kind::image).empty());
}

TEST_F(NoticeDrawingTest, ReducedMotionShowsEverythingCompleteAtOnce)
{
    show(notice(NoticeTone::done, "claude", "proj", "Done"), 0);
    RecordingSurface moving = draw(false);
    EXPECT_TRUE(moving.callsOf(Kind::stroke).empty());
    EXPECT_TRUE(moving.callsOf(Kind::fill).empty());
    EXPECT_TRUE(moving.callsOf(Kind::text).empty());

    RecordingSurface reduced = draw(true);
    ASSERT_EQ(reduced.callsOf(Kind::stroke).size(), 1u);
    auto fills = reduced.callsOf(Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    // The whole check mark, from 6 left of the centre to 6.5 right of it, with the pen's round ends.
    EXPECT_NEAR(fills[1].bounds.width, 12.5 + 2.4, 0.05);
    EXPECT_EQ(reduced.callsOf(Kind::text).size(), 2u);
}

TEST_F(NoticeDrawingTest, TheRingClosesClockwiseFromTheTop)
{
    // Rendered at scale 2: a quarter of the ring drawn covers the upper right of the badge only.
    // The curve rises fast: find the moment the ring is three eighths round.
    double x = 0;
    while (CubicBezier::standard().value(x) < 0.375)
        x += 0.001;
    show(notice(NoticeTone::done, "claude", "proj", "Done"), 0.08 + 0.42 * x);
    double r = CubicBezier::standard().value(x);
    ASSERT_GT(r, 0.25);
    ASSERT_LT(r, 0.5);
    RectF island = c->geometry().collapsedRect(*c);
    testsupport::ViewImage image(1512, 1053);
    QPainter painter(&image.image());
    {
        QPainterSurface surface(painter, image.height());
        NoticeDrawing::drawNotice(*c, surface, island, false);
    }
    painter.end();
    double content = std::min(420.0, NoticeDrawing::linesWidth(NoticeDrawing::noticeLines(*notices().notice()))) + 38;
    PointF centre { island.midX() - content / 2 + 13, hole().minY() - 24 };
    // Right of the centre on the ring (a quarter turn clockwise): drawn. Left (three quarters): not yet.
    EXPECT_GT(image.at(centre.x + 11.5, centre.y).alphaF(), 0.5);
    EXPECT_LT(image.at(centre.x - 11.5, centre.y).alphaF(), 0.25);
}

TEST_F(NoticeDrawingTest, OnlyClickableNoticesMoreThanHalfShownTakeThePointer)
{
    PointF below { hole().midX(), hole().minY() - 3 };
    struct Row {
        const char* agent;
        bool clickable;
    };
    const Row rows[] = { { "wechat", true }, { "whatsapp", true }, { "sticky", true }, { "symbol:arrow.down", true },
        { "claude", false }, { "notify", false }, { "symbol:timer", false } };
    for (const Row& row : rows) {
        show(notice(NoticeTone::message, QString::fromUtf8(row.agent), "t", "s"));
        EXPECT_EQ(NoticeDrawing::overChatNotice(*c, below), row.clickable) << row.agent;
    }
    show(notice(NoticeTone::message, "wechat", "t", "s"), 5, 0.5);
    EXPECT_FALSE(NoticeDrawing::overChatNotice(*c, below));
    show(notice(NoticeTone::message, "wechat", "t", "s"), 5, 0.51);
    EXPECT_TRUE(NoticeDrawing::overChatNotice(*c, below));
    EXPECT_FALSE(NoticeDrawing::overChatNotice(*c, { hole().midX(), hole().minY() + 1 }));
}

// The frame drawing draws the notice through its default source.
TEST_F(NoticeDrawingTest, TheIslandFrameDrawsTheNoticeRow)
{
    IslandController::Environment parts = env();
    parts.geometry = std::make_shared<IslandGeometry>(std::make_shared<PagelessGeometrySources>());
    auto drawing = std::make_shared<IslandDrawing>();
    parts.drawing = drawing;
    c = island(parts);
    show(notice(NoticeTone::info, "notify", "Build finished", "ok"));
    RecordingSurface surface;
    drawing->draw(*c, surface);
    std::vector<QString> all = texts(surface);
    EXPECT_NE(std::find(all.begin(), all.end(), QStringLiteral("Build finished")), all.end());
}

} // namespace
