/*
 * Checks the battery widget's texts, colours, layouts and drawing. Most tests draw into a
 * RecordingSurface and search its calls for texts, strokes and fills, while the ring and the bolt
 * are painted into an image and judged by sampled pixels. The static helpers of BatteryWidget are
 * tested directly, and where possible the same values are then looked for in the drawn result. The
 * draws share one widget instance, so what differs between them is the canvas, the placement, the
 * size and the context.
 */
#include "widgets/battery/BatteryWidget.h"

#include "foundation/L10n.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace {

using Kind = RecordingSurface::Kind;
using B = BatteryStatus;

// Built at the first call and not during static initialisation, then shared by the tests. As one
// test switches languages between draws, the widget would fail it by keeping texts from an earlier
// draw.
BatteryWidget& widget()
{
    static BatteryWidget w(WidgetRegistry::fields(WidgetKind::battery));
    return w;
}

// A widget whose top-left corner sits at view (0, viewHeight): widget and view x coincide.
WidgetCanvas canvasFor(double viewHeight, double alpha = 1)
{
    // The callers pass the same height here as in the size they draw, so the widget fills the view
    // from top to bottom.
    return WidgetCanvas { 0, viewHeight, 1, 1, 1, alpha, std::nullopt, 0 };
}

// Carries just what these tests vary. Default times mean that no estimate is known, and the menu
// bar's 38 equals the ear height used below.
WidgetContext context(std::optional<BatteryStatus> battery, BatteryTimes times = {}, double menuBar = 38)
{
    WidgetContext ctx;
    ctx.battery = battery;
    ctx.batteryTimes = times;
    ctx.menuBar = menuBar;
    return ctx;
}

// Reduces the recorded text calls to their strings, for comparisons that do not care about font or
// position.
std::vector<QString> texts(const RecordingSurface& s)
{
    std::vector<QString> out;
    for (const auto& call : s.callsOf(Kind::text))
        out.push_back(call.text);
    return out;
}

// Compares whole strings: "50", which the tall card draws on its own, does not match "50%".
bool hasText(const RecordingSurface& s, const QString& text)
{
    for (const QString& t : texts(s))
        if (t == text)
            return true;
    return false;
}

// Returns the first call with this exact text, for checks of its font and position.
RecordingSurface::Call textCall(const RecordingSurface& s, const QString& text)
{
    for (const auto& call : s.callsOf(Kind::text))
        if (call.text == text)
            return call;
    // Notes the failure and goes on, because FAIL would need a function that returns void. The
    // caller then compares against a default call, so a missing text can cause further failures
    // after this one.
    ADD_FAILURE() << "no text " << text.toStdString();
    return {};
}

TEST(BatteryWidget, RegistryFields)
{
    const WidgetFields& f = WidgetRegistry::fields(WidgetKind::battery);
    EXPECT_EQ(f.symbol, QStringLiteral("battery.75percent"));
    EXPECT_EQ(f.defaultSize, WidgetSize::small);
    EXPECT_EQ(f.sizes, (std::vector<WidgetSize> { WidgetSize::small, WidgetSize::medium, WidgetSize::large }));
    EXPECT_TRUE(f.fitsEar);
    EXPECT_EQ(widget().title(), L(QStringLiteral("电量")));
    WidgetContext ctx;
    // The height is the same for two quite different sets of arguments, so it must not depend on
    // them.
    EXPECT_EQ(widget().bodyHeight(300, 10, ctx), 52);
    EXPECT_EQ(widget().bodyHeight(0, 0, ctx), 52);
}

// ---- ear

