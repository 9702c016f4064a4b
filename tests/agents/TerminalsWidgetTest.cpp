/*
 * Checks the terminals list at two levels: placeTerminals, which turns rows, width, height limit
 * and scroll into a TerminalsPlace, and TerminalsWidget, which draws such a place and answers
 * questions about it. Placement tests compare numbers measured from the header's bottom. Drawing
 * tests record calls on a RecordingSurface or render pixels into a ViewImage, with a WidgetCanvas
 * mapping widget coordinates to the surface. Later tests compare the widget's own layout and
 * ticking texts with fresh results. The fixtures pin the language to English and force reduced
 * motion off, since labels, text widths and the page's slide depend on them.
 */
#include "agents/TerminalsWidget.h"

#include "DrawingSupport.h"
#include "agents/ApprovalCard.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/ReduceMotion.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

using namespace drawing;
using testsupport::ViewImage;

namespace {

// The step is what gives a row its second line, so twoLines chooses between a row of 48 points and
// one of 32.
Piece pieceOf(std::uint32_t id, bool twoLines = true)
{
    Piece p;
    p.id = id;
    p.project = QStringLiteral("project %1").arg(id);
    p.agent = AgentKind::claude;
    p.state = SessionState::idle;
    p.pill = SessionState::idle;
    if (twoLines) {
        p.step = "Reading files";
        p.stepSymbol = "magnifyingglass";
    }
    return p;
}

// The card's body holds one command line per step, so the argument sets how much there is to lay
// out.
ApprovalView card(int lines)
{
    ApprovalView v;
    v.id = "req";
    v.title = "Claude wants to run";
    v.meta = "~/p";
    for (int i = 0; i < lines; ++i)
        v.lines.push_back({ DiffLine::Kind::command, QStringLiteral("step %1").arg(i), std::nullopt });
    return v;
}

// The laid-out row of an id; none when the row is out of view.
const BarPlace* barOf(const TerminalsPlace& place, std::uint32_t id)
{
    // The pointer returned leads into place.bars, so it holds only while that place lives and its
    // bars stay unchanged.
    for (const BarPlace& bar : place.bars)
        if (bar.id == id)
            return &bar;
    return nullptr;
}

// The count's baseline plus the descent of the 13-point font. A quota line raises the count's font
// from 15 to 16 points, which moves everything below. A card starts 10 points under this line, and
// a list without a card 20 points under it.
double headerBottom(bool quota)
{
    return ascender(systemFont(quota ? 16 : 15)) + fontExtents(systemFont(13, FontWeight::medium)).descent;
}

class TerminalsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { ReduceMotion::setForced(false); }
    // Clears whatever a test forced, such as the true set in CrossFadeBetweenListAndPage, so that
    // the static setting does not leak into the next test.
    void TearDown() override { ReduceMotion::setForced(std::nullopt); }

    // Ids start at 1, so pieces[i] has id i + 1. Tests that look up row 2 or turn an id back into
    // an index rely on this.
    TerminalsInput rows(int n, bool twoLines = true) const
    {
        TerminalsInput in;
        in.count = n;
        for (int i = 0; i < n; ++i)
            in.pieces.push_back(pieceOf(std::uint32_t(i + 1), twoLines));
        return in;
    }

    // Lives as long as the fixture, so literal lookups such as "Back" and "Approve" match the
    // drawn text throughout a test.
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
};

