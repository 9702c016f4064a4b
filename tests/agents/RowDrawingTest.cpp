#include "agents/RowDrawing.h"

#include "DrawingSupport.h"
#include "agents/SessionUI.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/LayoutResult.h"

#include <gtest/gtest.h>

using namespace drawing;
using testsupport::ViewImage;

namespace {

const QString minus = QString(QChar(0x2212));

Piece twoLinePiece()
{
    Piece p;
    p.id = 7;
    p.project = "tarnlight";
    p.agent = AgentKind::claude;
    p.state = SessionState::running;
    p.pill = SessionState::running;
    p.step = "Editing RowDrawing.cpp";
    p.stepSymbol = "pencil";
    p.elapsed = 75;
    p.add = 12;
    p.del = 3;
    p.contextPercent = 40;
    return p;
}

BarPlace barOf(const Piece& piece, bool compact = false, double width = 400)
{
    BarPlace bar;
    bar.id = piece.id;
    bar.state = piece.state;
    bar.row = layoutTerminalRow(piece, 10, width, compact);
    bar.hit = bar.row.plate;
    bar.replyW = width - stepTextX;
    return bar;
}

class RowDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { ReduceMotion::setForced(false); }
    void TearDown() override { ReduceMotion::setForced(std::nullopt); }

