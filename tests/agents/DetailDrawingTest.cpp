/*
 * Checks how the terminal detail page, its rows, copy buttons and summary line are drawn. Most
 * tests place a page or a row by hand, draw it onto a recording surface and look up the recorded
 * fills, texts and gradients by position or text. Where the order of stops, an arc's direction or
 * kept images matter, they paint into an image and read pixels instead. The fixture's input
 * carries clock, hover, press and clearness into the drawing, so a test sets it before it draws
 * and later steps inherit what earlier ones left. Expected places are worked out in widget points,
 * which run downward, and turned into view coordinates, which run upward.
 */
#include "agents/DetailDrawing.h"

#include "DrawingSupport.h"
#include "agents/DetailLayout.h"
#include "agents/DetailRows.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "support/UncachedSurface.h"
#include "island/CubicBezier.h"
#include "widgets/LayoutResult.h"
#include "support/ImageDifference.h"

#include <QPainter>
#include <gtest/gtest.h>

using testsupport::largestDifference;

using namespace drawing;
using namespace DetailKinds;
using testsupport::ViewImage;

namespace {

// Counts are drawn with U+2212, not the hyphen, so a search for "-2" would miss them.
const QString minus = QString(QChar(0x2212));
const QColor redColor(255, 69, 58);

// Rounded up to a whole point as the drawing does it. Positions are compared to within 1e-6, so an
// unrounded width would fail them.
double widthOf(const QString& t, const QFont& f) { return std::ceil(measureText(t, f).width); }

// y counts from the top of the scrolled content, not from the widget. reveal is the row's place in
// the staggered opening, where 0 comes first.
DetailDrawRow rowOf(DetailKind kind, double y, double height, int reveal = 0) { return { std::move(kind), y, height, reveal }; }

// A page with a viewport from y 60 to 160 in a 300-point widget.
DetailPlace pageWith(std::vector<DetailDrawRow> rows, double contentHeight = 100, double scroll = 0)
{
    DetailPlace p;
    p.id = 1;
    p.backRect = RectF(0, 3, 70, 26);
    p.project = "tarnlight";
    p.projectX = 78;
    p.projectW = 100;
    p.projectY = 16;
    p.pill = "Running";
    p.pillFrame = RectF(186, 7, 60, 18);
    p.state = SessionState::running;
    p.elapsed = "3:12";
    p.elapsedX = 270;
    p.viewport = RectF(0, 60, 300, 100);
    p.contentHeight = contentHeight;
    // The 100 is the viewport's height: content of 400 can scroll by 300, content of 100 not at
    // all. A test that sets another viewport must work this out again.
    p.maxScroll = std::max(0.0, contentHeight - 100);
    p.scroll = scroll;
    p.rows = std::move(rows);
    p.bottomRect = RectF(38, 176, 224, 48);
    p.errorY = 164;
    p.totalHeight = 224;
    return p;
}

// The reduce-motion override outlives a single test, so it is forced off before each one and
// released after it. Tests that force it on inside a loop rely on this.
class DetailDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { ReduceMotion::setForced(false); }
    void TearDown() override { ReduceMotion::setForced(std::nullopt); }

    // Draws the whole page with the input as it stands at the call and hands back the recording,
    // so two calls can be compared after a change of input.
    RecordingSurface page(const DetailPlace& p) const
    {
        RecordingSurface s;
        drawTerminalDetail(s, canvas, p, input);
        return s;
    }

    // Draws one row with its top at the top of the canvas and no page around it, so expected
    // places are the row's own coordinates.
    RecordingSurface row(const DetailKind& kind, double width = 300) const
    {
        RecordingSurface s;
        drawDetailRow(s, canvas, kind, width, input.clearness, input.breath, input);
        return s;
    }

    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    WidgetCanvas canvas = canvasAt(0, 500);
    TerminalsInput input;
};

// The view y of the text centred on midY of a canvas whose top is at `top`.
double textOriginY(const WidgetCanvas& c, const QFont& font, double midY)
{
    // The recorded y is the lower edge of the line box, and view y grows upward. A box 16 high
    // centred on 8 under a top of 500 ends at 500 - (8 + 8) = 484.
    return c.topY - (midY + lineBox(font) / 2) * c.scaleY;
}

// A row starts 0.06 after the opening plus 0.025 for each reveal step and takes 0.18. The first
// runs from 0.06 to 0.24, and the third, with reveal 2, from 0.11 to 0.29. At 0.15 the first is
// thus 0.09 / 0.18 = 0.5 of the way, before easing.
TEST_F(DetailDrawingTest, RowsRevealOneAfterAnotherWhileOpening)
{
    DetailPlace p = pageWith({ rowOf(Heading { "First", {} }, 0, 16, 0), rowOf(Heading { "Third", {} }, 20, 16, 2) });
    input.detailOpening = true;
    const CubicBezier ease = CubicBezier::standard();
    struct Case {
        const char* name;
        double age;
        bool reduce;
        bool opening;
        std::optional<double> first; // p of the first row, none when not drawn
        std::optional<double> third;
    };
    for (const Case& c : {
             Case { "before the start", 0.05, false, true, std::nullopt, std::nullopt },
             Case { "halfway through the first", 0.15, false, true, ease.value(0.5), ease.value((0.15 - 0.11) / 0.18) },
             Case { "the third not yet", 0.11, false, true, ease.value(0.05 / 0.18), std::nullopt },
             Case { "first settled at 0.24", 0.24, false, true, 1.0, ease.value((0.24 - 0.11) / 0.18) },
             Case { "third settled at 0.29", 0.29, false, true, 1.0, 1.0 },
             Case { "closing shows all", 0.0, false, false, 1.0, 1.0 },
             Case { "reduce motion shows all", 0.0, true, true, 1.0, 1.0 },
         }) {
        SCOPED_TRACE(c.name);
        ReduceMotion::setForced(c.reduce);
        input.detailAge = c.age;
        input.detailOpening = c.opening;
        RecordingSurface s = page(p);
        auto check = [&](const QString& name, double y, std::optional<double> expected) {
            const Call* call = textCall(s, name);
            // A row less than 0.02 visible is not drawn at all, so there must be no call rather
            // than a very faint one.
            if (!expected || *expected < 0.02) {
                EXPECT_EQ(call, nullptr) << name.toStdString();
                return;
            }
            ASSERT_NE(call, nullptr) << name.toStdString();
            EXPECT_NEAR(call->color.alphaF(), *expected, 2e-3);
            // Rows rise into place from 4 points below: at an eased value of 0.5 a row still sits
            // 2 points low.
            const double slide = (1 - *expected) * 4;
            WidgetCanvas rowCanvas = canvas;
            // The 60 is the viewport's top, since the row's y counts from the content.
            rowCanvas.topY -= 60 + y + slide;
            EXPECT_NEAR(call->bounds.y, textOriginY(rowCanvas, DetailFont::heading(), 8), 1e-6);
        };
        check("First", 0, c.first);
        check("Third", 20, c.third);
    }
}