// Rows stand 4 points apart. The viewport takes what the limit leaves below the header, and
// maxScroll is the content beyond it: three folded rows need 3 × 32 + 8 = 104, so a viewport of 60
// scrolls by 44. A scroll of 500 is cut to 44 and one of -20 raised to 0. A limit of 10 still
// leaves the first row's 32 points, so the height then exceeds the limit.
TEST_F(TerminalsWidgetTest, Place)
{
    const double hb = headerBottom(false);
    struct Case {
        const char* name;
        TerminalsInput input;
        double limit;
        double height;
        double viewportHeight;
        double maxScroll;
        double scroll;
        std::vector<double> tops; // relative to the list's top
        std::vector<bool> compact;
        std::vector<bool> visible;
    };
    TerminalsInput squeezed = rows(3);
    squeezed.protectedIDs = { 2 };
    TerminalsInput scrolledPast = rows(3);
    scrolledPast.scroll = 500;
    TerminalsInput scrolledNegative = rows(3);
    scrolledNegative.scroll = -20;
    const double top = hb + 20;
    const bool T = true, F = false;
    for (const Case& c : {
             Case { "no rows, no card", rows(0), 400, hb, 0, 0, 0, {}, {}, {} },
             Case { "rows that fit", rows(3), 1000, top + 152, 152, 0, 0, { 0, 52, 104 }, { F, F, F }, { T, T, T } },
             // 3 × 48 + 8 = 152 does not fit in 110: unprotected rows go to one line together: 32 + 48 + 32 + 8.
             Case { "rows that do not fit", squeezed, top + 110, top + 110, 110, 10, 0, { 0, 36, 88 }, { T, F, T },
                 { T, T, T } },
             Case { "scroll above the maximum", scrolledPast, top + 60, top + 60, 60, 44, 44, { -44, -8, 28 },
                 { T, T, T }, { F, T, T } },
             Case { "scroll below zero", scrolledNegative, top + 60, top + 60, 60, 44, 0, { 0, 36, 72 }, { T, T, T },
                 { T, T, F } },
             Case { "a limit below the first row", rows(2), 10, top + 32, 32, 36, 0, { 0, 36 }, { T, T }, { T, F } },
         }) {
        SCOPED_TRACE(c.name);
        TerminalsPlace p = placeTerminals(400, c.limit, false, c.input);
        EXPECT_NEAR(p.height, c.height, 1e-9);
        EXPECT_NEAR(p.viewport.height, c.viewportHeight, 1e-9);
        EXPECT_NEAR(p.maxScroll, c.maxScroll, 1e-9);
        EXPECT_NEAR(p.scroll, c.scroll, 1e-9);
        // Only the rows in view are laid out, in list order.
        std::size_t next = 0;
        // i walks the rows and next walks the laid-out bars, and the two part once a row is out of
        // view. Scrolled by 44, row 1 ends at -44 + 32 = -12, so bars[0] is row 2.
        for (std::size_t i = 0; i < c.tops.size(); ++i) {
            SCOPED_TRACE(i);
            if (!c.visible[i]) {
                EXPECT_EQ(barOf(p, c.input.pieces[i].id), nullptr) << "scrolled out, not laid out";
                continue;
            }
            ASSERT_LT(next, p.bars.size());
            const BarPlace& bar = p.bars[next++];
            EXPECT_EQ(bar.id, c.input.pieces[i].id);
            // Rows are laid out where the scroll puts them, not at their place in the content: row
            // 2 at 36 under a scroll of 44 starts at -8.
            EXPECT_EQ(bar.row, layoutTerminalRow(c.input.pieces[i], top + c.tops[i], 400, c.compact[i]));
            EXPECT_TRUE(bar.visible);
            EXPECT_EQ(bar.hit, bar.row.plate);
            EXPECT_DOUBLE_EQ(bar.replyW, 400 - stepTextX);
            EXPECT_DOUBLE_EQ(bar.titleBaseline, bar.row.line1 + lineBox(RowFont::name()) / 2);
        }
        EXPECT_EQ(p.bars.size(), next);
        // The viewport reaches 8 points past the width on both sides, so a width of 400 gives x =
        // -8 and 416 across. Without rows it stays a default rectangle.
        if (c.tops.empty())
            EXPECT_EQ(p.viewport, RectF());
        else
            EXPECT_EQ(p.viewport, RectF(-8, top, 416, c.viewportHeight));
    }
}

TEST_F(TerminalsWidgetTest, ProtectedRowsKeepTheirStepLine)
{
    TerminalsInput in = rows(3);
    in.protectedIDs = { 2 };
    // One point short of the folded rows' 120: they still fold, and all three are in view.
    TerminalsPlace p = placeTerminals(400, headerBottom(false) + 20 + 119, false, in);
    ASSERT_EQ(p.bars.size(), 3u);
    EXPECT_FALSE(p.bars[0].row.line2);
    EXPECT_TRUE(p.bars[1].row.line2);
    EXPECT_FALSE(p.bars[2].row.line2);
    EXPECT_DOUBLE_EQ(p.contentHeight, 32 + 48 + 32 + 8);
}

TEST_F(TerminalsWidgetTest, VisibilityNeedsMoreThanHalfAPoint)
{
    // These rows have one line from the start, so folding changes nothing and the limit alone
    // decides how much of row 2 shows.
    TerminalsInput in = rows(3, false);
    const double top = headerBottom(false) + 20;
    // Row 2 starts at 36; a viewport of 36.5 shows half a point of it, one of 36.6 more.
    for (auto [view, visible] : { std::pair { 36.5, false }, { 36.6, true } }) {
        TerminalsPlace p = placeTerminals(400, top + view, false, in);
        const BarPlace* second = barOf(p, 2);
        EXPECT_EQ(second != nullptr, visible) << view;
        if (second)
            EXPECT_TRUE(second->visible);
    }
}