TEST(BatteryWidgetEar, TheBarNeedsEightyTwoPointsBesideTheText)
{
    // The same font as the wide ear's text. The width is rounded up to a whole number, which keeps
    // the sums below exact, so positions can be compared with plain equality.
    const QFont font = systemFont(13, FontWeight::medium);
    const double tw = std::ceil(measureText(QStringLiteral("50%"), font).width);
    const B half { 0.5, false };

    // The smallest ear that still has the bar. Its text ends 8 points before the right edge, so it
    // starts at 82 + tw - 8 - tw = 74.
    BatteryWidget::Ear wide = BatteryWidget::ear(82 + tw, half);
    EXPECT_TRUE(wide.bar);
    EXPECT_EQ(wide.barWidth, 28);
    EXPECT_EQ(wide.textX, 82 + tw - 8 - tw);
    // One point less drops the bar, and the text then starts at a fixed 24 instead of being
    // aligned to the right.
    BatteryWidget::Ear narrow = BatteryWidget::ear(81 + tw, half);
    EXPECT_FALSE(narrow.bar);
    EXPECT_EQ(narrow.textX, 24);
    // Without a reading: the dash, narrow, however wide the ear.
    BatteryWidget::Ear none = BatteryWidget::ear(400, std::nullopt);
    EXPECT_FALSE(none.bar);
    EXPECT_EQ(none.text, QStringLiteral("—"));

    // Drawn: the wide ear strokes the glyph, fills its bar and writes 13 pt; the narrow one 12 pt.
    RecordingSurface s;
    widget().draw(s, canvasFor(38), Placement::leftEar, { 82 + tw, 38 }, context(half));
    EXPECT_EQ(textCall(s, "50%").font.pointSizeF(), 13);
    EXPECT_EQ(textCall(s, "50%").bounds.x, 82 + tw - 8 - tw);
    // Cleared between draws, since textCall would otherwise find the text of the earlier draw
    // first.
    s.clear();
    widget().draw(s, canvasFor(38), Placement::rightEar, { 81 + tw, 38 }, context(half));
    EXPECT_EQ(textCall(s, "50%").font.pointSizeF(), 12);
    EXPECT_EQ(textCall(s, "50%").bounds.x, 24);
    s.clear();
    widget().draw(s, canvasFor(38), Placement::leftEar, { 400, 38 }, context(std::nullopt));
    EXPECT_EQ(texts(s), std::vector<QString> { QStringLiteral("—") });
    EXPECT_TRUE(s.callsOf(Kind::stroke).empty()) << "no glyph without a reading";
}

// The state colour and the bar colour are separate because they change at different charges.
struct ColourCase {
    const char* name;
    B status;
    QColor state;
    QColor bar;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatteryColours : public testing::TestWithParam<ColourCase> { };

// Tests the two colour functions alone, without drawing.
TEST_P(BatteryColours, StateAndBar)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(BatteryWidget::stateColor(c.status), c.state);
    EXPECT_EQ(BatteryWidget::barColor(c.status), c.bar);
}

