/*
 * Checks the layout and the drawing of an approval card. The tests build an ApprovalView by hand
 * or from a request through DiffBuilder, give it to placeApproval with a top, a width, a limit and
 * the shared input, and check the returned ApprovalPlace or pass it on to drawApproval. A
 * RecordingSurface keeps the drawing calls for checks of text, position and alpha, while a
 * ViewImage is painted where pixels have to decide. Scroll and alpha enter at placement and must
 * be set before it; hover and press act at drawing, so one place serves several drawings. The
 * image cache outlives a single test, so tests that judge it clear it first.
 */
#include "agents/ApprovalCard.h"

#include "DrawingSupport.h"
#include "agents/DiffBuilder.h"
#include "agents/RowDrawing.h"
#include "agents/SessionUI.h"
#include "agents/TerminalRowLayout.h"
#include "foundation/L10nScope.h"
#include "foundation/Palette.h"
#include "foundation/SystemFont.h"
#include "foundation/TextMeasure.h"
#include "foundation/VisibleText.h"
#include "foundation/WidgetCanvas.h"
#include "records/ApprovalRequest.h"
#include "support/ImageDifference.h"
#include "support/UncachedSurface.h"

#include <QPainter>
#include <gtest/gtest.h>

using testsupport::largestDifference;

using namespace drawing;
using testsupport::ViewImage;