TEST_F(TerminalsWidgetTest, CardPlacesAndTheDetailPage)
{
    // The vertical chain depends on what is present: a card sits 10 points below the header and
    // the list 14 below the card, while a list on its own starts 20 below the header. Comparing
    // with placeApproval shows that its keepRow argument follows whether there are rows under the
    // card.
    const double hb = headerBottom(true);
    TerminalsInput onlyCard = rows(0);
    onlyCard.approval = card(3);
    TerminalsPlace p = placeTerminals(400, 800, true, onlyCard);
    ASSERT_TRUE(p.approval);
    EXPECT_DOUBLE_EQ(p.approval->rect.y, hb + 10);
    EXPECT_EQ(*p.approval, placeApproval(*onlyCard.approval, hb + 10, 400, 800, false, onlyCard)) << "keepRow false";
    EXPECT_DOUBLE_EQ(p.height, p.approval->rect.maxY());
    EXPECT_DOUBLE_EQ(p.countBaseline, ascender(systemFont(16)));

    TerminalsInput withRows = rows(2);
    withRows.approval = card(3);
    p = placeTerminals(400, 800, true, withRows);
    EXPECT_EQ(*p.approval, placeApproval(*withRows.approval, hb + 10, 400, 800, true, withRows));
    EXPECT_DOUBLE_EQ(p.viewport.y, p.approval->rect.maxY() + 14);

    // A card shown in the detail page leaves the list's place altogether, and the list moves back
    // up to where it is without a card.
    withRows.approvalInDetail = true;
    p = placeTerminals(400, 800, true, withRows);
    EXPECT_FALSE(p.approval);
    EXPECT_DOUBLE_EQ(p.viewport.y, hb + 20);

    TerminalsInput page = rows(2);
    page.detailPiece = page.pieces[0];
    // The page is placed just above a detailT of 0.001, which itself still counts as closed. Once
    // placed, the page's own height replaces the list's as the height of the whole.
    page.detailT = 0.002;
    p = placeTerminals(400, 800, false, page);
    ASSERT_TRUE(p.detail);
    EXPECT_DOUBLE_EQ(p.height, p.detail->totalHeight);
    EXPECT_EQ(p.bars.size(), 2u) << "the list place is kept under the page";
    page.detailT = 0.001;
    p = placeTerminals(400, 800, false, page);
    EXPECT_FALSE(p.detail);
    EXPECT_DOUBLE_EQ(p.height, p.viewport.maxY());
}

TEST_F(TerminalsWidgetTest, CountText)
{
    TerminalsInput in = rows(0);
    // The heading follows count and not the number of pieces, which is zero here. A width of 30
    // cuts the text with an ellipsis, while 8 is too little for a cut and gives the full text
    // back.
    in.count = 12;
    EXPECT_EQ(placeTerminals(400, 400, false, in).countText, L10n::terminalCount(12));
    EXPECT_EQ(placeTerminals(8, 400, false, in).countText, L10n::terminalCount(12)) << "too narrow to cut";
    EXPECT_TRUE(placeTerminals(30, 400, false, in).countText.endsWith(QChar(0x2026)));
    EXPECT_DOUBLE_EQ(placeTerminals(400, 400, false, in).countBaseline, ascender(systemFont(15)));
}