INSTANTIATE_TEST_SUITE_P(Table, BatteryColours,
    testing::Values(ColourCase { "TenIsError", { 0.1, false }, QColor(255, 69, 58), QColor(255, 59, 48) },
        ColourCase { "TwentyIsWaiting", { 0.2, false }, QColor(255, 176, 32), QColor(255, 59, 48) },
        ColourCase { "TwentyOneIsDone", { 0.21, false }, QColor(52, 199, 89), QColor(226, 226, 222) },
        ColourCase { "ChargingLowIsDone", { 0.05, true }, QColor(52, 199, 89), QColor(52, 199, 89) }),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

// ---- texts

TEST(BatteryWidgetText, LeftText)
{
    // Both directions are set, so the expected text shows that a charging battery takes the time
    // to full. At 0.996, which rounds to 100 percent, the estimate gives way to the text for a
    // full battery; at 0.994, which rounds to 99, it is still shown.
    const BatteryTimes thirty { 30, 30 };
    EXPECT_EQ(BatteryWidget::leftText({ 0.996, true }, thirty), L(QStringLiteral("已充满")));
    EXPECT_EQ(BatteryWidget::leftText({ 0.994, true }, thirty), L10n::format(QStringLiteral("%@ 后充满"), { "0:30" }));
    EXPECT_EQ(BatteryWidget::leftText({ 0.994, true }, {}), L(QStringLiteral("充电中")));
    // 125 minutes are 2 hours and 5 minutes: the minutes are padded to two digits and the hours
    // are not.
    EXPECT_EQ(BatteryWidget::leftText({ 0.5, false }, { std::nullopt, 125 }),
        L10n::format(QStringLiteral("还能用 %@"), { "2:05" }));
    EXPECT_EQ(BatteryWidget::leftText({ 0.5, false }, { 125, std::nullopt }), L(QStringLiteral("使用电池")))
        << "the time to full says nothing while on the battery";
    EXPECT_EQ(BatteryWidget::clockText(125), QStringLiteral("2:05"));
    EXPECT_EQ(BatteryWidget::clockText(600), QStringLiteral("10:00"));
    // Zero and negative estimates count as unknown, so that no card shows a time of 0:00 or less.
    EXPECT_EQ(BatteryWidget::minutesLeft(false, { std::nullopt, 0 }), std::nullopt);
    EXPECT_EQ(BatteryWidget::minutesLeft(false, { std::nullopt, -3 }), std::nullopt);
}

// ---- layouts

TEST(BatteryWidgetCard, LayoutAndInset)
{
    using L = BatteryWidget::Layout;
    // A height of 136 is still not tall and 137 is, even when the card is only 100 wide. Among the
    // lower cards the width decides: 300 is wide and 136 is compact.
    EXPECT_EQ(BatteryWidget::layout({ 300, 136 }), L::wide);
    EXPECT_EQ(BatteryWidget::layout({ 100, 137 }), L::tall);
    EXPECT_EQ(BatteryWidget::layout({ 136, 136 }), L::compact);
    // The inset steps from 12 to 14 at a width of 120, so 119 and 120 are the values on either
    // side.
    EXPECT_EQ(BatteryWidget::inset(119), 12);
    EXPECT_EQ(BatteryWidget::inset(120), 14);

    // The tall card's title follows the inset.
    for (double W : { 119.0, 120.0 }) {
        RecordingSurface s;
        widget().draw(s, canvasFor(200), Placement::body, { W, 200 }, context(B { 0.5, false }));
        // The title starts 17 points after the inset: at 29 for width 119 and at 31 for width 120.
        // It is taken from the widget because L means the layout type inside this test and hides
        // the translation function.
        EXPECT_EQ(textCall(s, widget().title()).bounds.x, BatteryWidget::inset(W) + 17) << W;
    }
}

TEST(BatteryWidgetCard, TimeLeftInTheTallAndWideCards)
{
    // Only the time to empty is set, as the battery is running down. The tall card splits label
    // and time into separate texts, whereas the wide card joins them in one line.
    const auto ctx = context(B { 0.5, false }, { std::nullopt, 125 });
    RecordingSurface tall;
    widget().draw(tall, canvasFor(200), Placement::body, { 160, 200 }, ctx);
    EXPECT_TRUE(hasText(tall, QStringLiteral("2:05")));
    EXPECT_TRUE(hasText(tall, L(QStringLiteral("还能用"))));
    EXPECT_TRUE(hasText(tall, L(QStringLiteral("使用电池"))));
    EXPECT_TRUE(hasText(tall, QStringLiteral("50")));

    RecordingSurface wide;
    widget().draw(wide, canvasFor(120), Placement::body, { 300, 120 }, ctx);
    EXPECT_TRUE(hasText(wide, L10n::format(QStringLiteral("还能用 %@"), { "2:05" })));

    // Without an estimate the tall card keeps its second row and shows a dash as the value.
    RecordingSurface unknown;
    widget().draw(unknown, canvasFor(200), Placement::body, { 160, 200 }, context(B { 0.5, false }));
    EXPECT_TRUE(hasText(unknown, QStringLiteral("—")));
}

// What each card says of a reading: the tall card's two rows and the wide and compact cards' line.
struct StateTextCase {
    const char* name;
    BatteryStatus status;
    BatteryTimes times;
    // Together with the next two fields this describes the tall card's rows.
    const char* state; // keys of the texts, or the text itself where it is a number
    const char* secondLabel;
    const char* secondValue;
    // Shared by the wide and the compact card, and equal to what leftText returns.
    const char* line;
    bool lineIsFormat = false; // `line` is a format filled with the clock text of 2:05
};

void PrintTo(const StateTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatteryStateTexts : public testing::TestWithParam<StateTextCase> { };

TEST_P(BatteryStateTexts, EachCardSaysWhatTheBatteryDoes)
{
    const StateTextCase& c = GetParam();
    // The loop repeats the case in six languages, because the expected texts are looked up by key
    // and must match in each of them.
    for (AppLanguage language : { AppLanguage::en, AppLanguage::de, AppLanguage::zhHans, AppLanguage::zhHant,
             AppLanguage::ja, AppLanguage::ko }) {
        // Must come before the lookups below: expected and drawn texts have to be made under the
        // same language.
        L10nScope scope { language, QStringLiteral("DE") };
        SCOPED_TRACE(AppLanguages::rawValue(language).toStdString());
        // Turns a table entry into the expected text. The dash and entries that begin with a
        // digit, such as "2:05", stay as they are; the others are translated. An entry must not be
        // empty, because front() needs a character.
        auto text = [](const char* key) {
            const QString k = QString::fromUtf8(key);
            return k == QStringLiteral("—") || k.front().isDigit() ? k : L(k);
        };
        const QString line = c.lineIsFormat ? L10n::format(QString::fromUtf8(c.line), { QStringLiteral("2:05") })
                                            : text(c.line);
        // The rows are first compared with the table and then searched for in the drawing, which
        // separates a wrong text from one that was not drawn.
        BatteryWidget::TallRows rows = BatteryWidget::tallRows(c.status, c.times);
        EXPECT_EQ(rows.state, text(c.state));
        EXPECT_EQ(rows.secondLabel, text(c.secondLabel));
        EXPECT_EQ(rows.secondValue, text(c.secondValue));
        EXPECT_EQ(BatteryWidget::leftText(c.status, c.times), line);

        // One surface per card, so that a text drawn by one layout cannot satisfy the check of
        // another.
        RecordingSurface tall, wide, compact;
        widget().draw(tall, canvasFor(200), Placement::body, { 160, 200 }, context(c.status, c.times));
        widget().draw(wide, canvasFor(120), Placement::body, { 300, 120 }, context(c.status, c.times));
        widget().draw(compact, canvasFor(120), Placement::body, { 120, 120 }, context(c.status, c.times));
        EXPECT_TRUE(hasText(tall, rows.state));
        EXPECT_TRUE(hasText(tall, rows.secondLabel));
        EXPECT_TRUE(hasText(tall, rows.secondValue));
        EXPECT_TRUE(hasText(wide, line));
        EXPECT_TRUE(hasText(compact, line));
        if (c.status.heldOnPower) {
            // Regression: a battery held on power read as one running down.
            for (const RecordingSurface* s : { &tall, &wide, &compact }) {
                EXPECT_FALSE(hasText(*s, L(QStringLiteral("使用电池"))));
                EXPECT_FALSE(hasText(*s, L(QStringLiteral("还能用"))));
            }
        }
    }
}

// When full on power, the tall card still says that it charges, with a dash for the time, while
// the one-line cards say that it is full. A held battery shows its power connection in the second
// row instead of a time, and its stray 600 minutes must appear nowhere.
INSTANTIATE_TEST_SUITE_P(Table, BatteryStateTexts,
    testing::Values(
        StateTextCase { "RunningDownWithAnEstimate", B { 0.5, false }, { std::nullopt, 125 }, "使用电池", "还能用",
            "2:05", "还能用 %@", true },
        StateTextCase { "RunningDownWithoutAnEstimate", B { 0.5, false }, {}, "使用电池", "还能用", "—", "使用电池" },
        StateTextCase { "ChargingWithAnEstimate", B { 0.5, true }, { 125, std::nullopt }, "充电中", "充满还要", "2:05",
            "%@ 后充满", true },
        StateTextCase { "ChargingWithoutAnEstimate", B { 0.5, true }, {}, "充电中", "充满还要", "—", "充电中" },
        StateTextCase { "FullOnPower", B { 1.0, true }, {}, "充电中", "充满还要", "—", "已充满" },
        StateTextCase { "HeldAtALimitOnPower", B { 0.8, false, true }, {}, "未在充电", "电源", "已接通", "未在充电" },
        // A driver's stray estimate while held is no time left.
        StateTextCase { "HeldWithAStrayEstimate", B { 0.6, false, true }, { std::nullopt, 600 }, "未在充电", "电源",
            "已接通", "未在充电" }),
    [](const testing::TestParamInfo<StateTextCase>& info) { return info.param.name; });

TEST(BatteryWidgetCard, FullyChargedInWideAndCompact)
{
    // The first size gives the wide layout and the second the compact one. The estimate of 12
    // minutes must vanish at 0.996 and appear as "0:12" at 0.994.
    for (SizeF size : { SizeF { 300, 120 }, SizeF { 120, 120 } }) {
        RecordingSurface s;
        widget().draw(
            s, canvasFor(size.height), Placement::body, size, context(B { 0.996, true }, { 12, std::nullopt }));
        EXPECT_TRUE(hasText(s, L(QStringLiteral("已充满")))) << size.width;
        s.clear();
        widget().draw(
            s, canvasFor(size.height), Placement::body, size, context(B { 0.994, true }, { 12, std::nullopt }));
        EXPECT_TRUE(hasText(s, L10n::format(QStringLiteral("%@ 后充满"), { "0:12" }))) << size.width;
    }
}

TEST(BatteryWidgetCard, NoReadingDrawsThePlaceholder)
{
    RecordingSurface s;
    widget().draw(s, canvasFor(120), Placement::body, { 300, 120 }, context(std::nullopt));
    EXPECT_TRUE(hasText(s, L(QStringLiteral("没有电池"))));
    // The ring is drawn with strokes, so an empty list means that not even its track appears.
    EXPECT_TRUE(s.callsOf(Kind::stroke).empty());
}

TEST(BatteryWidgetCard, AnAlmostEmptyBatteryDrawsTheTrackOnly)
{
    RecordingSurface s;
    widget().draw(s, canvasFor(120), Placement::body, { 300, 120 }, context(B { 0.0005, false }));
    // The track is one stroke and the charge a second one on top. At 0.0005 the charge is left
    // out, as a round cap would make even a tiny arc show as a dot; at 0.002 it is drawn. The
    // ASSERT guards the indexing that follows.
    ASSERT_EQ(s.callsOf(Kind::stroke).size(), 1u);
    EXPECT_EQ(s.callsOf(Kind::stroke)[0].color, DS::track());
    s.clear();
    widget().draw(s, canvasFor(120), Placement::body, { 300, 120 }, context(B { 0.002, false }));
    ASSERT_EQ(s.callsOf(Kind::stroke).size(), 2u);
    EXPECT_EQ(s.callsOf(Kind::stroke)[1].cap, LineCap::round);
}

TEST(BatteryWidgetCard, FadedOutCardDrawsNothing)
{
    // With an alpha of 0.005 nothing at all may be recorded, although the context holds a full set
    // of values to draw.
    RecordingSurface s;
    widget().draw(s, canvasFor(200, 0.005), Placement::body, { 160, 200 }, context(B { 0.5, true }, { 30, {} }));
    EXPECT_TRUE(s.drawings().empty());
}

// The ring at scale 2: a quarter charge runs clockwise from the top, so the right side is coloured and
// the left holds only the faint track.
TEST(BatteryWidgetCard, RingRunsClockwiseFromTheTop)
{
    testsupport::ViewImage view(160, 200);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        // Slightly more than a quarter: 0.26 of the circle is 93.6 degrees, so the arc passes the
        // rightmost point instead of ending on it.
        widget().draw(surface, canvasFor(200), Placement::body, { 160, 200 }, context(B { 0.26, false }));
    }
    // Ring centre (80, 80) in widget points is view (80, 120); radius 40.
    const QColor right = view.at(120, 120);
    const QColor left = view.at(40, 120);
    // View y grows upwards, so the top of the ring is 120 + 40 = 160 and the bottom, sampled
    // below, is 120 - 40 = 80.
    const QColor top = view.at(80, 160);
    EXPECT_GT(right.green(), 150);
    EXPECT_GT(right.alpha(), 200);
    EXPECT_GT(top.alpha(), 200);
    EXPECT_LT(left.alpha(), 60) << "only the track on the left";
    EXPECT_LT(view.at(80, 80).alpha(), 60) << "nothing at the bottom";
}

// ---- glyph

TEST(BatteryGlyph, LevelNeedsMoreThanFourTenthsOfAPoint)
{
    // Body 15 wide, inset 11.8: 0.4 / 11.8 of a charge is exactly 0.4 points.
    const RectF r { 0, 0, 18, 10 };
    // The cap is one fill and the level a second, so the number of fills tells whether the level
    // was drawn. Exactly 0.4 points is not enough, while 0.41 is.
    RecordingSurface s;
    drawBatteryGlyph(s, r, 0.4 / 11.8, false, 1);
    EXPECT_EQ(s.callsOf(Kind::fill).size(), 1u) << "the cap only";
    s.clear();
    drawBatteryGlyph(s, r, 0.41 / 11.8, false, 1);
    EXPECT_EQ(s.callsOf(Kind::fill).size(), 2u);
    s.clear();
    // Three glyphs that must draw nothing: one almost transparent, one only 4 points wide and one
    // only 3 points high. They share a surface because a single drawing from any of them fails the
    // check.
    drawBatteryGlyph(s, r, 0.5, false, 0.02);
    drawBatteryGlyph(s, { 0, 0, 4, 10 }, 0.5, false, 1);
    drawBatteryGlyph(s, { 0, 0, 18, 3 }, 0.5, false, 1);
    EXPECT_TRUE(s.drawings().empty());
}

TEST(BatteryGlyph, BoltIsDarkInsideTheBodyWithItsPointUp)
{
    testsupport::ViewImage view(120, 80);
    // A large glyph, so that the sampled points lie well away from the blurred edges of the
    // shapes.
    const RectF r { 10, 10, 100, 60 };
    {
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        drawBatteryGlyph(surface, r, 1, true, 1);
    }
    // Cap 11.1 wide: the body is 87.9 × 60; the bolt's box is inset by 28 % and 16 %.
    const double bw = 100 - 100.0 / 9 - 1;
    // The insets apply on both sides, which leaves 44 % of the width and 68 % of the height: about
    // 38.7 by 40.8 points, starting near (34.6, 19.6).
    const RectF box { 10 + 0.28 * bw, 10 + 0.16 * 60, bw * 0.44, 60 * 0.68 };
    // u runs from the left and v from the bottom of the box, so v 0.9 is near the top.
    auto at = [&](double u, double v) { return view.at(box.minX() + u * box.width, box.minY() + v * box.height); };
    // Both tests demand a nearly opaque pixel, so a spot that nothing was painted on counts as
    // neither dark nor light.
    auto dark = [](const QColor& c) { return c.alpha() > 200 && c.red() < 60; };
    auto light = [](const QColor& c) { return c.alpha() > 200 && c.red() > 200; };
    // Near the top the bolt narrows towards u 0.58; near the bottom towards u 0.34.
    EXPECT_TRUE(dark(at(0.536, 0.9))) << "the point at the top";
    // At the same height as the upper point but to its left, where the full level must show
    // through. The pair fails if the bolt is mirrored or upside down.
    EXPECT_TRUE(light(at(0.25, 0.9)));
    EXPECT_TRUE(dark(at(0.40, 0.1))) << "the lower point";
    EXPECT_TRUE(light(at(0.7, 0.1)));
    EXPECT_TRUE(dark(at(0.5, 0.5)));
    // Five points left of the box is still inside the body, which begins at x 10.
    EXPECT_TRUE(light(view.at(box.minX() - 5, box.midY()))) << "the level around the bolt";
}

}