TEST_F(DetailDrawingTest, ConnectingLineIgnoresTheViewportButIsClipped)
{
    // Two dots far below the viewport, and a last dot with no line under it.
    Timeline a { "Edit", "a.cpp", "", false, false, 0, 0, 412.0 };
    // This row's dot is what the line above ends on: its top at 400 plus 12 to the dot's centre
    // gives the 412 in a.
    Timeline b { "Read", "b.cpp", "", false, false, 0, 0, std::nullopt };
    DetailPlace p = pageWith({ rowOf(a, 300, 24), rowOf(b, 400, 24) }, 500);
    RecordingSurface s = page(p);
    // from = 300 + 12 + 60, to = 412 + 60.
    std::vector<Call> lines = fillsAt(s, canvas.rect(RectF(3.5, 372, 1, 100)));
    ASSERT_EQ(lines.size(), 1u);
    // The line is drawn although both its rows are culled, because a line can cross the viewport
    // while the rows at its ends lie outside. The clip then cuts it to what is visible.
    EXPECT_NEAR(lines[0].color.alphaF(), 0.1, 1e-3);
    EXPECT_EQ(textCall(s, "Edit"), nullptr) << "the rows themselves are culled";
    const std::vector<Call>& calls = s.calls();
    auto clip = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == Kind::clip; });
    ASSERT_NE(clip, calls.end());
    EXPECT_TRUE(sameRect(clip->bounds, canvas.rect(p.viewport)));
    const std::vector<Call> fills = s.callsOf(Kind::fill);
    // Lines are told from other fills by their width of 1. The last row has no end for a line, so
    // a second fill of that width would be wrong.
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const Call& c) { return near(c.bounds.width, 1); }), 1)
        << "nothing below the last dot";
}

// A fade appears when more than half a point is hidden on its side. Content of 400 scrolls by 300
// at most, so 299.6 leaves 0.4 below and no bottom fade, and a scroll of exactly 0.5 gives no top
// fade yet.
TEST_F(DetailDrawingTest, EdgeFadesFollowTheScroll)
{
    struct Case {
        const char* name;
        double content;
        double scroll;
        bool top;
        bool bottom;
    };
    for (const Case& c : {
             Case { "nothing to scroll", 100, 0, false, false },
             Case { "at the top", 400, 0, false, true },
             Case { "half a point down", 400, 0.5, false, true },
             Case { "in the middle", 400, 150, true, true },
             Case { "within half a point of the end", 400, 299.6, true, false },
             Case { "at the end", 400, 300, true, false },
         }) {
        SCOPED_TRACE(c.name);
        RecordingSurface s = page(pageWith({ rowOf(Heading { "H", {} }, 0, 16) }, c.content, c.scroll));
        std::vector<Call> fades = s.callsOf(Kind::linearGradient);
        const RectF topStrip = canvas.rect(RectF(0, 60, 300, 12));
        const RectF bottomStrip = canvas.rect(RectF(0, 148, 300, 12));
        EXPECT_EQ(std::count_if(fades.begin(), fades.end(), [&](const Call& f) { return sameRect(f.bounds, topStrip); }),
            c.top ? 1 : 0);
        EXPECT_EQ(std::count_if(fades.begin(), fades.end(), [&](const Call& f) { return sameRect(f.bounds, bottomStrip); }),
            c.bottom ? 1 : 0);
        for (const Call& f : fades) {
            ASSERT_EQ(f.stops.size(), 2u);
            // The gradient runs upward in view coordinates, so stop 0 is the lower end. The
            // viewport's edge is therefore stop 1 in the top strip and stop 0 in the bottom one.
            const bool isTop = sameRect(f.bounds, topStrip);
            // Opaque at the viewport's edge, clear toward its inside.
            EXPECT_NEAR(f.stops[isTop ? 1 : 0].color.alphaF(), Ink::bodyAlpha(), 1e-3);
            EXPECT_EQ(f.stops[isTop ? 0 : 1].color.alpha(), 0);
            EXPECT_LT(f.start.y, f.end.y);
        }
    }
}