namespace {

// The sign of a removed line is U+2212, the typographic minus, and not the ASCII hyphen;
// SignsTabsAndControlCharacters looks for the first and expects no text that is just the second.
const QString minus = QString(QChar(0x2212));

// Height of the title line, measured because the system font differs between machines. The sum is
// rounded up once: an ascent of 12.4 and a descent of 3.1 give 16, where rounding each part would
// give 17 and shift all positions below the title.
double titleLine()
{
    FontExtents e = fontExtents(systemFont(13, FontWeight::medium));
    return std::ceil(e.ascent + e.descent);
}

ApprovalView viewOf(int lines, DiffLine::Kind kind = DiffLine::Kind::same, bool numbered = true)
{
    ApprovalView v;
    v.id = "req-1";
    v.title = "Claude wants to edit";
    v.meta = "src/main.cpp";
    for (int i = 0; i < lines; ++i)
        v.lines.push_back(DiffLine { kind, QStringLiteral("line %1").arg(i + 1),
            numbered ? std::optional<int>(i + 1) : std::nullopt });
    return v;
}

// googletest builds a new fixture for each test, so a scroll, alpha or hover set on `input` does
// not reach the next test. Within one test it stays set until it is overwritten, which matters
// where several cards are placed in a row.
class ApprovalCardTest : public ::testing::Test {
protected:
    // Button labels and titles are compared as text, so the language has to be fixed. Tests for
    // other languages open a further scope inside this one.
    L10nScope language { AppLanguage::en, QStringLiteral("US") };
    // The origin of 10 keeps drawn positions apart from widget positions: a drawing call that left
    // out originX would miss its expected bounds by 10.
    WidgetCanvas canvas = canvasAt(10, 600);
    TerminalsInput input;
};

// Rows are 15 points high. The card shows as many as the limit leaves room for, at most twelve and
// at least one, and the largest scroll is the height of the rows left over: for 40 lines (40 - 12)
// × 15 = 420. The scroll asked for is clamped between 0 and that.
TEST_F(ApprovalCardTest, VisibleLinesAndScroll)
{
    const double H = titleLine();
    struct Case {
        const char* name;
        int lines;
        // The lowest y the card may reach, not its height, which is why `five` includes the top of
        // 30.
        double limit;
        // Whether room stays free below the card for a terminal row. At the limit `five` this
        // costs three rows, from 5 down to 2, and the largest scroll grows from 15 × 15 = 225 to
        // 18 × 15 = 270.
        bool keepRow;
        double scroll;
        // Counted in rows, while the scroll values around it are in points.
        double visible;
        double maxScroll;
        double shownScroll;
    };
    // A limit that leaves exactly five rows without a kept row: top 30 + fixed parts + 5 × 15.
    const double five = 30 + H + 72 + 5 * 15;
    // A limit of NaN has to end at the minimum of one row, as a NaN carried into the row count
    // would spoil the whole layout. With no lines the box still keeps one row, and the largest
    // scroll must stop at 0 where (0 - 1) × 15 would be negative.
    for (const Case& c : {
             Case { "three lines in a tall widget", 3, 2000, false, 0, 3, 0, 0 },
             Case { "forty lines show twelve", 40, 2000, true, 0, 12, 420, 0 },
             Case { "scroll past the end is clamped", 40, 2000, false, 1000, 12, 420, 420 },
             Case { "negative scroll shows the top", 40, 2000, false, -30, 12, 420, 0 },
             Case { "the limit decides", 20, five, false, 0, 5, 225, 0 },
             Case { "a kept row shortens the box", 20, five, true, 0, 2, 270, 0 },
             Case { "a tiny limit still shows one line", 20, 10, true, 0, 1, 285, 0 },
             Case { "no lines still keep one row", 0, 2000, false, 0, 1, 0, 0 },
             Case { "a limit that is no number", 5, std::nan(""), false, 0, 1, 60, 0 },
         }) {
        SCOPED_TRACE(c.name);
        input.approvalScroll = c.scroll;
        ApprovalPlace p = placeApproval(viewOf(c.lines), 30, 360, c.limit, c.keepRow, input);
        EXPECT_DOUBLE_EQ(p.diffBox.height, c.visible * 15 + 8);
        EXPECT_DOUBLE_EQ(p.maxDiffScroll, c.maxScroll);
        EXPECT_DOUBLE_EQ(p.diffScroll, c.shownScroll);
        // The 72 is all that is neither title line nor rows: 10 above the title, 8 below it, 8 of
        // padding in the box, 10 above the buttons, 26 for the buttons and 10 beneath them.
        EXPECT_DOUBLE_EQ(p.rect.height, H + c.visible * 15 + 72);
    }
}

// Fixes the positions for a width of 360, in widget points before the canvas origin is added. The
// box runs from 10 to 350. Approve ends at its right edge and Reject ends 8 points before Approve,
// at 278, so both are placed from the right and move with the width.
TEST_F(ApprovalCardTest, Geometry)
{
    input.approvalAlpha = 0.7;
    const double H = titleLine();
    ApprovalPlace p = placeApproval(viewOf(3), 30, 360, 2000, false, input);
    EXPECT_EQ(p.id, "req-1");
    EXPECT_DOUBLE_EQ(p.alpha, 0.7);
    // Three rows of 15 and the padding of 8 make the 53.
    EXPECT_TRUE(sameRect(p.diffBox, RectF(10, 30 + 10 + H + 8, 340, 53)));
    const double buttons = p.diffBox.maxY() + 10;
    EXPECT_TRUE(sameRect(p.approveRect, RectF(286, buttons, 64, 26)));
    EXPECT_TRUE(sameRect(p.rejectRect, RectF(214, buttons, 64, 26)));
    EXPECT_TRUE(sameRect(p.jumpRect, RectF(6, buttons, 96, 26)));
    EXPECT_TRUE(sameRect(p.rect, RectF(0, 30, 360, buttons + 36 - 30)));
    EXPECT_DOUBLE_EQ(p.titleX, 23);
    EXPECT_DOUBLE_EQ(p.titleBaseline, 40 + ascender(systemFont(13, FontWeight::medium)));
    // Only the right edge of the meta text is fixed; its left edge depends on its width. The title
    // gets what remains, from 23 up to 10 points before the meta, so a wider meta always shortens
    // the title.
    EXPECT_DOUBLE_EQ(p.metaX + p.metaW, 350);
    EXPECT_DOUBLE_EQ(p.titleW, 360 - 10 - p.metaW - 10 - 23);
}

// The meta is capped at 45 % of the box width, here 340 × 0.45 = 153, which keeps room for the
// title beside a long path. The share is an upper bound: a short meta takes its own measured
// width, rounded up.
TEST_F(ApprovalCardTest, MetaNeverTakesMoreThanItsShare)
{
    ApprovalView v = viewOf(3);
    v.meta = QString(300, QLatin1Char('m'));
    ApprovalPlace p = placeApproval(v, 0, 360, 2000, false, input);
    EXPECT_DOUBLE_EQ(p.metaW, 340 * 0.45);

    v.meta = "a.txt";
    p = placeApproval(v, 0, 360, 2000, false, input);
    EXPECT_DOUBLE_EQ(p.metaW, std::ceil(measureText("a.txt", systemFont(11)).width));
}

// The column is the width of the widest number, rounded up, plus 8. It is measured in the 10 pt
// monospaced font the numbers are drawn in, so another font here would no longer match the
// drawing.
TEST_F(ApprovalCardTest, NumberColumnFitsTheLargestNumber)
{
    const QFont mono = monospacedSystemFont(10);
    ApprovalView small = viewOf(9);
    ApprovalView large = viewOf(2);
    // The first line keeps the number 1, so a column measured from the first line alone would come
    // out too narrow.
    large.lines[1].number = 10000;
    const double nine = placeApproval(small, 0, 360, 2000, false, input).numberWidth;
    const double tenThousand = placeApproval(large, 0, 360, 2000, false, input).numberWidth;
    EXPECT_DOUBLE_EQ(nine, std::ceil(measureText("9", mono).width) + 8);
    EXPECT_DOUBLE_EQ(tenThousand, std::ceil(measureText("10000", mono).width) + 8);
    EXPECT_GT(tenThousand, nine);
    // Without numbers the 8 points of padding go as well, so sign and text move to the left edge
    // of the box.
    EXPECT_DOUBLE_EQ(placeApproval(viewOf(3, DiffLine::Kind::command, false), 0, 360, 2000, false, input).numberWidth, 0);
}

// Taking the margins off a width of 0 gives 0 - 20 = -20, so the parts must be clamped at zero.
// NaN has to be replaced early, since it passes into every value computed from it. The card is
// drawn too, because the drawing derives further positions from these parts.
TEST_F(ApprovalCardTest, BadWidthsClampToZero)
{
    for (double width : { 0.0, -50.0, std::nan("") }) {
        SCOPED_TRACE(width);
        ApprovalPlace p = placeApproval(viewOf(3), 0, width, 2000, false, input);
        EXPECT_GE(p.diffBox.width, 0);
        EXPECT_GE(p.titleW, 0);
        EXPECT_GE(p.metaW, 0);
        EXPECT_TRUE(std::isfinite(p.rect.width));
        RecordingSurface s;
        drawApproval(s, canvas, p, input);
        for (const Call& c : s.calls())
            EXPECT_TRUE(std::isfinite(c.bounds.x) && std::isfinite(c.bounds.width));
    }
}

// Without a number column the sign stands 6 points inside the box and the text 12 points after the
// sign, at 18.
TEST_F(ApprovalCardTest, CommandCardPlacesSignAndText)
{
    ApprovalView v = viewOf(1, DiffLine::Kind::command, false);
    v.lines[0].text = "npm test";
    ApprovalPlace p = placeApproval(v, 0, 360, 2000, false, input);
    RecordingSurface s;
    drawApproval(s, canvas, p, input);
    const Call* sign = textCall(s, "$");
    const Call* text = textCall(s, "npm test");
    // ASSERT leaves the test here, since the lines below dereference both pointers.
    ASSERT_NE(sign, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(sign->bounds.x, canvas.originX + p.diffBox.x + 6, 1e-6);
    EXPECT_NEAR(text->bounds.x, canvas.originX + p.diffBox.x + 18, 1e-6);
    // QColor::rgb() leaves the alpha out, so only the hue is compared and the card's alpha plays
    // no part.
    EXPECT_EQ(text->color.rgb(), Ink::reply().rgb());
}

TEST_F(ApprovalCardTest, OnlyRowsThatCanShowAreDrawn)
{
    input.approvalScroll = 30;
    ApprovalPlace p = placeApproval(viewOf(40), 0, 360, 2000, false, input);
    // Twelve rows, 12 × 15 + 8. The count of drawn rows below is derived from this height, so the
    // test stops if it differs.
    ASSERT_DOUBLE_EQ(p.diffBox.height, 188);
    RecordingSurface s;
    drawApproval(s, canvas, p, input);
    std::vector<QString> lines;
    for (const QString& t : texts(s))
        if (t.startsWith("line "))
            lines.push_back(t);
    // From row 2 (30 / 15) for ceil(188 / 15) + 1 = 14 rows.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines.front(), "line 3");
    // The last index is 2 + 14 - 1 = 15. The rows beyond the twelve that fit cover a scroll that
    // ends inside a row, where parts of a row show at both ends of the box.
    EXPECT_EQ(lines.back(), "line 16");

    // The lines are clipped to the box, and the clip ends before the thumb and the buttons.
    std::vector<Kind> kinds;
    for (const Call& c : s.calls())
        kinds.push_back(c.kind);
    auto clip = std::find(kinds.begin(), kinds.end(), Kind::clip);
    ASSERT_NE(clip, kinds.end());
    // The save comes directly before the clip, so the matching restore takes off the clip and no
    // other state.
    EXPECT_EQ(*(clip - 1), Kind::save);
    // A save without its restore would leave the clip on for whatever is drawn next on the same
    // surface.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::save), std::count(kinds.begin(), kinds.end(), Kind::restore));
}

// At the end of the scroll the thumb rests on the bottom of its track. The track is 188 - 8 = 180
// and the thumb 180 × 180 / 600 = 54 high, so it starts 4 + 180 - 54 = 130 points below the top of
// the box.
TEST_F(ApprovalCardTest, ScrollThumb)
{
    input.approvalScroll = 420;
    ApprovalPlace p = placeApproval(viewOf(40), 0, 360, 2000, false, input);
    RecordingSurface s;
    drawApproval(s, canvas, p, input);
    const double track = p.diffBox.height - 8;
    // The thumb's share of the track is the track over the height of all lines. The floor of 14
    // keeps it visible in long texts: 155 lines would give 32400 / 2325, just under 14.
    const double thumb = std::max(14.0, track * track / (15 * 40));
    const RectF at = canvas.rect(RectF(p.diffBox.maxX() - 5, p.diffBox.y + 4 + track - thumb, 3, thumb));
    std::vector<Call> fills = fillsAt(s, at, 1e-6);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0].color.alphaF(), 0.28, 1e-3);