TEST_F(TerminalsWidgetTest, BadSizesAndManyRows)
{
    TerminalsInput in = rows(3);
    // NaN would spread through later sums and comparisons, so the scroll has to become 0, and the
    // negative limit has to fall back to the height of one row.
    in.scroll = std::nan("");
    TerminalsPlace p = placeTerminals(std::nan(""), -5, false, in);
    EXPECT_TRUE(std::isfinite(p.height));
    EXPECT_DOUBLE_EQ(p.scroll, 0);
    EXPECT_DOUBLE_EQ(p.viewport.height, 32) << "the first row still shows";

    // Ten thousand rows: only the few in view are laid out, wherever the list is scrolled, and the
    // content still counts every row.
    TerminalsInput many = rows(10000, false);
    // The start, the middle of a row and far past the end. At 180010 the row with id 5001 starts
    // 10 points above the viewport, so a row cut by the top edge is covered too.
    for (double scroll : { 0.0, 36.0 * 5000 + 10, 1e9 }) {
        SCOPED_TRACE(scroll);
        many.scroll = scroll;
        TerminalsPlace at = placeTerminals(400, 300, false, many);
        // A one-line row and its gap take 36 points, and the last row has no gap: 360000 - 4 =
        // 359996.
        EXPECT_DOUBLE_EQ(at.contentHeight, 36.0 * 10000 - 4);
        ASSERT_FALSE(at.bars.empty());
        // The list starts more than 20 points down, so under 280 of the 300 are left, room for
        // fewer than 8 steps of 36. Rows cut at both ends still keep the number below 12.
        EXPECT_LT(at.bars.size(), 12u);
        const double first = at.bars.front().id - 1.0;
        EXPECT_DOUBLE_EQ(at.bars.front().hit.y, at.viewport.minY() + 36 * first - at.scroll);
        for (std::size_t i = 0; i < at.bars.size(); ++i) {
            EXPECT_EQ(at.bars[i].id, at.bars.front().id + i);
            EXPECT_GT(at.bars[i].hit.maxY(), at.viewport.minY() + 0.5);
            EXPECT_LT(at.bars[i].hit.minY(), at.viewport.maxY() - 0.5);
        }
    }
    // The scroll is still the 1e9 set by the loop's last round, cut to the maximum by the layout.
    EXPECT_EQ(placeTerminals(400, 300, false, many).bars.back().id, 10000u) << "the end shows the last row";
    many.scroll = 0;
    TerminalsPlace big = placeTerminals(400, 300, false, many);
    std::size_t shown = big.bars.size();
    RecordingSurface s;
    WidgetCanvas canvas = canvasAt(0, 400);
    TerminalsWidget::draw(s, canvas, big, many, false);
    std::size_t drawn = 0;
    // A row's project text marks it as drawn. Matching the number of bars shows that draw works
    // from the place and does not go through all ten thousand pieces.
    for (const Call& c : s.callsOf(Kind::text))
        if (c.text.startsWith("project "))
            ++drawn;
    EXPECT_EQ(drawn, shown);
}

class TerminalsDrawTest : public TerminalsWidgetTest {
protected:
    // Refills the shared input and lays it out. Twelve rows on two lines need 12 × 48 + 44 = 620
    // points, so at a limit of 400 they fold to 428 and still have to scroll.
    TerminalsPlace scrolled(double scroll, bool withCard = true)
    {
        input = rows(12);
        input.scroll = scroll;
        if (withCard)
            input.approval = card(2);
        input.detailPiece = input.pieces[0];
        input.detailID = 1;
        return placeTerminals(400, 400, false, input);
    }

    RecordingSurface drawAt(const TerminalsPlace& p, double detailT, bool editing = false)
    {
        RecordingSurface s;
        TerminalsWidget::draw(s, canvas, p, drawInput(detailT), editing);
        return s;
    }

    // Sets the page's progress after the layout, so one place can be drawn at several stages of
    // the fade. The rest of the input is what the test last put there, usually through scrolled().
    const TerminalsInput& drawInput(double detailT)
    {
        input.detailT = detailT;
        return input;
    }

    // Widget x = 0 lands at 20 on the surface, which is why unmoved text is expected at 20.
    WidgetCanvas canvas = canvasAt(20, 500);
    TerminalsInput input;
};

TEST_F(TerminalsDrawTest, CrossFadeBetweenListAndPage)
{
    TerminalsPlace p = scrolled(0);
    ASSERT_TRUE(p.detail);
    const QString count = p.countText;
    const QString back = "Back";

    RecordingSurface closed = drawAt(p, 0);
    ASSERT_NE(textCall(closed, count), nullptr);
    EXPECT_NEAR(textCall(closed, count)->bounds.x, 20, 1e-9) << "unmoved";
    EXPECT_NEAR(textCall(closed, count)->color.alphaF(), 1, 1e-3);
    EXPECT_EQ(textCall(closed, back), nullptr);

    RecordingSurface open = drawAt(p, 1);
    EXPECT_EQ(textCall(open, count), nullptr);
    EXPECT_NE(textCall(open, back), nullptr);
    EXPECT_NE(textCall(open, "Approve"), nullptr) << "the card above the list stays";
    // Row 2 is the one to look for because the page belongs to row 1.
    EXPECT_EQ(textCall(open, "project 2"), nullptr);

    // Both layers are partly visible here. The list has alpha 1 - 0.4 / 0.6 = 0.333 and has slid
    // 0.4 × 12 = 4.8 points left, to x = 15.2. The page has 0.15 / 0.75 = 0.2, where 0.15 is 0.4 -
    // 0.25.
    RecordingSurface between = drawAt(p, 0.4);
    ASSERT_NE(textCall(between, count), nullptr);
    ASSERT_NE(textCall(between, back), nullptr);
    EXPECT_NEAR(textCall(between, count)->color.alphaF(), 1 - 0.4 / 0.6, 1e-3);
    EXPECT_NEAR(textCall(between, count)->bounds.x, 20 - 0.4 * 12, 1e-9);
    EXPECT_NEAR(textCall(between, back)->color.alphaF(), 0.15 / 0.75, 1e-3);

    ReduceMotion::setForced(true);
    RecordingSurface still = drawAt(p, 0.4);
    EXPECT_NEAR(textCall(still, count)->bounds.x, 20, 1e-9) << "reduce motion fades in place";
}