// The same fades in pixels, painted over white: the body's colour at each edge of the viewport, nearly
// clear 12 points in.
TEST_F(DetailDrawingTest, EdgeFadesDarkenTowardTheViewportEdgeInPixels)
{
    // Scrolled to 150 of 300, the page shows both fades at once.
    DetailPlace p = pageWith({ rowOf(Heading { "H", {} }, 0, 16) }, 400, 150);
    ViewImage view(320, 520);
    {
        QPainter painter(&view.image());
        // White makes the two ends easy to tell apart in the red channel: the dark body gives a
        // low value, and a clear fade leaves nearly 255.
        painter.fillRect(QRectF(0, 0, 320, 520), Qt::white);
    }
    paint(view, [&](Surface& s) { drawTerminalDetail(s, canvas, p, input); });
    // Takes a widget y and samples halfway across the page, well away from the heading's text and
    // the scroll knob.
    auto red = [&](double widgetY) { return view.at(canvas.originX + 150, canvas.topY - widgetY).red(); };
    struct Case {
        const char* name;
        double atEdge;
        double inside;
    };
    for (const Case& c : { Case { "top edge", 60.5, 71.5 }, Case { "bottom edge", 159.5, 148.5 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(red(c.atEdge), 40) << "the body's colour at the edge";
        EXPECT_GT(red(c.inside), 200) << "nearly clear toward the inside";
    }
}

// In proportion the knob would be 100 * 100 / 1000 = 10 points high, but it is never under 18. At
// the full scroll of 900 its top is 160 - 18 = 142, so the floor must not push it past the
// viewport's end.
TEST_F(DetailDrawingTest, KnobHasAFloorAndSpansTheViewport)
{
    for (double scroll : { 0.0, 900.0 }) {
        SCOPED_TRACE(scroll);
        RecordingSurface s = page(pageWith({ rowOf(Heading { "H", {} }, 0, 16) }, 1000, scroll));
        const double y = scroll == 0 ? 60 : 160 - 18;
        const RectF knob = canvas.rect(RectF(297, y, 3, 18));
        EXPECT_EQ(fillsAt(s, knob).size(), 1u);
        // Outside the clip: after the restore.
        const std::vector<Call>& calls = s.calls();
        auto restore = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind == Kind::restore; });
        // The count above has shown that the knob exists. Without that check a missing knob would
        // give end(), and the comparison below would pass.
        auto drawn = std::find_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == Kind::fill && sameRect(c.bounds, knob); });
        EXPECT_LT(restore, drawn);
    }
    RecordingSurface none = page(pageWith({ rowOf(Heading { "H", {} }, 0, 16) }, 100, 0));
    for (const Call& c : none.callsOf(Kind::fill))
        EXPECT_FALSE(near(c.bounds.width, 3) && near(c.bounds.x, 297));
}

// This page comes from the layout instead of pageWith, so layout and drawing are checked together.
// The error flag is set as well, and the ended state must win: no red text is left although an
// error was reported.
TEST_F(DetailDrawingTest, EndedPageHasNoPillButtonOrErrorLine)
{
    Piece piece;
    piece.id = 4;
    piece.project = "tarnlight";
    piece.agent = AgentKind::claude;
    piece.state = SessionState::done;
    piece.pill = SessionState::done;
    input.detailID = 4;
    input.detailT = 1;
    input.detailEnded = true;
    input.detailError = true;
    input.detailPiece = piece;
    DetailPlace ended = placeTerminalDetail(piece, input, 300, 400, 0, 100);
    ASSERT_TRUE(ended.ended);
    RecordingSurface s = page(ended);
    EXPECT_EQ(textCall(s, "Done"), nullptr);
    EXPECT_EQ(textCall(s, "Go to terminal"), nullptr);
    for (const Call& c : s.callsOf(Kind::text))
        EXPECT_NE(c.color.rgb(), redColor.rgb()) << c.text.toStdString();
    EXPECT_NE(textCall(s, "Session ended"), nullptr);
}

// The press scale of the input runs from 1 to 0.97 and the button's own from 1 to 0.98. Halfway,
// at 0.985, the button is at 0.99, and 0.9 is held at 0.98. The button shrinks about its centre,
// and its title with it: 13 points become 12.74.
TEST_F(DetailDrawingTest, BottomButtonPressScaleAndHover)
{
    DetailPlace p = pageWith({});
    const RectF button = canvas.rect(*p.bottomRect);
    struct Case {
        const char* name;
        bool pressed;
        double pressScale;
        bool reduce;
        double scale;
    };
    for (const Case& c : {
             Case { "not pressed", false, 0.97, false, 1 },
             Case { "pressed, not moved yet", true, 1, false, 1 },
             Case { "pressed halfway", true, 0.985, false, 0.99 },
             Case { "pressed fully", true, 0.97, false, 0.98 },
             Case { "pressed beyond", true, 0.9, false, 0.98 },
             Case { "reduce motion", true, 0.97, true, 1 },
         }) {
        SCOPED_TRACE(c.name);
        ReduceMotion::setForced(c.reduce);
        input.pressed = c.pressed ? std::optional(IslandButton::of(IslandButton::Kind::detailGo)) : std::nullopt;
        input.pressScale = c.pressScale;
        RecordingSurface s = page(p);
        const RectF scaled(button.midX() - button.width * c.scale / 2, button.midY() - button.height * c.scale / 2,
            button.width * c.scale, button.height * c.scale);
        EXPECT_EQ(fillsAt(s, scaled, 1e-4).size(), 1u);
        const Call* title = textCall(s, "Go to terminal");
        ASSERT_NE(title, nullptr);
        EXPECT_NEAR(title->font.pointSizeF(), 13 * c.scale, 1e-3);
    }

    // The last case left reduce motion on and the button pressed. Both are undone so that the
    // checks below see hover alone.
    ReduceMotion::setForced(false);
    input.pressed.reset();
    // Hover is held between 0 and 1, then adds up to 0.08: the bottom button goes from 0.16 to
    // 0.24, so 0.5 gives 0.2 and 5 gives no more than 1 would. The back button stays 0.06 fainter
    // throughout.
    for (auto [hover, alpha] : { std::pair { 5.0, 0.24 }, { -1.0, 0.16 }, { 0.5, 0.2 } }) {
        input.detailBottomHover = hover;
        input.detailBackHover = hover;
        RecordingSurface s = page(p);
        ASSERT_EQ(fillsAt(s, button).size(), 1u);
        EXPECT_NEAR(fillsAt(s, button)[0].color.alphaF(), alpha, 1e-3);
        EXPECT_NEAR(fillsAt(s, canvas.rect(p.backRect))[0].color.alphaF(), alpha - 0.06, 1e-3);
    }
}