    RecordingSurface none;
    drawApproval(none, canvas, placeApproval(viewOf(3), 0, 360, 2000, false, input), input);
    EXPECT_TRUE(fillsAt(none, at, 1e-6).empty());
}

// Takes one line of each awkward sort through the drawing: a tab becomes four spaces, control
// characters do not reach the surface, a gap line has neither sign nor number, and a very long
// line is cut.
TEST_F(ApprovalCardTest, SignsTabsAndControlCharacters)
{
    ApprovalView v;
    v.lines = {
        { DiffLine::Kind::add, "\tadded", 4 },
        { DiffLine::Kind::del, "gone\r\x1b[0m", 5 },
        { DiffLine::Kind::gap, QString(QChar(0x22EF)), std::nullopt },
        { DiffLine::Kind::same, QString(10000, QLatin1Char('w')), 6 },
    };
    ApprovalPlace p = placeApproval(v, 0, 360, 2000, false, input);
    RecordingSurface s;
    drawApproval(s, canvas, p, input);
    ASSERT_NE(textCall(s, "+"), nullptr);
    ASSERT_NE(textCall(s, minus), nullptr);
    EXPECT_EQ(textCall(s, "-"), nullptr);
    ASSERT_NE(textCall(s, "    added"), nullptr);
    EXPECT_EQ(textCall(s, "    added")->color.rgb(), SessionUI::addText().rgb());
    EXPECT_EQ(textCall(s, minus)->color.rgb(), SessionUI::delText().rgb());
    // A gap line's text starts where a sign would.
    ASSERT_NE(textCall(s, QString(QChar(0x22EF))), nullptr);
    // The gap line has no number itself, but the other lines do, so the column's width is still
    // added.
    EXPECT_NEAR(textCall(s, QString(QChar(0x22EF)))->bounds.x, canvas.originX + p.diffBox.x + 6 + p.numberWidth, 1e-6);
    for (const Call& c : s.callsOf(Kind::text)) {
        for (QChar ch : c.text)
            EXPECT_GE(ch.unicode(), 0x20) << c.text.toStdString();
        if (c.text.startsWith("www")) {
            // The ellipsis counts as part of the drawn text, so the cut line ends with it and
            // still has to fit.
            EXPECT_TRUE(c.text.endsWith(QChar(0x2026)));
            EXPECT_LT(c.text.size(), 100);
        }
    }
    // Numbers end at the column's right edge.
    const Call* four = textCall(s, "4");
    ASSERT_NE(four, nullptr);
    // Numbers are aligned to the right, so start plus measured width is the column's edge, and the
    // last digits of 9 and 10 stand below each other.
    EXPECT_NEAR(four->bounds.x + measureText("4", monospacedSystemFont(10)).width,
        canvas.originX + p.diffBox.x + p.numberWidth, 1e-6);
}