TEST_F(TerminalsDrawTest, EdgesAndKnob)
{
    auto fades = [&](const RecordingSurface& s) { return s.callsOf(Kind::linearGradient); };
    TerminalsPlace top = scrolled(0, false);
    ASSERT_GT(top.maxScroll, 1);
    // A reference into top, so top has to outlive it. It also serves the places made further down,
    // because they differ in scroll alone and share the same viewport.
    const RectF& v = top.viewport;
    const RectF topStrip = canvas.rect(RectF(v.minX(), v.minY(), v.width, 12));
    const RectF bottomStrip = canvas.rect(RectF(v.minX(), v.maxY() - 12, v.width, 12));
    auto count = [&](const RecordingSurface& s, const RectF& strip) {
        std::vector<Call> f = fades(s);
        return std::count_if(f.begin(), f.end(), [&](const Call& c) { return sameRect(c.bounds, strip); });
    };
    RecordingSurface atTop = drawAt(top, 0);
    EXPECT_EQ(count(atTop, topStrip), 0);
    EXPECT_EQ(count(atTop, bottomStrip), 1);
    // The knob covers the same share of the viewport as the viewport does of the content, with a
    // floor of 18 points. Its top moves from the viewport's top to k above its bottom as the
    // scroll goes from 0 to maxScroll.
    const double k = std::max(v.height * v.height / top.contentHeight, 18.0);
    EXPECT_EQ(fillsAt(atTop, canvas.rect(RectF(v.maxX() - 2, v.minY(), 3, k))).size(), 1u);

    TerminalsPlace end = scrolled(1e6, false);
    RecordingSurface atEnd = drawAt(end, 0);
    EXPECT_EQ(count(atEnd, topStrip), 1);
    EXPECT_EQ(count(atEnd, bottomStrip), 0);
    EXPECT_EQ(fillsAt(atEnd, canvas.rect(RectF(v.maxX() - 2, v.maxY() - k, 3, k))).size(), 1u);

    // Less than half a point from the end counts as being at the end, so the bottom edge is gone
    // already.
    TerminalsPlace nearEnd = scrolled(end.maxScroll - 0.4, false);
    EXPECT_EQ(count(drawAt(nearEnd, 0), bottomStrip), 0);

    // Editing drops both edge fades but keeps the knob, which sits at the scrolled share, 20 /
    // maxScroll, of its free travel.
    RecordingSurface editing = drawAt(scrolled(20, false), 0, true);
    EXPECT_TRUE(fades(editing).empty());
    EXPECT_EQ(fillsAt(editing, canvas.rect(RectF(v.maxX() - 2, v.minY() + 20 / end.maxScroll * (v.height - k), 3, k))).size(), 1u);
}