// swap is how far the icon has turned into the check mark, label how visible "Copied" is. The
// label is at the same 0.78 both 0.05 after the copy and 0.05 before the end, so it comes and goes
// alike. The flash is over at copiedUntil itself, not just after it. Reduce motion keeps the check
// mark and leaves out the label.
TEST_F(DetailDrawingTest, CopyFlashAmounts)
{
    const IslandButton command = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    const IslandButton output = IslandButton::of(IslandButton::Kind::detailCopyOutput);
    input.copiedButton = command;
    input.copiedUntil = 101.2; // copied at 100
    struct Case {
        const char* name;
        double now;
        bool reduce;
        IslandButton button;
        double swap;
        double label;
        double tolerance;
    };
    // The moments in between get a tolerance of 0.02 because the values there are rounded; the
    // held and finished ones must match exactly or nearly so.
    for (const Case& c : {
             Case { "just after", 100.05, false, command, 0.93, 0.78, 0.02 },
             Case { "label held at 0.2", 100.2, false, command, 1, 1, 1e-9 },
             Case { "label held at 0.99", 100.99, false, command, 1, 1, 1e-9 },
             Case { "fading out", 101.15, false, command, 1, 0.78, 0.02 },
             Case { "over at 1.2", 101.2, false, command, 0, 0, 0 },
             Case { "reduce motion", 100.5, true, command, 1, 0, 0 },
             Case { "the other button", 100.5, false, output, 0, 0, 0 },
         }) {
        SCOPED_TRACE(c.name);
        ReduceMotion::setForced(c.reduce);
        input.uptime = c.now;
        CopyFlash f = copyFlash(c.button, input);
        EXPECT_NEAR(f.swap, c.swap, c.tolerance);
        EXPECT_NEAR(f.label, c.label, c.tolerance);
    }
}

// At 100.5, half a second after the copy, the change of icons is complete, so one image is drawn
// and not two blended ones. The label stands left of the button and ends 6 points before it.
TEST_F(DetailDrawingTest, CopyButtonIconsLabelAndHover)
{
    const IslandButton command = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    const RectF r(200, 10, 24, 24);
    input.copiedButton = command;
    input.copiedUntil = 101.2;
    input.uptime = 100.5;
    input.hover = command;
    RecordingSurface s;
    drawCopyButton(s, canvas, r, command, input);
    EXPECT_EQ(fillsAt(s, canvas.rect(r)).size(), 1u);
    const Call* label = textCall(s, "Copied");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->bounds.x, 200 - 6 - widthOf("Copied", DetailFont::summary()), 1e-6);
    EXPECT_EQ(s.callsOf(Kind::image).size(), 1u) << "the check mark alone";

    // Hovering another button must give this one no plate, and without a copied button it goes
    // back to one icon and no label.
    input.hover = IslandButton::of(IslandButton::Kind::detailCopyOutput);
    input.copiedButton.reset();
    RecordingSurface plain;
    drawCopyButton(plain, canvas, r, command, input);
    EXPECT_TRUE(fillsAt(plain, canvas.rect(r)).empty());
    EXPECT_EQ(plain.callsOf(Kind::image).size(), 1u);
    EXPECT_TRUE(plain.callsOf(Kind::text).empty());
}

// Lines are 16 apart with centres at 8, 24 and 40. The empty middle line draws nothing but keeps
// its place, so the third stays at 40. A symbol moves the text in by 18, and an empty symbol name
// leaves it at 0.
TEST_F(DetailDrawingTest, NoteLinesAndIndent)
{
    RecordingSurface s = row(Note { "first\n\nthird", "info.circle" });
    std::vector<Call> lines = textsOf(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].bounds.y, textOriginY(canvas, DetailFont::body(), 8), 1e-6);
    EXPECT_NEAR(lines[1].bounds.y, textOriginY(canvas, DetailFont::body(), 40), 1e-6);
    for (const Call& c : lines)
        EXPECT_NEAR(c.bounds.x, 18, 1e-6);
    RecordingSurface plain = row(Note { "one", "" });
    ASSERT_EQ(textsOf(plain).size(), 1u);
    EXPECT_NEAR(textsOf(plain)[0].bounds.x, 0, 1e-6);
}