// What the user approves must read as what runs. Drawn as they are, the bidi controls reorder what
// follows them ("echo " U+202E "evil" read "echo live") and the zero-width characters hide a
// difference; in the title, the meta line and the lines they show as marks, and the text keeps its
// logical order. A joiner inside an emoji sequence stays: it only makes one picture of the sequence.
TEST_F(ApprovalCardTest, TextsReadInTheOrderTheyHold)
{
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    // A hidden character shows as its code point between ⟨ and ⟩, a control character or line
    // separator as one space, a tab as four. A joiner is judged by its neighbours: between two
    // emoji it stays, next to a letter it becomes a mark. Tag characters likewise stay after the
    // flag they belong to and are marked after plain letters.
    for (const Case& c : {
             Case { "an override", QString::fromUtf8("echo \u202Eevil"), QString::fromUtf8("echo ⟨U+202E⟩evil") },
             Case { "embeddings and isolates", QString::fromUtf8("a\u202Ab\u202Cc\u2066d\u2069"),
                 QString::fromUtf8("a⟨U+202A⟩b⟨U+202C⟩c⟨U+2066⟩d⟨U+2069⟩") },
             Case { "direction marks", QString::fromUtf8("x\u200Ey\u200Fz\u061C"),
                 QString::fromUtf8("x⟨U+200E⟩y⟨U+200F⟩z⟨U+061C⟩") },
             Case { "zero-width characters", QString::fromUtf8("rm\u200B -rf\u2060 /\uFEFF"),
                 QString::fromUtf8("rm⟨U+200B⟩ -rf⟨U+2060⟩ /⟨U+FEFF⟩") },
             Case { "joiners between letters", QString::fromUtf8("a\u200Db\u200Cc"),
                 QString::fromUtf8("a⟨U+200D⟩b⟨U+200C⟩c") },
             // A woman technologist, the same with a skin tone, a heart on fire and the flag of Scotland.
             Case { "emoji sequences stay whole",
                 QString::fromUtf8("👩\u200D💻 👩🏽\u200D💻 \u2764\uFE0F\u200D🔥 "
                                   "🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"),
                 QString::fromUtf8("👩\u200D💻 👩🏽\u200D💻 \u2764\uFE0F\u200D🔥 "
                                   "🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F") },
             Case {
                 "a joiner from an emoji to a letter", QString::fromUtf8("👩\u200Dx"), QString::fromUtf8("👩⟨U+200D⟩x") },
             Case { "tag characters hiding text", QString::fromUtf8("ok\U000E0072\U000E006D"),
                 QString::fromUtf8("ok⟨U+E0072⟩⟨U+E006D⟩") },
             Case { "controls and separators", QString::fromUtf8("a\tb\rc\x1b[0m\u0085e\u2028f"),
                 QString::fromUtf8("a    b c [0m e f") },
             Case { "plain text", "git push origin main", "git push origin main" },
         }) {
        SCOPED_TRACE(c.name);
        // A text can be converted twice, by DiffBuilder when it makes the view and again by the
        // card, so a second pass must change nothing.
        EXPECT_EQ(visibleLine(c.shown), c.shown) << "marks once made are kept as they are";
        ApprovalView v;
        v.title = c.text;
        v.meta = c.text;
        // The sign of a command is drawn as a call of its own, so the recorded text of the line
        // can be compared whole.
        v.lines = { { DiffLine::Kind::command, c.text, std::nullopt } };
        // Wide enough that nothing is cut.
        ApprovalPlace p = placeApproval(v, 0, 1000, 2000, false, input);
        // The meta line is as wide as what it draws.
        EXPECT_DOUBLE_EQ(p.metaW, std::min(980 * 0.45, std::ceil(measureText(c.shown, systemFont(11)).width)));
        RecordingSurface s;
        drawApproval(s, canvas, p, input);
        const std::vector<QString> drawn = texts(s);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), c.shown), 3) << "title, meta and line";
    }
}