    RecordingSurface record(const BarPlace& bar, const TerminalsInput& input) const
    {
        RecordingSurface s;
        drawRow(s, canvas, bar, input);
        return s;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    WidgetCanvas canvas = canvasAt(20, 300);
};

TEST_F(RowDrawingTest, PlateOnlyWithHoverOrPressAndBrighterWhenPressed)
{
    const BarPlace bar = barOf(twoLinePiece());
    const RectF plate = canvas.rect(bar.row.plate);

    TerminalsInput idle;
    EXPECT_TRUE(fillsAt(record(bar, idle), plate).empty());

    struct Case {
        const char* name;
        double hover;
        double press;
        double clearness;
        double alpha;
    };
    for (const Case& c : {
             Case { "hovered", 1, 0, 0, 0.06 },
             Case { "hovered on a clear island", 0.5, 0, 1, 0.06 },
             Case { "pressed without hover", 0, 1, 0, 0.06 * 1.6 },
             Case { "half pressed, clear", 0, 0.5, 0.5, 0.09 * 0.5 * 1.3 },
         }) {
        SCOPED_TRACE(c.name);
        TerminalsInput input;
        input.clearness = c.clearness;
        if (c.hover > 0)
            input.rowHover[bar.id] = c.hover;
        if (c.press > 0) {
            input.rowPress = c.press;
            input.rowPressID = bar.id;
        }
        RecordingSurface s = record(bar, input);
        std::vector<Call> plates = fillsAt(s, plate);
        ASSERT_EQ(plates.size(), 1u);
        EXPECT_NEAR(plates[0].color.alphaF(), c.alpha, 1e-3);
        EXPECT_EQ(plates[0].color.rgb(), QColor(Qt::white).rgb());
        EXPECT_TRUE(sameRect(s.drawings().front().bounds, plate)) << "the plate comes first";
    }

    // A press on another row lights nothing here.
    TerminalsInput other;
    other.rowPress = 1;
    other.rowPressID = 99;
    EXPECT_TRUE(fillsAt(record(bar, other), plate).empty());
}

TEST_F(RowDrawingTest, PressShrinksAboutThePlateCentreUnlessMotionIsReduced)
{
    const BarPlace bar = barOf(twoLinePiece());
    const RectF plate = canvas.rect(bar.row.plate);
    const RectF dot = canvas.rect(RectF(0, bar.row.line1 - 3, 6, 6));
    TerminalsInput input;
    input.rowPress = 1;
    input.rowPressID = bar.id;

    RecordingSurface pressed = record(bar, input);
    ASSERT_EQ(pressed.callsOf(Kind::save).size(), pressed.callsOf(Kind::restore).size());
    EXPECT_EQ(pressed.calls().back().kind, Kind::restore);
    const double s = 0.985;
    const RectF shrunk(plate.midX() + (dot.x - plate.midX()) * s, plate.midY() + (dot.y - plate.midY()) * s,
        6 * s, 6 * s);
    EXPECT_EQ(fillsAt(pressed, shrunk, 1e-4).size(), 1u);
    EXPECT_TRUE(fillsAt(pressed, dot, 1e-4).empty());
    // The plate itself is not shrunk.
    EXPECT_EQ(fillsAt(pressed, plate).size(), 1u);

    ReduceMotion::setForced(true);
    RecordingSurface still = record(bar, input);
    EXPECT_EQ(still.callsOf(Kind::save).size(), record(bar, {}).callsOf(Kind::save).size()) << "no save for a shrink";
    EXPECT_EQ(fillsAt(still, dot, 1e-6).size(), 1u);
}

TEST_F(RowDrawingTest, DotFollowsStateAndBreath)
{
    struct Case {
        const char* name;
        SessionState state;
        double breath;
        double canvasAlpha;
        double alpha;
    };
    for (const Case& c : {
             Case { "idle", SessionState::idle, 0.3, 1, 0.9 },
             Case { "idle, faded", SessionState::idle, 0.3, 0.5, 0.45 },
             Case { "running breathes", SessionState::running, 0.3, 1, 0.3 },
             Case { "waiting holds", SessionState::waiting, 0.3, 1, 1 },
         }) {
        SCOPED_TRACE(c.name);
        Piece piece = twoLinePiece();
        piece.state = c.state;
        BarPlace bar = barOf(piece);
        WidgetCanvas faded = canvas;
        faded.alpha = c.canvasAlpha;
        TerminalsInput input;
        input.breath = c.breath;
        RecordingSurface s;
        drawRow(s, faded, bar, input);
        std::vector<Call> dots = fillsAt(s, faded.rect(RectF(0, bar.row.line1 - 3, 6, 6)));
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_NEAR(dots[0].color.alphaF(), c.alpha, 1e-3);
        EXPECT_EQ(dots[0].color.rgb(), SessionUI::color(c.state).rgb());
    }
}

TEST_F(RowDrawingTest, RunningBadgeRingFollowsBreath)
{
    BarPlace bar = barOf(twoLinePiece());
    auto ringAlpha = [&](double breath) {
        TerminalsInput input;
        input.breath = breath;
        RecordingSurface s = record(bar, input);
        const RectF badge = canvas.rect(RectF(14, bar.row.line1 - 10, 20, 20));
        for (const Call& c : s.callsOf(Kind::stroke))
            if (near(c.bounds.midX(), badge.midX(), 0.5) && c.bounds.width > badge.width + 2)
                return c.color.alphaF();
        return -1.0f;
    };
    EXPECT_NEAR(ringAlpha(1), 1.0, 1e-3);
    EXPECT_NEAR(ringAlpha(0), 0.45, 1e-3);
}

TEST_F(RowDrawingTest, PillTakesTheRowStateNotThePillState)
{
    Piece piece = twoLinePiece();
    piece.pill = SessionState::running;
    BarPlace bar = barOf(piece);
    bar.state = SessionState::error;
    ASSERT_FALSE(bar.row.pill.isEmpty());
    ASSERT_FALSE(bar.row.pillIdle);
    TerminalsInput input;
    input.clearness = 1;
    RecordingSurface s = record(bar, input);
    std::vector<Call> capsule = fillsAt(s, canvas.rect(bar.row.pillFrame));
    ASSERT_EQ(capsule.size(), 1u);
    EXPECT_EQ(capsule[0].color.rgb(), QColor(255, 69, 58).rgb());
    EXPECT_NEAR(capsule[0].color.alphaF(), 0.26, 1e-3);
    const Call* label = textCall(s, bar.row.pill);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color.rgb(), QColor(255, 69, 58).rgb());
    EXPECT_NEAR(label->bounds.x, canvas.originX + bar.row.pillFrame.x + 7, 1e-6);
}