TEST_F(DetailDrawingTest, TimelineEntries)
{
    input.breath = 0.4;
    RecordingSurface s = row(Timeline { "Bash", "npm test", "12s", true, true, 0, 0, std::nullopt });
    // The dot is 6 wide with its centre at (4, 12), the point the connecting lines start from and
    // run to.
    std::vector<Call> dots = fillsAt(s, canvas.rect(RectF(1, 9, 6, 6)));
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].color.rgb(), redColor.rgb());
    // The breath goes into the dot's alpha, while its red stays the same.
    EXPECT_NEAR(dots[0].color.alphaF(), 0.4, 1e-3);
    ASSERT_NE(textCall(s, "12s"), nullptr);
    EXPECT_EQ(textCall(s, "12s")->color.rgb(), redColor.rgb());
    EXPECT_NEAR(textCall(s, "12s")->bounds.x, 300 - widthOf("12s", DetailFont::time()), 1e-6);

    // Counts end 8 before the time; the target keeps 8 more clear of them.
    RecordingSurface counted = row(Timeline { "Edit", "a.cpp", "3s", false, false, 5, 2, std::nullopt });
    const double right = 300 - widthOf("3s", DetailFont::time());
    // Both counts with the 4 points between them. They are placed from the right as one block, so
    // the added count moves left when the removed one gets wider.
    const double block = widthOf("+5", RowFont::diff()) + 4 + widthOf(minus + "2", RowFont::diff());
    ASSERT_NE(textCall(counted, "+5"), nullptr);
    EXPECT_NEAR(textCall(counted, "+5")->bounds.x, right - block - 8, 1e-6);

    // A label that leaves 8 points or less for the target draws no target at all.
    const double label = widthOf("Edit", DetailFont::label());
    // The label starts at 20, and 6 + 8 points of gaps leave the target exactly 8, which is not
    // enough. One point more, in the roomy row, and it is drawn.
    const double width = 20 + label + 6 + 8 + 8;
    RecordingSurface squeezed = row(Timeline { "Edit", "target.cpp", "", false, false, 0, 0, std::nullopt }, width);
    EXPECT_NE(textCall(squeezed, "Edit"), nullptr);
    EXPECT_EQ(texts(squeezed).size(), 1u);
    RecordingSurface roomy = row(Timeline { "Edit", "target.cpp", "", false, false, 0, 0, std::nullopt }, width + 1);
    EXPECT_EQ(texts(roomy).size(), 2u);
}

// The row lights up when the hovered index is its own, here the 2 at the end of f. Index 3 must
// leave it plain, and a clearer island doubles the plate's alpha from 0.06 to 0.12.
TEST_F(DetailDrawingTest, FileRowsRoomAndHover)
{
    File f { "LayoutResult.h", "src/widgets", 0, 0, "/p/LayoutResult.h", 2 };
    const RectF plate = canvas.rect(RectF(0, 0, 300, 22));
    for (auto [clearness, alpha] : { std::pair { 0.0, 0.06 }, { 1.0, 0.12 } }) {
        input.clearness = clearness;
        input.hover = IslandButton::detailFile(2);
        RecordingSurface s = row(f);
        ASSERT_EQ(fillsAt(s, plate).size(), 1u);
        EXPECT_NEAR(fillsAt(s, plate)[0].color.alphaF(), alpha, 1e-3);
    }
    input.hover = IslandButton::detailFile(3);
    EXPECT_TRUE(fillsAt(row(f), plate).empty());

    // Only a removed count ends at the right edge with no gap.
    f.del = 7;
    RecordingSurface s = row(f);
    ASSERT_NE(textCall(s, minus + "7"), nullptr);
    EXPECT_NEAR(textCall(s, minus + "7")->bounds.x, 300 - widthOf(minus + "7", RowFont::diff()), 1e-6);
    // The folder follows the name's room.
    const double r = 300 - widthOf(minus + "7", RowFont::diff());
    // The name gets all but 100 points of the room before the counts, yet at least 40, and takes
    // no more than its own width. It starts at 16, and the folder follows 6 points after it.
    const double w = std::min(std::max(r - 100, 40.0), widthOf(f.name, DetailFont::file()));
    ASSERT_NE(textCall(s, "src/widgets"), nullptr);
    EXPECT_NEAR(textCall(s, "src/widgets")->bounds.x, 16 + w + 6, 1e-6);
}

// Centring in 20 points would give a negative x, so the text is held at 0 and runs out on the
// right. It is found under its full wording, which shows that it isn't cut.
TEST_F(DetailDrawingTest, EndMarkerOverflowsANarrowRow)
{
    RecordingSurface s = row(Ended {}, 20);
    ASSERT_NE(textCall(s, "Session ended"), nullptr);
    EXPECT_NEAR(textCall(s, "Session ended")->bounds.x, 0, 1e-6);
    RecordingSurface wide = row(Ended {}, 300);
    EXPECT_NEAR(textCall(wide, "Session ended")->bounds.x, (300 - widthOf("Session ended", DetailFont::body())) / 2, 1e-6);
}

TEST_F(DetailDrawingTest, StepCards)
{
    // Lines start 32 below the card's top and are 15 high, which puts the first centre at 39.5.
    // Three of them end at 77, and 10 points under them make 87.
    Step full { "pencil", "Edit", "4s", { "a", "b", "c" }, false, false, false, std::nullopt };
    RecordingSurface s = row(full);
    EXPECT_EQ(fillsAt(s, canvas.rect(RectF(0, 0, 300, 87))).size(), 1u);
    std::vector<double> mids;
    for (const QString& t : { QString("a"), QString("b"), QString("c") })
        mids.push_back(textCall(s, t)->bounds.y);
    EXPECT_NEAR(mids[0], textOriginY(canvas, DetailFont::body(), 39.5), 1e-6);
    EXPECT_NEAR(mids[1], textOriginY(canvas, DetailFont::body(), 54.5), 1e-6);
    EXPECT_NEAR(mids[2], textOriginY(canvas, DetailFont::body(), 69.5), 1e-6);

    // Without lines the card is 38 high, not the 42 that the sum for lines would give.
    full.lines.clear();
    EXPECT_EQ(fillsAt(row(full), canvas.rect(RectF(0, 0, 300, 38))).size(), 1u);

    // A failed card: red lines at 0.9 but the label keeps its ink.
    Step failed { "terminal", "Bash", "", { "boom" }, true, true, false, std::nullopt };
    RecordingSurface f = row(failed);
    EXPECT_EQ(textCall(f, "Bash")->color.rgb(), Ink::percent().rgb());
    EXPECT_EQ(textCall(f, "boom")->color.rgb(), redColor.rgb());
    EXPECT_NEAR(textCall(f, "boom")->color.alphaF(), 0.9, 1e-3);
}