// A line in a right-to-left script is still laid out left to right: it starts at the left margin with
// its first character, and what follows it comes after it, on its right.
TEST_F(ApprovalCardTest, RightToLeftScriptStartsAtTheLeftMargin)
{
    struct Case {
        const char* name;
        QString word;
    };
    // Both scripts are tried because Arabic letters join and change shape with their neighbours
    // while Hebrew letters do not.
    for (const Case& c :
        { Case { "hebrew", QString::fromUtf8("שלום") }, Case { "arabic", QString::fromUtf8("مرحبا") } }) {
        SCOPED_TRACE(c.name);
        const QString tail = QStringLiteral(" abc");
        ApprovalView v;
        // Row 0 holds the word with a Latin tail, row 1 the word alone as the reference for where
        // it belongs.
        v.lines
            = { { DiffLine::Kind::same, c.word + tail, std::nullopt }, { DiffLine::Kind::same, c.word, std::nullopt } };
        const ApprovalPlace p = placeApproval(v, 0, 420, 2000, false, input);
        // A recorded call holds the characters in logical order and does not tell where the text
        // engine puts them, so this test has to look at pixels.
        ViewImage view(420, int(p.rect.maxY()) + 4);
        paint(view, [&](Surface& s) { drawApproval(s, canvasAt(0, view.height()), p, input); });
        // Widget points to pixels: the canvas puts widget (0, 0) at the image's top left.
        const int k = ViewImage::scale;
        // The usual 6 for the sign and 12 to the text; these lines have no number, so no column is
        // added.
        const double textX = p.diffBox.x + 18;
        const QFont font = monospacedSystemFont(11);
        const double wordW = measureText(c.word, font).width;
        const double wholeW = measureText(c.word + tail, font).width;
        // Cuts one row out of the image between two x positions given in widget points. The 4 is
        // the upper half of the box's padding, so row 1 starts at 4 + 15 = 19 points below the top
        // of the box.
        auto crop = [&](int row, double x0, double x1) {
            const double top = p.diffBox.y + 4 + row * 15;
            return view.image().copy(QRect(int(x0 * k), int(top * k), int((x1 - x0) * k), 15 * k));
        };
        // The text is light on a dark ground, so one pixel with enough red is taken as ink.
        auto inked = [&](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qRed(image.pixel(x, y)) > 60)
                        return true;
            return false;
        };
        // The word is drawn where it is drawn alone, at the margin; "abc" follows on its right.
        const QImage first = crop(0, textX - 1, textX + wordW);
        ASSERT_TRUE(inked(first));
        // With a right-to-left base direction "abc" would stand on the left and push the word away
        // from the margin, and the two crops would differ.
        EXPECT_LE(testsupport::differingPixels(first, crop(1, textX - 1, textX + wordW), 48), 2);
        EXPECT_TRUE(inked(crop(0, textX + wordW + 2, textX + wholeW)));
        // The same strip is empty in the row without a tail, so the ink found in row 0 is the
        // tail's and not an overhang of the word.
        EXPECT_FALSE(inked(crop(1, textX + wordW + 2, textX + wholeW)));
        EXPECT_FALSE(inked(crop(0, p.diffBox.x + 1, textX - 1))) << "nothing left of the margin";
    }
}

// A text the hook could not read is never drawn as an empty file: the card says it is too large.
TEST_F(ApprovalCardTest, UnreadTextSaysSoInTheCard)
{
    struct Case {
        const char* name;
        AppLanguage language;
        QString region;
        QString title;
        QString note;
    };
    for (const Case& c : {
             Case { "english", AppLanguage::en, "US", "Claude wants to create big.bin", "(content too large to show)" },
             Case { "german", AppLanguage::de, "DE", QString::fromUtf8("Claude möchte big.bin anlegen"),
                 QString::fromUtf8("(Inhalt zu groß zum Anzeigen)") },
             Case { "simplified chinese", AppLanguage::zhHans, "CN", QString::fromUtf8("Claude 想新建 big.bin"),
                 QString::fromUtf8("（内容太大，无法显示）") },
         }) {
        SCOPED_TRACE(c.name);
        // Must stand before the view is built, because DiffBuilder::Texts::current() is called
        // while this language is set.
        L10nScope scope(c.language, c.region);
        ApprovalRequest r;
        r.id = "r";
        r.agent = "claude";
        r.tool = "Write";
        r.kind = "write";
        // A folder that does not exist, so no real file on the machine can shape the view.
        r.cwd = "/nonexistent";
        r.filePath = "/nonexistent/big.bin";
        // No content is set in the request, so this flag alone tells an unread text from an empty
        // file.
        r.textOmitted = true;
        ApprovalPlace p = placeApproval(
            DiffBuilder::view(r, 0, "/nonexistent-home", DiffBuilder::Texts::current()), 0, 420, 2000, false, input);
        RecordingSurface s;
        drawApproval(s, canvas, p, input);
        ASSERT_NE(textCall(s, c.title), nullptr) << "the whole title";
        const Call* note = textCall(s, c.note);
        ASSERT_NE(note, nullptr);
        EXPECT_NEAR(note->bounds.x, canvas.originX + p.diffBox.x + 6, 1e-6) << "a note, without sign or number";
        EXPECT_EQ(textCall(s, "+"), nullptr) << "no added line";
    }
}