TEST_F(RowDrawingTest, RemovedCountFollowsTheAddedCount)
{
    const QFont diff = systemFont(11, FontWeight::medium);
    BarPlace both = barOf(twoLinePiece());
    ASSERT_EQ(both.row.addLabel, "+12");
    ASSERT_EQ(both.row.delLabel, minus + "3");
    RecordingSurface s = record(both, {});
    ASSERT_NE(textCall(s, "+12"), nullptr);
    ASSERT_NE(textCall(s, minus + "3"), nullptr);
    EXPECT_NEAR(textCall(s, "+12")->bounds.x, canvas.originX + both.row.diffX, 1e-6);
    EXPECT_NEAR(textCall(s, minus + "3")->bounds.x,
        canvas.originX + both.row.diffX + std::ceil(measureText("+12", diff).width) + 4, 1e-6);
    EXPECT_EQ(textCall(s, "+12")->color.rgb(), SessionUI::addText().rgb());
    EXPECT_EQ(textCall(s, minus + "3")->color.rgb(), SessionUI::delText().rgb());

    Piece onlyRemoved = twoLinePiece();
    onlyRemoved.add.reset();
    BarPlace bar = barOf(onlyRemoved);
    ASSERT_TRUE(bar.row.addLabel.isEmpty());
    RecordingSurface r = record(bar, {});
    ASSERT_NE(textCall(r, bar.row.delLabel), nullptr);
    EXPECT_NEAR(textCall(r, bar.row.delLabel)->bounds.x, canvas.originX + bar.row.diffX, 1e-6);
}

TEST_F(RowDrawingTest, StepLineSitsAtFixedPlaces)
{
    BarPlace bar = barOf(twoLinePiece());
    ASSERT_TRUE(bar.row.line2);
    const double line2 = *bar.row.line2;
    RecordingSurface s = record(bar, {});
    const Call* text = textCall(s, bar.row.step);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->bounds.x, canvas.originX + stepTextX, 1e-6);
    EXPECT_EQ(text->color.rgb(), Ink::title().rgb());

    const RectF slot = canvas.rect(RectF(43, line2 - 5, 10, 10));
    // Regression: the text started at 48, under the symbol, which covered its first letter.
    EXPECT_GE(text->bounds.minX(), slot.maxX() + 2);
    bool found = false;
    for (const Call& c : s.callsOf(Kind::image))
        if (near(c.bounds.midX(), slot.midX(), 1e-6) && near(c.bounds.midY(), slot.midY(), 1e-6)
            && c.bounds.width <= slot.width + 1e-6 && c.bounds.height <= slot.height + 1e-6)
            found = true;
    EXPECT_TRUE(found) << "the pencil fits the 10-point slot, centred";

    bar.row.stepError = true;
    RecordingSurface failed = record(bar, {});
    ASSERT_NE(textCall(failed, bar.row.step), nullptr);
    EXPECT_EQ(textCall(failed, bar.row.step)->color.rgb(), QColor(255, 69, 58).rgb());
    EXPECT_NEAR(textCall(failed, bar.row.step)->color.alphaF(), 0.9, 1e-3);
}

TEST_F(RowDrawingTest, OneLineRowHasNoStepLineEvenWithAnError)
{
    Piece piece = twoLinePiece();
    piece.stepIsError = true;
    BarPlace bar = barOf(piece, true);
    ASSERT_FALSE(bar.row.line2);
    bar.row.stepError = true;
    RecordingSurface s = record(bar, {});
    EXPECT_EQ(textCall(s, piece.step), nullptr);
    for (const Call& c : s.callsOf(Kind::text))
        EXPECT_NE(c.color.rgb(), QColor(255, 69, 58).rgb()) << c.text.toStdString();
}