TEST_F(DetailDrawingTest, CompactStepLabelShareAndCopyReserve)
{
    // 80 letters are far wider than the label's share, so the width of what is drawn shows where
    // it was cut.
    const QString label = QString(80, QLatin1Char('L'));
    Step compact { "terminal", label, "", { "npm", "test" }, true, false, true, QString("npm test") };
    // Finds the cut label by its first letters. If none was drawn, the -1 fails the lower bound
    // below instead of passing as a narrow label.
    auto labelRoom = [&](const RecordingSurface& s) {
        for (const Call& c : s.callsOf(Kind::text))
            if (c.text.startsWith("LL"))
                return measureText(c.text, DetailFont::label()).width;
        return -1.0;
    };
    RecordingSurface plain = row(compact);
    // The label may take 45% of what the fixed 32 and the copy button's 36 leave: (300 - 68) *
    // 0.45 = 104.4. The second bound, 20 less, makes sure that the room is used and the label not
    // cut far too short.
    EXPECT_LE(labelRoom(plain), (300 - 32 - 36) * 0.45 + 1e-6);
    EXPECT_GT(labelRoom(plain), (300 - 32 - 36) * 0.45 - 20);
    ASSERT_NE(textCall(plain, "npm test"), nullptr);
    EXPECT_EQ(plain.callsOf(Kind::image).size(), 2u) << "tool symbol and copy icon";

    // While "Copied" shows, the reserve widens and the label's room shrinks.
    input.copiedButton = IslandButton::of(IslandButton::Kind::detailCopyCommand);
    input.copiedUntil = 11.2;
    // With the end at 11.2 the copy was made at 10, so "Copied" is fully visible and its width
    // must be kept free too, with 6 points beside it.
    input.uptime = 10.5;
    RecordingSurface copied = row(compact);
    const double reserve = 36 + 6 + widthOf("Copied", DetailFont::summary());
    EXPECT_LE(labelRoom(copied), (300 - 32 - reserve) * 0.45 + 1e-6);
    EXPECT_LT(labelRoom(copied), labelRoom(plain));

    // With no command there is nothing to copy: the tool symbol is the one image left.
    Step noCommand = compact;
    noCommand.command.reset();
    EXPECT_EQ(row(noCommand).callsOf(Kind::image).size(), 1u);
}

TEST_F(DetailDrawingTest, DiffAndOutputBoxes)
{
    Diff d { "main.cpp", 3, 2, {}, true };
    // Five lines with + and - in turn, which fits the counts of 3 and 2. They are numbered 10 to
    // 13, and the last has no number.
    for (int i = 0; i < 5; ++i)
        d.lines.push_back(DiffRow { i == 4 ? std::nullopt : std::optional<std::int64_t>(10 + i), i % 2 ? '-' : '+', "x" });
    RecordingSurface s = row(d);
    // The head takes 22, then come five lines and the row with the ellipsis at 15 each, and 6
    // points below: 22 + 90 + 6 = 118. The box starts at 20 and is 280 wide, which puts its centre
    // at 160.
    EXPECT_EQ(fillsAt(s, canvas.rect(RectF(20, 0, 280, 118))).size(), 1u);
    const Call* more = textCall(s, QString(QChar(0x2026)));
    ASSERT_NE(more, nullptr);
    EXPECT_NEAR(more->bounds.x, 160 - widthOf(QString(QChar(0x2026)), DetailFont::code()) / 2, 1e-6);
    EXPECT_NEAR(more->bounds.y, textOriginY(canvas, DetailFont::code(), 22 + 75 + 7.5), 1e-6);
    // The row's sign is drawn as given; the counts use the minus sign.
    EXPECT_NE(textCall(s, "-"), nullptr);
    EXPECT_NE(textCall(s, minus + "2"), nullptr);
    EXPECT_EQ(textCall(s, "14"), nullptr) << "the fifth line has no number";
    // The band of the first line is set in by 4 points on both sides of the box.
    EXPECT_EQ(fillsAt(s, canvas.rect(RectF(24, 22, 272, 15))).size(), 1u);

    // A narrow page keeps the box 40 wide.
    EXPECT_EQ(fillsAt(row(d, 30), canvas.rect(RectF(20, 0, 40, 118))).size(), 1u);

    // Output without lines is an empty box of 16 points with no copy icon. Each line adds 15, so
    // two make 46.
    RecordingSurface empty = row(Output { {}, 0 });
    EXPECT_EQ(fillsAt(empty, canvas.rect(RectF(0, 0, 300, 16))).size(), 1u);
    EXPECT_TRUE(empty.callsOf(Kind::image).empty());
    RecordingSurface two = row(Output { { "ok", "done" }, 0 });
    EXPECT_EQ(fillsAt(two, canvas.rect(RectF(0, 0, 300, 46))).size(), 1u);
    EXPECT_EQ(two.callsOf(Kind::image).size(), 1u);
}

// The percentage starts at 14: the gauge is 10 wide with 4 points after it. A separator stands
// between two parts that are both there, so a lone gauge has none on either side. When room is
// short, the text before the gauge gives way first and the text after it goes altogether.
TEST_F(DetailDrawingTest, SummaryLine)
{
    RecordingSurface onlyGauge;
    drawSummary(onlyGauge, canvas, "", 40, "", 300, 10);
    EXPECT_EQ(texts(onlyGauge), (std::vector<QString> { "40%" }));
    EXPECT_NEAR(textCall(onlyGauge, "40%")->bounds.x, 14, 1e-6);

    RecordingSurface joined;
    drawSummary(joined, canvas, "Claude", std::nullopt, "12k tokens", 300, 10);
    EXPECT_EQ(texts(joined), (std::vector<QString> { "Claude", QString::fromUtf8(" · "), "12k tokens" }));

    RecordingSurface cut;
    drawSummary(cut, canvas, QString(200, QLatin1Char('b')), 50, "after", 100, 10);
    EXPECT_TRUE(textsOf(cut)[0].text.endsWith(QChar(0x2026)));
    EXPECT_NE(textCall(cut, "50%"), nullptr) << "the percentage is never cut";
    EXPECT_EQ(textCall(cut, "after"), nullptr) << "nothing is left for the rest";
}