// The card's alpha multiplies each button's own: Approve gets 0.92 × 0.8 = 0.736, Reject 0.14 ×
// 0.92 × 0.8 ≈ 0.103 and the jump label 0.75 × 0.8 = 0.6. Hovering raises Approve's 0.92 to 1,
// which leaves the card's 0.8.
TEST_F(ApprovalCardTest, ButtonsInOrderWithHoverAndPress)
{
    input.approvalAlpha = 0.8;
    ApprovalPlace p = placeApproval(viewOf(3), 0, 360, 2000, false, input);
    RecordingSurface s;
    drawApproval(s, canvas, p, input);
    std::vector<QString> all = texts(s);
    ASSERT_GE(all.size(), 3u);
    // The labels are the last three texts, so the buttons are drawn after the lines and on top of
    // them.
    EXPECT_EQ(std::vector<QString>(all.end() - 3, all.end()),
        (std::vector<QString> { QString::fromUtf8("↗ Terminal"), "Reject", "Approve" }));

    const RectF approve = canvas.rect(p.approveRect);
    ASSERT_EQ(fillsAt(s, approve).size(), 1u);
    EXPECT_NEAR(fillsAt(s, approve)[0].color.alphaF(), 0.92 * 0.8, 1e-3);
    EXPECT_NEAR(fillsAt(s, canvas.rect(p.rejectRect))[0].color.alphaF(), 0.14 * 0.92 * 0.8, 1e-3);
    EXPECT_NEAR(textCall(s, QString::fromUtf8("↗ Terminal"))->color.alphaF(), 0.75 * 0.8, 1e-3);
    EXPECT_TRUE(fillsAt(s, canvas.rect(p.jumpRect)).empty()) << "the jump button has no fill";

    // The place is reused as it is, since hover and press change the drawing but not the layout.
    input.hover = IslandButton::of(IslandButton::Kind::approve);
    RecordingSurface hovered;
    drawApproval(hovered, canvas, p, input);
    ASSERT_EQ(fillsAt(hovered, approve).size(), 1u);
    EXPECT_NEAR(fillsAt(hovered, approve)[0].color.alphaF(), 0.8, 1e-3);

    // The hover stays set, as a pointer that presses a button is also over it.
    input.pressed = IslandButton::of(IslandButton::Kind::approve);
    input.pressScale = 0.97;
    RecordingSurface pressed;
    drawApproval(pressed, canvas, p, input);
    EXPECT_TRUE(fillsAt(pressed, approve).empty());
    // The button shrinks about its centre: 64 × 26 becomes 62.08 × 25.22, so each side moves in by
    // 0.96 and top and bottom by 0.39. The label's font shrinks with it, from 12.5 to 12.125.
    const RectF shrunk(approve.midX() - 64 * 0.97 / 2, approve.midY() - 13 * 0.97, 64 * 0.97, 26 * 0.97);
    EXPECT_EQ(fillsAt(pressed, shrunk, 1e-6).size(), 1u);
    EXPECT_NEAR(textCall(pressed, "Approve")->font.pointSizeF(), 12.5 * 0.97, 0.01);
    EXPECT_EQ(fillsAt(pressed, canvas.rect(p.rejectRect)).size(), 1u) << "only the pressed button moves";
}

// The card's alpha and the canvas's are multiplied before the check: 0.02 × 0.5 = 0.01 draws
// nothing, 0.03 × 0.5 = 0.015 draws. Testing p.alpha alone would not stop the first card.
TEST_F(ApprovalCardTest, NothingAtAlphaOfOnePercent)
{
    ApprovalPlace p = placeApproval(viewOf(3), 0, 360, 2000, false, input);
    p.alpha = 0.02;
    WidgetCanvas faded = canvas;
    faded.alpha = 0.5;
    RecordingSurface s;
    drawApproval(s, faded, p, input);
    EXPECT_TRUE(s.calls().empty());
    p.alpha = 0.03;
    // The same surface can be used again because the first drawing left no calls on it.
    drawApproval(s, faded, p, input);
    EXPECT_FALSE(s.calls().empty());
}

TEST_F(ApprovalCardTest, GreenAndRedBandsOnTheirRows)
{
    ApprovalView v;
    v.lines = { { DiffLine::Kind::add, "a", 1 }, { DiffLine::Kind::del, "b", 2 }, { DiffLine::Kind::same, "c", 3 } };
    ApprovalPlace p = placeApproval(v, 0, 300, 2000, false, input);
    ViewImage view(300, int(p.rect.maxY()) + 4);
    WidgetCanvas at = canvasAt(0, view.height());
    paint(view, [&](Surface& s) { drawApproval(s, at, p, input); });
    // Samples the middle of a row 20 points from the right edge, where the one-letter texts do not
    // reach. The image is read with y growing upwards, so the widget's y is taken from the height.
    auto rowPixel = [&](int row) {
        const double y = p.diffBox.y + 4 + row * 15 + 7.5;
        return view.at(p.diffBox.maxX() - 20, view.height() - y);
    };
    const QColor add = rowPixel(0), del = rowPixel(1), same = rowPixel(2);
    EXPECT_GT(add.green(), add.red() + 30);
    EXPECT_GT(del.red(), del.green() + 30);
    EXPECT_LT(std::abs(same.red() - same.green()), 8);
}