// Each edge is dense at the viewport's edge and clear 12 points in, so rows fade into the body where
// more of the list lies beyond. Painted over white, in the viewport's left margin where no row draws.
TEST_F(TerminalsDrawTest, ScrollEdgesDarkenTowardTheViewportEdgeInPixels)
{
    TerminalsPlace p = scrolled(60, false);
    // Both edges are drawn only when the scroll is more than half a point from either end, and the
    // cases below sample both of them.
    ASSERT_GT(p.scroll, 0.5);
    ASSERT_LT(p.scroll, p.maxScroll - 0.5);
    ViewImage view(440, 520);
    {
        // A paint device takes one active QPainter at a time, so the block ends this one before
        // the widget is painted into the same view.
        QPainter painter(&view.image());
        painter.fillRect(QRectF(0, 0, 440, 520), Qt::white);
    }
    paint(view, [&](Surface& s) { TerminalsWidget::draw(s, canvas, p, drawInput(0), false); });
    const RectF& v = p.viewport;
    // The viewport starts at -8, so this is 20 - 8 + 2 = 14 on the surface, inside the margin left
    // of the rows.
    const double x = canvas.originX + v.minX() + 2;
    // Widget y grows downward from the canvas's top while the view's y grows upward, hence the
    // subtraction.
    auto red = [&](double widgetY) { return view.at(x, canvas.topY - widgetY).red(); };
    struct Case {
        const char* name;
        double atEdge; // widget y half a point inside the viewport
        double inside; // widget y eleven and a half points in
    };
    for (const Case& c : { Case { "top edge", v.minY() + 0.5, v.minY() + 11.5 },
             Case { "bottom edge", v.maxY() - 0.5, v.maxY() - 11.5 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(red(c.atEdge), 40) << "the body's colour at the edge";
        EXPECT_GT(red(c.inside), 200) << "nearly clear toward the inside";
    }
}

TEST_F(TerminalsDrawTest, AListThatFitsHasNoClipEdgesOrKnob)
{
    input = rows(2);
    TerminalsPlace p = placeTerminals(400, 1000, false, input);
    ASSERT_EQ(p.maxScroll, 0);
    // Rows reaching past the viewport still draw unclipped.
    p.bars[1].row = layoutTerminalRow(input.pieces[1], p.viewport.maxY() + 30, 400, false);
    RecordingSurface s = drawAt(p, 0);
    EXPECT_TRUE(s.callsOf(Kind::clip).empty());
    EXPECT_TRUE(s.callsOf(Kind::linearGradient).empty());
    EXPECT_NE(textCall(s, "project 2"), nullptr);
    // The knob is recognised by its shape, a fill 3 points wide and at least 18 high, since a list
    // that fits has no expected position to look for.
    for (const Call& c : s.callsOf(Kind::fill))
        EXPECT_FALSE(near(c.bounds.width, 3) && c.bounds.height >= 18 - 1e-9);
}

TEST_F(TerminalsDrawTest, ShortKnobNeverBelowEighteen)
{
    // The content is 200 × 36 - 4 = 7196 points and the viewport is under 180, so the proportional
    // height would be below 180 × 180 / 7196 = 4.5 and the floor of 18 applies.
    input = rows(200, false);
    TerminalsPlace p = placeTerminals(400, 200, false, input);
    RecordingSurface s = drawAt(p, 0);
    const RectF& v = p.viewport;
    EXPECT_EQ(fillsAt(s, canvas.rect(RectF(v.maxX() - 2, v.minY(), 3, 18))).size(), 1u);
}

TEST_F(TerminalsDrawTest, StalePlaceDrawsWhatItHolds)
{
    TerminalsPlace p = scrolled(0, false);
    // The place was made from rows that the input no longer has. Drawing must take their text from
    // the place, since indexing the emptied list would read out of range.
    input.pieces.clear();
    RecordingSurface s = drawAt(p, 0);
    EXPECT_NE(textCall(s, "project 1"), nullptr);
}

TEST_F(TerminalsDrawTest, RenderedOpenWidget)
{
    input = rows(3);
    input.count = 3;
    input.pieces[0].state = SessionState::running;
    input.pieces[0].pill = SessionState::running;
    input.pieces[0].elapsed = 95;
    input.pieces[0].contextPercent = 62;
    input.pieces[1].state = SessionState::waiting;
    input.pieces[1].pill = SessionState::waiting;
    input.pieces[1].add = 14;
    input.pieces[1].del = 3;
    input.pieces[2].agent = AgentKind::codex;
    input.breath = 0.6;
    input.scroll = 20;
    input.approval = card(4);
    input.rowHover[2] = 1;
    TerminalsPlace p = placeTerminals(420, 290, true, input);
    // The picture is meant to show a scrolling list under a card, so the limit of 290 must be too
    // small for all the rows.
    ASSERT_GT(p.maxScroll, 0);
    ViewImage view(440, 360);
    {
        QPainter painter(&view.image());
        painter.fillRect(QRectF(0, 0, 440, 360), Qt::black);
    }
    WidgetCanvas at = canvasAt(10, 355);
    paint(view, [&](Surface& s) { TerminalsWidget::draw(s, at, p, input, false); });
    EXPECT_TRUE(view.image().save(artefact("terminals-widget.png")));
    // Sampled 4 points in from the button's left edge at half its height. The view starts out
    // black, so a bright red channel shows that the button was painted.
    const RectF approve = at.rect(p.approval->approveRect);
    EXPECT_GT(view.at(approve.x + 4, approve.midY()).red(), 180);
}

// A new second of a row's elapsed time repaints only the ticking text's rectangle, so every pixel the
// change makes must lie in the old or the new text's rectangle; a rectangle too small leaves stale digits.
TEST_F(TerminalsDrawTest, ATickingTextHoldsEveryPixelItsChangeTouches)
{
    WidgetFields fields = WidgetRegistry::fields(WidgetKind::terminals);
    TerminalsWidget widget(fields);
    const SizeF size { 420, 260 };
    const WidgetCanvas at = canvasAt(10, 300);
    struct Case {
        const char* name;
        double before;
        double after;
        double scroll;
    };
    const Case cases[] = {
        { "a second later", 12, 13, 0 },
        { "a wider text", 59, 61, 0 },
        { "an hour", 3599, 3600, 0 },
        { "a list scrolled under its edge", 12, 13, 37 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        WidgetContext ctx;
        // The scrolled case needs nine rows to overflow. They fold to steps of 36, so a scroll of
        // 37 puts row 2 at 36 - 37 = -1, partly under the top edge.
        ctx.terminals = rows(row.scroll > 0 ? 9 : 3);
        ctx.terminals.scroll = row.scroll;
        for (Piece& piece : ctx.terminals.pieces) {
            piece.state = SessionState::running;
            piece.pill = SessionState::running;
            piece.elapsed = row.before;
        }
        auto render = [&](ViewImage& view) {
            QPainter(&view.image()).fillRect(QRectF(0, 0, 440, 320), Qt::black);
            paint(view, [&](Surface& s) { widget.draw(s, at, Placement::body, size, ctx); });
        };
        // The rectangles and the image have to be taken from the same elapsed time, so both are
        // captured before the pieces change and again afterwards.
        std::vector<IslandWidget::TickingText> before = widget.tickingTexts(Placement::body, size, ctx);
        ViewImage first(440, 320);
        render(first);
        for (Piece& piece : ctx.terminals.pieces)
            piece.elapsed = row.after;
        std::vector<IslandWidget::TickingText> after = widget.tickingTexts(Placement::body, size, ctx);
        ViewImage second(440, 320);
        render(second);

        // The loop pairs texts by index, so both lists must have the same length, and an empty
        // list would leave nothing to test.
        ASSERT_EQ(before.size(), after.size());
        ASSERT_FALSE(before.empty());
        std::vector<RectF> allowed;
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_NE(before[i].text, after[i].text);
            // Both rectangles count: the old one is where digits have to be erased and the new one
            // where they appear, and a wider text makes them differ.
            allowed.push_back(at.rect(before[i].rect));
            allowed.push_back(at.rect(after[i].rect));
        }
        int changed = 0;
        int outside = 0;
        const QImage& a = first.image();
        const QImage& b = second.image();
        for (int py = 0; py < a.height(); ++py) {
            for (int px = 0; px < a.width(); ++px) {
                if (a.pixel(px, py) == b.pixel(px, py))
                    continue;
                ++changed;
                // The pixel's centre in view points: the index plus a half over the scale, with y
                // flipped because image rows run downward.
                const PointF point { (px + 0.5) / ViewImage::scale, first.height() - (py + 0.5) / ViewImage::scale };
                if (std::none_of(allowed.begin(), allowed.end(), [&](const RectF& r) { return r.contains(point); }))
                    ++outside;
            }
        }
        // If nothing changed, the check for pixels outside would pass without testing anything.
        EXPECT_GT(changed, 0) << "the digits were drawn";
        EXPECT_EQ(outside, 0);
    }
}

// The detail page draws elapsed times of its own and slides the list: no ticking texts then, the
// island's repaint key holds them.
TEST_F(TerminalsWidgetTest, NoTickingTextsWhileTheDetailPageShows)
{
    WidgetFields fields = WidgetRegistry::fields(WidgetKind::terminals);
    TerminalsWidget widget(fields);
    WidgetContext ctx;
    ctx.terminals = rows(2);
    ctx.terminals.pieces[0].elapsed = 40;
    ctx.terminals.pieces[0].pill = SessionState::running;
    EXPECT_EQ(widget.tickingTexts(Placement::body, { 400, 300 }, ctx).size(), 1u) << "only a row with a time";
    // The progress alone is enough to silence the ticking texts; no detail piece is set here.
    ctx.terminals.detailT = 0.3;
    EXPECT_TRUE(widget.tickingTexts(Placement::body, { 400, 300 }, ctx).empty());
}

// The widget keeps its last layout while the rows read alike, and every answer is the one a fresh
// layout gives: a change of size, of the rows, of a running time's shown second, of the quota line or of
// the language lays them out anew, and a card or the page never reuses a kept layout.
TEST_F(TerminalsWidgetTest, AKeptLayoutIsAlwaysTheFreshOne)
{
    WidgetFields fields = WidgetRegistry::fields(WidgetKind::terminals);
    TerminalsWidget widget(fields);
    WidgetContext ctx;
    ctx.terminals = rows(3);
    ctx.terminals.pieces[0].elapsed = 59.4;
    ctx.terminals.pieces[0].pill = SessionState::running;
    double width = 400;
    double limit = 300;

    // The changes add up: a case starts from the state its predecessors left, so their order
    // matters. The card and the page are put in and later taken out, which also checks the return
    // to a plain list.
    struct Case {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        { "nothing", [] {} },
        { "the clocks the rows do not show",
            [&] { ctx.terminals.uptime = 30, ctx.terminals.detailNow = 1e9, ctx.terminals.breath = 0.4; } },
        { "a running time within its second", [&] { ctx.terminals.pieces[0].elapsed = 59.9; } },
        { "a running time in a new second", [&] { ctx.terminals.pieces[0].elapsed = 60.0; } },
        { "an hour of running time", [&] { ctx.terminals.pieces[0].elapsed = 3600.5; } },
        { "a running time gone", [&] { ctx.terminals.pieces[0].elapsed.reset(); } },
        { "a row's project", [&] { ctx.terminals.pieces[1].project = QStringLiteral("a much longer project name"); } },
        { "a row's step", [&] { ctx.terminals.pieces[2].step.clear(); } },
        { "a new row", [&] { ctx.terminals.pieces.push_back(pieceOf(9)), ctx.terminals.count = 4; } },
        { "the count alone", [&] { ctx.terminals.count = 12; } },
        { "the rows kept on two lines", [&] { ctx.terminals.protectedIDs = { 1 }; } },
        { "the scroll", [&] { ctx.terminals.scroll = 24; } },
        { "the width", [&] { width = 320; } },
        { "the limit", [&] { limit = 90; } },
        { "a quota line", [&] { ctx.quota = QuotaSnapshot {}; } },
        { "an approval card", [&] { ctx.terminals.approval = card(3); } },
        { "the card's scroll", [&] { ctx.terminals.approvalScroll = 12; } },
        { "the card gone", [&] { ctx.terminals.approval.reset(); } },
        { "the detail page", [&] { ctx.terminals.detailPiece = ctx.terminals.pieces[0], ctx.terminals.detailID = 1; } },
        { "the page's clock", [&] { ctx.terminals.detailNow += 61; } },
        { "the page gone", [&] { ctx.terminals.detailPiece.reset(), ctx.terminals.detailID.reset(); } },
    };
    for (const Case& k : cases) {
        k.apply();
        // Asked twice on purpose. The first call meets the change, and the second meets unchanged
        // input, where a kept layout may answer; both must equal a fresh layout. With 59.4 and
        // 59.9 the shown second is still 59, while 60.0 starts a new one.
        EXPECT_EQ(widget.place(width, limit, ctx), placeTerminals(width, limit, ctx.quota.has_value(), ctx.terminals))
            << k.change;
        EXPECT_EQ(widget.place(width, limit, ctx), placeTerminals(width, limit, ctx.quota.has_value(), ctx.terminals))
            << k.change << ", again";
    }

    // Another language measures and words the count anew.
    const TerminalsPlace english = widget.place(width, limit, ctx);
    // Nested inside the fixture's English scope. Size and rows stay the same, so a layout kept
    // without regard to language would return the English count.
    L10nScope chinese { AppLanguage::zhHans, QStringLiteral("CN") };
    const TerminalsPlace other = widget.place(width, limit, ctx);
    EXPECT_EQ(other, placeTerminals(width, limit, ctx.quota.has_value(), ctx.terminals));
    EXPECT_NE(other.countText, english.countText);
}

TEST_F(TerminalsWidgetTest, WidgetAnswers)
{
    WidgetFields fields = WidgetRegistry::fields(WidgetKind::terminals);
    TerminalsWidget w(fields);
    EXPECT_EQ(w.title(), "Terminal");
    EXPECT_EQ(w.symbol(), "terminal");
    EXPECT_EQ(w.defaultSize(), WidgetSize::wide);
    EXPECT_FALSE(w.fitsEar());
    WidgetContext ctx;
    ctx.terminals = rows(2);
    // The context has no quota, so the fresh layout is asked for without the quota line.
    EXPECT_DOUBLE_EQ(w.bodyHeight(400, 1000, ctx), placeTerminals(400, 1000, false, ctx.terminals).height);
    // The point lies above the list, which starts more than 20 points down, so it hits no row. The
    // rows are idle and there is no card or page, so nothing animates or offers an anchor either.
    EXPECT_FALSE(w.click({ 10, 10 }, Placement::body, { 400, 200 }, ctx));
    EXPECT_FALSE(w.scrollBy(5, { 10, 10 }, { 400, 200 }, ctx));
    EXPECT_FALSE(w.isAnimating(Placement::body, ctx));
    EXPECT_FALSE(w.anchor(Placement::body, { 400, 200 }, ctx));
    EXPECT_EQ(w.revision(), 0);
}

}