// The gauge changes colour at 80 and again at 95, so both sides of each step are tested, save 94
// and 80, which share a colour. The image starts out clear, which lets alpha tell the arc from its
// track.
TEST_F(DetailDrawingTest, SummaryGaugeColoursAndDirection)
{
    struct Case {
        int percent;
        QColor colour;
    };
    for (const Case& c : { Case { 79, Ink::title() }, Case { 80, QColor(255, 159, 10) }, Case { 94, QColor(255, 159, 10) },
             Case { 95, redColor } }) {
        SCOPED_TRACE(c.percent);
        ViewImage view(60, 20);
        WidgetCanvas at = canvasAt(0, 20);
        paint(view, [&](Surface& s) { drawSummary(s, at, "", c.percent, "", 60, 10); });
        // The square (0, 5, 10, 10): centre (5, 10) in view, radius 4.25. Three o'clock lies on every arc
        // here, nine o'clock (270° clockwise) only from 75 %.
        const QColor three = view.at(5 + 4.25, 10);
        EXPECT_GT(three.alpha(), 150);
        EXPECT_NEAR(three.red(), c.colour.red(), 40);
        EXPECT_NEAR(three.green(), c.colour.green(), 40);
        EXPECT_NEAR(three.blue(), c.colour.blue(), 40);
    }
    // A quarter runs clockwise: paint at three o'clock, only the track at nine.
    ViewImage view(60, 20);
    // 25% ends at three o'clock. An arc drawn the other way round would reach nine o'clock instead
    // and fail the second check.
    WidgetCanvas at = canvasAt(0, 20);
    paint(view, [&](Surface& s) { drawSummary(s, at, "", 25, "", 60, 10); });
    EXPECT_GT(view.at(5 + 4.25, 10 - 0.3).alpha(), 150);
    EXPECT_LT(view.at(5 - 4.25, 10).alpha(), 90);
}

TEST_F(DetailDrawingTest, DiffBandsInPixels)
{
    Diff d { "a.txt", 1, 1, { DiffRow { 1, '+', "new" }, DiffRow { 2, '-', "old" }, DiffRow { 3, ' ', "same" } }, false };
    ViewImage view(300, 100);
    WidgetCanvas at = canvasAt(0, 100);
    paint(view, [&](Surface& s) { drawDetailRow(s, at, d, 300, 0, 1, input); });
    auto pixel = [&](int i) { return view.at(280, 100 - (22 + 15 * i + 7.5)); };
    EXPECT_GT(pixel(0).green(), pixel(0).red() + 30);
    EXPECT_GT(pixel(1).red(), pixel(1).green() + 30);
    EXPECT_LT(pixel(2).alpha(), 30);
}

// A missing symbol and empty text draw nothing. A width that is not a number must not spread into
// any recorded x, and a negative one leaves at most the count and texts of a single character,
// such as a lone ellipsis.
TEST_F(DetailDrawingTest, BadInputDrawsNothingHarmful)
{
    RecordingSurface s = row(Note { "", "no.such.symbol" });
    EXPECT_TRUE(s.callsOf(Kind::image).empty());
    EXPECT_TRUE(s.callsOf(Kind::text).empty());
    RecordingSurface nan = row(Timeline { "Edit", "target", "1s", false, false, 1, 1, std::nullopt }, std::nan(""));
    for (const Call& c : nan.calls())
        EXPECT_TRUE(std::isfinite(c.bounds.x)) << c.text.toStdString();
    RecordingSurface negative = row(File { "f", "d", 1, 0, "", 0 }, -50);
    for (const Call& c : negative.callsOf(Kind::text))
        EXPECT_TRUE(c.text.isEmpty() || c.text == "+1" || c.text.size() <= 1) << c.text.toStdString();
}