// A card at rest is kept as an image: drawn from it (the first frame that keeps it and a later one) the
// card must land on the pixels of the card drawn call by call, and a card that differs in anything drawn
// must not show the image kept for another.
TEST_F(ApprovalCardTest, KeptCardMatchesCardDrawnCallByCall)
{
    ApprovalView v;
    v.title = "Claude wants to edit RowDrawing.cpp";
    v.meta = "~/src/tarnlight";
    for (int i = 0; i < 40; ++i)
        v.lines.push_back({ static_cast<DiffLine::Kind>(i % 3), QStringLiteral("    const double x%1 = %2;").arg(i).arg(i * 7),
            100 + i });
    struct Case {
        const char* name;
        std::function<void(ApprovalView&, TerminalsInput&)> change;
        QColor ground;
    };
    // Each case changes the card the one before left in the cache.
    const std::vector<Case> cases {
        { "scrolled by a part of a line", [](ApprovalView&, TerminalsInput& in) { in.approvalScroll = 45.5; }, QColor(18, 18, 20) },
        { "scrolled further", [](ApprovalView&, TerminalsInput& in) { in.approvalScroll = 90; }, QColor(18, 18, 20) },
        { "half a line on, the same first line", [](ApprovalView&, TerminalsInput& in) { in.approvalScroll = 97.5; },
            QColor(18, 18, 20) },
        { "a visible line changed", [](ApprovalView& view, TerminalsInput&) { view.lines[7].text = "    return 0;"; },
            QColor(18, 18, 20) },
        { "a line turned from removed to added", [](ApprovalView& view, TerminalsInput&) { view.lines[8].kind = DiffLine::Kind::add; },
            QColor(18, 18, 20) },
        { "another title", [](ApprovalView& view, TerminalsInput&) { view.title = "Codex wants to run a command"; },
            QColor(18, 18, 20) },
        { "another meta", [](ApprovalView& view, TerminalsInput&) { view.meta = "~/elsewhere"; }, QColor(18, 18, 20) },
        { "over a transparent ground", [](ApprovalView&, TerminalsInput&) {}, QColor(0, 0, 0, 0) },
    };
    // Starts from an empty cache, so an image found in it was put there by the cases below.
    QPainterSurface::clearImageCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(v, input);
        const ApprovalPlace p = placeApproval(v, 20, 420, 1000, false, input);
        auto painted = [&](bool uncached) {
            ViewImage view(440, int(p.rect.maxY()) + 20);
            // The ground is laid before the card, because the card is blended onto it; the
            // transparent ground also checks the alpha of the result.
            view.image().fill(c.ground);
            const WidgetCanvas at = canvasAt(10, view.height());
            paint(view, [&](Surface& s) {
                if (uncached) {
                    // Drawing through the wrapper keeps drawApproval from using a retained card,
                    // which gives the reference.
                    testsupport::UncachedSurface calls(s);
                    drawApproval(calls, at, p, input);
                } else {
                    drawApproval(s, at, p, input);
                }
            });
            return view.image();
        };
        // A text or fill seen for the first time is drawn straight onto the target, later ones from their
        // retained images, which blend a level or two differently: the reference is a later frame.
        painted(true);
        const QImage reference = painted(true);
        const QImage keeping = painted(false);
        const QImage kept = painted(false);
        EXPECT_LE(largestDifference(reference, keeping), 2);
        EXPECT_LE(largestDifference(reference, kept), 2);
    }
    // The card of the benchmark is kept whole: its frame alone is larger than a retained fill.
    EXPECT_GE(QPainterSurface::imageCacheBytes(), 2 * 420 * 2 * 200 * 4);
}

// Only a card at rest is kept: a fading card changes every frame, and so does a card seen once (one
// frame of a scroll or of the island growing), so keeping them would push every other kept image out.
TEST_F(ApprovalCardTest, OnlyACardAtRestIsKept)
{
    ApprovalView v = viewOf(30, DiffLine::Kind::add);
    v.title = "A card only this test draws";
    ViewImage view(440, 400);
    const WidgetCanvas at = canvasAt(10, view.height());
    // Draws one frame and returns the size of the cache after it, so each call stands for the next
    // frame of the same card.
    auto drawn = [&](double alpha, double scroll) {
        input.approvalAlpha = alpha;
        input.approvalScroll = scroll;
        const ApprovalPlace p = placeApproval(v, 20, 420, 1000, false, input);
        paint(view, [&](Surface& s) { drawApproval(s, at, p, input); });
        return QPainterSurface::imageCacheBytes();
    };
    // The first checks compare the total with 0, so images left by other tests must be gone.
    QPainterSurface::clearImageCache();
    EXPECT_EQ(drawn(0.5, 0), 0);
    EXPECT_EQ(drawn(0.5, 0), 0) << "a fading card";
    EXPECT_EQ(drawn(1, 0), 0) << "the first frame at rest";
    EXPECT_GT(drawn(1, 0), 0) << "the second frame at rest";
    // While the lines scroll the frame alone is kept, once; no scrolled card is.
    const qsizetype scrolling = drawn(1, 1);
    for (double scroll = 2; scroll < 6; ++scroll)
        EXPECT_EQ(drawn(1, scroll), scrolling) << "scrolling, at " << scroll;
}