TEST_F(RowDrawingTest, BadInputDrawsWithoutBreakingTheRow)
{
    BarPlace bar = barOf(twoLinePiece());
    bar.row.stepSymbol = "no.such.symbol";
    bar.row.project = QString(10000, QLatin1Char('x'));
    bar.row.step = "line\rwith\x1b[31m controls";
    bar.replyW = std::nan("");
    TerminalsInput input;
    input.breath = std::nan("");
    input.clearness = -std::numeric_limits<double>::infinity();
    input.rowHover[bar.id] = std::nan("");
    RecordingSurface s = record(bar, input);
    const RectF slot = canvas.rect(RectF(43, *bar.row.line2 - 5, 10, 10));
    for (const Call& c : s.callsOf(Kind::image))
        EXPECT_FALSE(near(c.bounds.midY(), slot.midY(), 1e-6)) << "an unknown symbol draws nothing";
    bool cut = false;
    for (const Call& c : s.callsOf(Kind::text)) {
        if (c.text.startsWith("xxx")) {
            cut = true;
            EXPECT_TRUE(c.text.endsWith(QChar(0x2026)));
            EXPECT_LT(c.text.size(), 200);
        }
        EXPECT_NE(c.text, bar.row.step) << "no room (NaN) cuts the step away";
    }
    EXPECT_TRUE(cut);
    for (const Call& c : s.callsOf(Kind::fill))
        EXPECT_TRUE(std::isfinite(c.color.alphaF()));
}

// The ring's point at an angle, measured clockwise on screen from twelve o'clock.
PointF onRing(const RectF& square, double radius, double clockwiseDegrees)
{
    const double a = (90 - clockwiseDegrees) * std::numbers::pi / 180;
    return { square.midX() + radius * std::cos(a), square.midY() + radius * std::sin(a) };
}

TEST_F(RowDrawingTest, GaugeRunsClockwiseFromTwelveInTheLevelColour)
{
    struct Case {
        const char* name;
        int percent;
        // Whether paint of the level colour (not the faint track) shows at 12, 3, 6 and 9 o'clock.
        bool at12, at3, at6, at9;
        QColor level;
    };
    for (const Case& c : {
             Case { "a quarter", 25, true, true, false, false, Ink::title() },
             Case { "eighty is orange", 80, true, true, true, true, QColor(255, 159, 10) },
             Case { "ninety-five is red", 95, true, true, true, true, QColor(255, 69, 58) },
             Case { "full is a closed circle", 100, true, true, true, true, QColor(255, 69, 58) },
             Case { "one percent is the track alone", 1, false, false, false, false, Ink::title() },
         }) {
        SCOPED_TRACE(c.name);
        BarPlace bar;
        bar.id = 1;
        bar.row.line1 = 20;
        bar.row.context = c.percent;
        bar.row.contextX = 20;
        bar.row.agent = AgentKind::terminal;
        ViewImage view(80, 40);
        WidgetCanvas at = canvasAt(0, 40);
        paint(view, [&](Surface& s) { drawRow(s, at, bar, {}); });
        const RectF square = at.rect(RectF(20, 15, 10, 10));
        const double radius = (10 - 1.5) / 2;
        const bool expect[] = { c.at12, c.at3, c.at6, c.at9 };
        for (int i = 0; i < 4; ++i) {
            // 12 and 3 o'clock are tested a little inside their quarter, so a round cap cannot decide.
            const double degrees = i * 90 + (i == 0 ? 6 : i == 1 ? 2 : 0);
            const PointF p = onRing(square, radius, degrees);
            const QColor px = view.at(p.x, p.y);
            SCOPED_TRACE(i * 3);
            if (expect[i]) {
                EXPECT_GT(px.alpha(), 150);
                EXPECT_NEAR(px.red(), c.level.red(), 40);
                EXPECT_NEAR(px.green(), c.level.green(), 40);
                EXPECT_NEAR(px.blue(), c.level.blue(), 40);
            } else {
                EXPECT_LT(px.alpha(), 90) << "only the track";
                EXPECT_GT(px.alpha(), 0) << "the track is there";
            }
        }
    }
}

}