// Step cards and the diff box at rest are kept as images: drawn from them (the frame that keeps them and
// a later one) they must land on the pixels of the rows drawn call by call, and a row that differs in
// anything drawn must not show the image kept for another.
TEST_F(DetailDrawingTest, KeptRowsMatchRowsDrawnCallByCall)
{
    Step full { "pencil", "Edit", "4s", { "src/agents/DetailDrawing.cpp", "replace 12 lines" }, false, false, false,
        QString("git diff") };
    Step compact { "terminal", "Bash", "9s", { "ctest -R agents" }, true, false, true, QString("ctest -R agents") };
    Diff diff { "DetailDrawing.cpp", 2, 1, {}, true };
    diff.lines = { DiffRow { 10, ' ', "void drawSummary(...)" }, DiffRow { 11, '-', "    x = 0;" },
        DiffRow { 11, '+', "    x = std::min(room, w);" }, DiffRow { 12, '+', "    sep();" } };
    // Distance of the first card from the top of the image. One case moves it by 0.3, so images
    // kept for whole pixels have to match there as well.
    double top = 10;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each case changes the rows the one before left in the cache.
    const std::vector<Case> cases {
        { "as they come", [] {} },
        { "moved by a part of a pixel", [&] { top = 10.3; } },
        { "a step line changed", [&] { full.lines[1] = "replace 13 lines"; } },
        { "a diff line changed", [&] { diff.lines[2].text = "    x = room;"; } },
        { "a diff line's sign changed", [&] { diff.lines[0].sign = '+'; } },
        { "the compact step failed", [&] { compact.error = true; } },
        { "clearer", [&] { input.clearness = 1; } },
        { "the copied label widens the reserve", [&] {
             input.copiedButton = IslandButton::of(IslandButton::Kind::detailCopyCommand);
             input.uptime = 10.5;
             input.copiedUntil = 11.2;
         } },
        { "the copy button hovered", [&] { input.hover = IslandButton::of(IslandButton::Kind::detailCopyCommand); } },
    };
    // Starts without images left by earlier tests, so the first case has to make its own.
    QPainterSurface::clearImageCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The changes act on the locals and the input by reference and are not undone. The hover
        // case, for instance, still runs with full clearness and the copied label showing.
        c.change();
        auto painted = [&](bool uncached) {
            ViewImage view(320, 260);
            view.image().fill(QColor(18, 18, 20));
            paint(view, [&](Surface& s) {
                // Wraps the real surface so that the same rows are drawn call by call into the
                // same kind of image; the branch below picks one of the two ways.
                testsupport::UncachedSurface calls(s);
                Surface& target = uncached ? static_cast<Surface&>(calls) : s;
                drawDetailRow(target, canvasAt(10, 260 - top), full, 300, input.clearness, 1, input);
                // The card above has two lines and is 32 + 30 + 10 = 72 high, so this one starts 8
                // points under it. The rows must not overlap, or one could hide a difference in
                // another.
                drawDetailRow(target, canvasAt(10, 260 - top - 80), compact, 300, input.clearness, 1, input);
                drawDetailRow(target, canvasAt(10, 260 - top - 110), diff, 300, input.clearness, 1, input);
            });
            return view.image();
        };
        // A text or fill seen for the first time is drawn straight onto the target, later ones from their
        // retained images, which blend a level or two differently: the reference is a later frame.
        painted(true);
        const QImage reference = painted(true);
        EXPECT_LE(largestDifference(reference, painted(false)), 2);
        EXPECT_LE(largestDifference(reference, painted(false)), 2);
    }
}

TEST_F(DetailDrawingTest, RenderedFullPage)
{
    std::vector<DetailDrawRow> rows;
    double y = 0;
    // Stacks the rows with 8 points between them, which makes y the content's height once all are
    // added. The reveal step grows with each row and stops at 7.
    auto add = [&](DetailKind kind, double h) {
        rows.push_back(rowOf(std::move(kind), y, h, int(std::min<std::size_t>(rows.size(), 7))));
        y += h + 8;
    };
    // Heights are given by hand and must fit what the row draws: two lines make 32 + 30 + 10 = 72
    // here.
    add(Step { "pencil", "Edit", "4s", { "src/agents/DetailDrawing.cpp", "replace 12 lines" }, false, false, false,
            QString("git diff") },
        72);
    add(Heading { "Timeline", "3 steps" }, 16);
    const double firstDot = y;
    // The line ends on the next row's dot. Rows start 24 + 8 = 32 apart and the dot sits 12 down,
    // so a change to the row height or the gap has to be made in these sums too.
    add(Timeline { "Read", "DetailRows.h", "2s", false, false, 0, 0, firstDot + 32 + 12 }, 24);
    add(Timeline { "Edit", "DetailDrawing.cpp", "4s", false, false, 12, 3, firstDot + 64 + 12 }, 24);
    add(Timeline { "Bash", "ctest -R agents", "9s", false, true, 0, 0, std::nullopt }, 24);
    Diff diff { "DetailDrawing.cpp", 2, 1, {}, true };
    diff.lines = { DiffRow { 10, ' ', "void drawSummary(...)" }, DiffRow { 11, '-', "    x = 0;" },
        DiffRow { 11, '+', "    x = std::min(room, w);" }, DiffRow { 12, '+', "    sep();" } };
    // Four lines and the ellipsis row make five times 15, and the head and the space below add 28.
    add(diff, 15 * 5 + 28);
    add(File { "DetailDrawing.cpp", "src/agents", 12, 3, "/p/a", 0 }, 22);
    add(File { "DetailDrawingTest.cpp", "tests/agents", 40, 0, "/p/b", 1 }, 22);
    add(Output { { "100% tests passed", "Total Test time 1.2 sec" }, 0 }, 46);
    add(Ended {}, 48);

    DetailPlace p = pageWith(rows, y, 0);
    p.summaryBefore = "Claude · Opus · default";
    p.summaryContext = 64;
    p.summaryAfter = "48k tokens";
    p.summaryFrame = RectF(0, 32, 300, 28);
    // pageWith assumed a viewport of 100, so the taller one needs its own maxScroll and a button
    // moved below it.
    p.viewport = RectF(0, 68, 300, 340);
    p.maxScroll = std::max(0.0, y - 340);
    p.bottomRect = RectF(38, 424, 224, 48);
    input.hover = IslandButton::detailFile(1);
    input.breath = 0.7;

    ViewImage view(320, 490);
    {
        QPainter painter(&view.image());
        painter.fillRect(QRectF(0, 0, 320, 490), Qt::black);
    }
    WidgetCanvas at = canvasAt(10, 480);
    paint(view, [&](Surface& s) { drawTerminalDetail(s, at, p, input); });
    // The picture is kept to be looked at. Apart from the saving itself, the test checks no more
    // than that the bottom button is there.
    EXPECT_TRUE(view.image().save(artefact("detail-page.png")));
    const RectF button = at.rect(*p.bottomRect);
    // Sampled 20 points in from the left edge, clear of the centred title. The ground is black, so
    // any red comes from the plate.
    EXPECT_GT(view.at(button.x + 20, button.midY()).red(), 20) << "the bottom button's plate";
}

}