// A command card as the user sees it, built from the request, in two languages: left for review in the
// artefact folder. The override shows as a mark, and the marks make no text spill out of its place.
TEST_F(ApprovalCardTest, RenderedCommandWithBidiText)
{
    struct Case {
        const char* name;
        AppLanguage language;
        QString region;
    };
    for (const Case& c : { Case { "en", AppLanguage::en, "US" }, Case { "de", AppLanguage::de, "DE" } }) {
        SCOPED_TRACE(c.name);
        L10nScope scope(c.language, c.region);
        ApprovalRequest r;
        r.id = "r";
        r.agent = "claude";
        r.tool = "Bash";
        r.kind = "shell";
        // The override in the folder name takes the marks into the meta line, not just into the
        // command.
        r.cwd = "/home/al/src/\u202Eppa";
        r.note = "Tidy up";
        // The lines bring an override, Hebrew in quotes, Arabic beside isolates, a joiner within
        // an emoji, and a zero-width space.
        r.command = "echo \u202Eevil\ngrep -n 'שלום עולם' notes.txt\necho 'مرحبا' \u2066done\u2069\n"
                    "git commit -m '👩\u200D💻 ship'\nrm\u200B -rf build";
        const ApprovalView v = DiffBuilder::view(r, 1, "/home/al", DiffBuilder::Texts::current());
        const ApprovalPlace p = placeApproval(v, 10, 420, 600, false, input);
        RecordingSurface calls;
        drawApproval(calls, canvas, p, input);
        // The meta line is drawn whole; a long title gives way to it, cut with an ellipsis.
        EXPECT_NE(textCall(calls, v.meta), nullptr) << "meta cut: " << v.meta.toStdString();
        const std::vector<Call> drawn = textsOf(calls);
        ASSERT_FALSE(drawn.empty());
        // The title is the first text drawn. If it was cut, chopped(1) takes off the ellipsis and
        // the rest has to be the beginning of the full title.
        EXPECT_TRUE(drawn.front().text == v.title
            || (drawn.front().text.endsWith(QChar(0x2026)) && v.title.startsWith(drawn.front().text.chopped(1))))
            << drawn.front().text.toStdString();
        EXPECT_NE(textCall(calls, QString::fromUtf8("echo ⟨U+202E⟩evil")), nullptr);

        ViewImage view(440, int(p.rect.maxY()) + 14);
        {
            // The block ends this painter before paint() draws on the same image, as Qt allows one
            // active painter per paint device.
            QPainter painter(&view.image());
            painter.fillRect(QRectF(0, 0, 440, view.height()), Qt::black);
        }
        paint(view, [&](Surface& s) { drawApproval(s, canvasAt(10, view.height()), p, input); });
        EXPECT_TRUE(view.image().save(artefact(QStringLiteral("approval-card-bidi-%1.png").arg(c.name))));
    }
}

TEST_F(ApprovalCardTest, RenderedCardOverTwoRows)
{
    ApprovalView v;
    v.id = "r";
    v.title = "Claude wants to edit RowDrawing.cpp";
    v.meta = "~/src/tarnlight";
    for (int i = 0; i < 20; ++i) {
        // In each group of five the third line is removed and the fourth added, as in a replaced
        // line: indices 2 and 3, then 7 and 8, and so on.
        DiffLine::Kind kind = i % 5 == 2 ? DiffLine::Kind::del : i % 5 == 3 ? DiffLine::Kind::add : DiffLine::Kind::same;
        v.lines.push_back({ kind, QStringLiteral("    const double x%1 = %2;\t// value").arg(i).arg(i * 3), 40 + i });
    }
    // One row, so the card starts with its second line and shows the scroll thumb.
    input.approvalScroll = 15;
    input.hover = IslandButton::of(IslandButton::Kind::approve);
    // The kept row is asked for because terminal rows are drawn below the card.
    ApprovalPlace p = placeApproval(v, 30, 420, 600, true, input);

    std::vector<BarPlace> bars;
    Piece a;
    a.id = 1;
    a.project = "tarnlight";
    a.agent = AgentKind::claude;
    a.state = SessionState::waiting;
    a.pill = SessionState::waiting;
    a.step = "Edit RowDrawing.cpp";
    a.stepSymbol = "pencil";
    a.elapsed = 312;
    a.add = 4;
    a.del = 2;
    a.contextPercent = 83;
    Piece b;
    b.id = 2;
    b.project = "notes";
    b.agent = AgentKind::terminal;
    b.state = SessionState::idle;
    b.pill = SessionState::idle;
    b.hostName = "kitty";
    // The rows follow the card's lower edge, and each one starts where the one before ended plus
    // 4, so their order in the list is their order on screen.
    double top = p.rect.maxY() + 14;
    for (const Piece& piece : { a, b }) {
        BarPlace bar;
        bar.id = piece.id;
        bar.state = piece.state;
        bar.row = layoutTerminalRow(piece, top, 420, false);
        bar.replyW = 420 - 48;
        top += bar.row.height + 4;
        bars.push_back(bar);
    }

    ViewImage view(440, int(top) + 10);
    {
        QPainter painter(&view.image());
        painter.fillRect(QRectF(0, 0, 440, view.height()), Qt::black);
    }
    // Five points below the image's upper edge, which takes half of the 10 points added to its
    // height and leaves the rest below the last row.
    WidgetCanvas at = canvasAt(10, view.height() - 5);
    paint(view, [&](Surface& s) {
        drawApproval(s, at, p, input);
        for (const BarPlace& bar : bars)
            drawRow(s, at, bar, input);
    });
    EXPECT_TRUE(view.image().save(artefact("approval-card.png")));
    // Approve's white fill shows at its centre.
    const RectF approve = at.rect(p.approveRect);
    // Sampled 4 points inside the left edge, beside the centred label, so that the pixel belongs
    // to the fill.
    EXPECT_GT(view.at(approve.x + 4, approve.midY()).red(), 180);
}

}
