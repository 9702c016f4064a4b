/*
 * Checks a sticky-note widget's layout, texts, colours and mouse handling against a real board.
 * The widget gets the board and the clock through callbacks, so a test can replace the board or
 * move the time between two calls. Drawing goes to a surface that records its calls, or in one
 * test to pixels, while requests for the settings page and the text editor are collected in
 * vectors. The editing state belongs to the shared host, so a test that sets it clears it again
 * before going on.
 */
#include "widgets/stickies/StickiesWidget.h"

#include "StickiesFixture.h"
#include "foundation/Palette.h"
#include "foundation/TextMeasure.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

// The tint of rings, tiles and due times still to come; red takes over once a due time has passed.
const QColor orange(255, 159, 10);
const QColor red(255, 69, 58);

class StickiesWidgetTest : public StickiesFixture {
protected:
    StickiesWidgetTest()
    {
        // The board has to exist before the widget asks for it. The source dereferences the
        // pointer at each call, so a board made later by fresh() or make() reaches the same
        // widget.
        make();
        StickiesWidget::Sources sources;
        sources.board = [this]() -> StickyBoard& { return *board; };
        sources.now = [this] { return now; };
        widget = std::make_unique<StickiesWidget>(WidgetRegistry::fields(WidgetKind::stickies), sources);
        // These hooks just record, so no editor opens: a test sets the editing state and calls
        // onEnd itself. They capture this and stay installed until the base destructor resets the
        // host.
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        WidgetHost::setBeginText([this](const WidgetEditorRequest& request) { requests.push_back(request); });
        ctx.menuBar = 24;
    }

    static WidgetCanvas canvasFor(SizeF size, std::optional<PointF> pointer = std::nullopt, double hover = 0)
    {
        // Canvas y runs upwards while widget y runs down from the top, so topY is the frame's
        // height: widget y 40 in a 96-point frame is canvas y 56. The pointer is given in widget
        // coordinates, as for click().
        WidgetCanvas canvas;
        canvas.topY = size.height;
        canvas.pointer = pointer;
        canvas.hoverAmount = hover;
        return canvas;
    }
    RecordingSurface record(SizeF size, Placement placement = Placement::body, std::optional<WidgetCanvas> canvas = {})
    {
        RecordingSurface surface;
        widget->draw(surface, canvas.value_or(canvasFor(size)), placement, size, ctx);
        return surface;
    }
    // Compares the whole string, so a shortened title is not found. The result is a copy, which
    // lets callers pass a temporary surface.
    static std::optional<Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const auto& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    // The widget y of a text's line centre, from where it was drawn in a canvas at scale 1.
    static double midYOf(const Call& call, SizeF size, const QFont& base)
    {
        // With y running upwards, minY is the text's lower edge; flipping it and going up half a
        // line box gives the centre.
        return size.height - call.bounds.minY() - lineBox(base) / 2;
    }
    // These notes have no due time and share one creation time, so they are listed in the order
    // added, "note 0" first.
    void addNotes(int n)
    {
        for (int i = 0; i < n; ++i)
            addNote(QStringLiteral("note %1").arg(i));
    }

    std::unique_ptr<StickiesWidget> widget;
    std::vector<SettingsPane> opened;
    std::vector<WidgetEditorRequest> requests;
    WidgetContext ctx;
};

TEST_F(StickiesWidgetTest, LayoutsAndSlotsFollowTheFrame)
{
    using L = StickiesWidget::Layout;
    struct Row {
        SizeF size;
        L layout;
        int count;
    };
    // The rows sit on both sides of the switch at 136 points. 136 × 136 is small, one more point
    // of width makes it medium, and a height of 137 makes it large even at a width of 100. A frame
    // 20 points high still gets one slot.
    for (const Row& row : { Row { { 137, 136 }, L::medium, 4 }, Row { { 136, 136 }, L::small, 4 },
             Row { { 100, 137 }, L::large, 6 }, Row { { 200, 96 }, L::medium, 2 }, Row { { 200, 59 }, L::medium, 1 },
             Row { { 200, 20 }, L::medium, 1 }, Row { { 300, 300 }, L::large, 6 } }) {
        EXPECT_EQ(StickiesWidget::layoutOf(row.size), row.layout) << row.size.width << "x" << row.size.height;
        EXPECT_EQ(StickiesWidget::slotCount(row.size), row.count) << row.size.width << "x" << row.size.height;
    }
    // Seven notes are more than the largest frame holds, so rows() is cut to the slot count.
    addNotes(7);
    EXPECT_EQ(widget->rows({ 200, 96 }).size(), 2u);
    EXPECT_EQ(widget->rows({ 200, 59 }).size(), 1u);
    EXPECT_EQ(widget->rows({ 300, 300 }).size(), 6u);
    EXPECT_EQ(widget->bodyHeight(200, 40, ctx), 88);
}

TEST_F(StickiesWidgetTest, TheEditorTakesTheNextSlot)
{
    struct Row {
        SizeF size;
        int notes;
        // What rows() returns while the editor is open: the editor uses up one slot, so a full
        // frame shows one note fewer.
        std::size_t rows;
        RectF editor;
    };
    // A medium row is 20 points high with a pitch of 22, and the editor is inset by 4 at the sides
    // and 2 above and below: slot 1 at y 52 gives y 54 and height 16. Large tiles are 135 wide
    // with gaps of 6, and three of them share 244 points of height. The sixth is in the right
    // column of the third line, so its editor starts at x 157.
    const Row rows[] = {
        // Two slots, three notes: one row shown, the editor in the second (y 52).
        { { 200, 96 }, 3, 1, { 12, 54, 176, 16 } },
        { { 200, 96 }, 0, 0, { 12, 32, 176, 16 } },
        // Seven notes in a large frame: five tiles, the editor in the sixth.
        { { 300, 300 }, 7, 5, { 12 + 135 + 6 + 4, 32 + 2 * (244.0 / 3 + 6) + 2, 127, 244.0 / 3 - 4 } },
        { { 120, 100 }, 2, 4, { 16, 38, 88, 18 } },
    };
    for (const Row& row : rows) {
        // The old board goes and the widget follows to the new one; clearing the requests makes
        // requests[0] this row's own.
        fresh();
        addNotes(row.notes);
        requests.clear();
        widget->beginAdd(row.size);
        ASSERT_EQ(requests.size(), 1u);
        const WidgetEditorRequest& r = requests[0];
        EXPECT_NEAR(r.local.x, row.editor.x, 1e-9) << row.notes;
        EXPECT_NEAR(r.local.y, row.editor.y, 1e-9) << row.notes;
        EXPECT_NEAR(r.local.width, row.editor.width, 1e-9) << row.notes;
        EXPECT_NEAR(r.local.height, row.editor.height, 1e-9) << row.notes;
        EXPECT_EQ(r.kind, WidgetKind::stickies);
        EXPECT_EQ(r.placeholder, QStringLiteral("要做什么，末尾写 15:30"));
        EXPECT_EQ(r.fontSize, 12.5);
        EXPECT_FALSE(r.multiline);
        // For the small layout just the request is checked.
        if (StickiesWidget::layoutOf(row.size) == StickiesWidget::Layout::small)
            continue;
        // The begin-text hook did not mark an editor as open, so the test does; rows() and
        // revision() read this state.
        WidgetHost::setEditingKind(WidgetKind::stickies);
        EXPECT_EQ(widget->rows(row.size).size(), row.rows) << row.notes;
        // The large offset makes the revision differ from the board's own while the editor is
        // open, though no note has changed.
        EXPECT_EQ(widget->revision(), board->revision() + 1'000'000);
        WidgetHost::setEditingKind(std::nullopt);
    }
    // The submitted text goes to the board, read for its due time; a cancelled one adds nothing.
    fresh();
    widget->beginAdd({ 200, 96 });
    // The request outlives the widget here: its onEnd must still reach the board once the widget
    // is gone.
    widget.reset();
    requests.back().onEnd(QStringLiteral("买菜 15:30"), false);
    EXPECT_TRUE(board->file().items.empty());
    requests.back().onEnd(QStringLiteral("买菜 15:30"), true);
    ASSERT_EQ(board->file().items.size(), 1u);
    EXPECT_EQ(board->file().items[0].title, QStringLiteral("买菜"));
    // 15:30 is still ahead of the clock's 14:00, so it means today.
    EXPECT_EQ(board->file().items[0].due, berlin(2026, 3, 10, 15, 30));
}

TEST_F(StickiesWidgetTest, WhenTextNamesTheDay)
{
    struct Row {
        std::optional<double> due;
        const char16_t* text;
        bool late;
    };
    // Late means strictly before now, so 14:00 at 14:00 is not late. Today shows the bare time and
    // the next two days have names; yesterday is written as a date, like days further off.
    const Row rows[] = {
        { std::nullopt, u"", false },
        { berlin(2026, 3, 10, 10, 0), u"10:00", true },
        { berlin(2026, 3, 10, 14, 0), u"14:00", false },
        { berlin(2026, 3, 10, 23, 59), u"23:59", false },
        { berlin(2026, 3, 11, 9, 0), u"明天 09:00", false },
        { berlin(2026, 3, 12, 0, 0), u"后天 00:00", false },
        { berlin(2026, 3, 13, 8, 5), u"3月13日 08:05", false },
        { berlin(2026, 3, 9, 10, 0), u"3月9日 10:00", true },
    };
    for (const Row& row : rows) {
        const auto [text, late] = widget->whenText(row.due);
        EXPECT_EQ(text, QString::fromUtf16(row.text)) << text.toStdString();
        EXPECT_EQ(late, row.late) << text.toStdString();
    }
    // Far-off times format within the calendar's range.
    EXPECT_FALSE(widget->whenText(1e300).first.isEmpty());
    EXPECT_FALSE(widget->whenText(1e300).second);
    EXPECT_TRUE(widget->whenText(-1e300).second);
}

TEST_F(StickiesWidgetTest, HoverRegionsAndClicks)
{
    // Two slots for three notes: the third has no row, so a point at y 80 hits nothing.
    const SizeF size { 200, 96 };
    addNotes(3);
    const std::vector<StickyItem> shown = widget->rows(size);
    ASSERT_EQ(shown.size(), 2u);
    // Row 0 is (8, 30, 184, 20): ring (14, 33, 14, 14), × (174, 32, 16, 16).
    struct Row {
        PointF p;
        int region;
    };
    // 1 is the add button, and 100, 200 and 300 plus the row's index are its ring, its × and the
    // rest of the row. Ring and × react a little outside their boxes: x 172.5 still hits the ×
    // that starts at 174, but 171.5 belongs to the row. The row's right edge, 8 + 184 = 192, is
    // already outside.
    for (const Row& row : { Row { { 172, 8 }, 1 }, Row { { 169.5, 5 }, 1 }, Row { { 168.9, 8 }, 0 }, Row { { 11, 29.5 }, 100 },
             Row { { 100, 40 }, 300 }, Row { { 172.5, 40 }, 200 }, Row { { 171.5, 40 }, 300 }, Row { { 190, 40 }, 200 },
             Row { { 192, 40 }, 0 }, Row { { 100, 61 }, 301 }, Row { { 40, 19 }, 0 }, Row { { 100, 80 }, 0 } })
        EXPECT_EQ(widget->hoverRegion(row.p, Placement::body, size, ctx), row.region) << row.p.x << "," << row.p.y;
    EXPECT_EQ(widget->hoverRegion({ 100, 40 }, Placement::leftEar, size, ctx), 0);
    EXPECT_EQ(widget->hoverRegion({ 1, 1 }, Placement::body, { 120, 100 }, ctx), 4);

    // 2.5 points left of the ×: the × lights fully, the click ticks the note off.
    const RecordingSurface lit = record(size, Placement::body, canvasFor(size, PointF { 171.5, 40 }, 1));
    // The limits pick out row 0's ×. Widget y 54 is canvas y 96 − 54 = 42, and row 1's × lies
    // below that.
    bool litFully = false;
    for (const Call& call : lit.callsOf(Kind::image))
        if (call.bounds.minX() >= 176 && call.bounds.maxX() <= 188 && call.bounds.minY() >= 96 - 54)
            litFully = std::abs(call.opacity - 1) < 1e-9;
    EXPECT_TRUE(litFully);
    EXPECT_TRUE(widget->click({ 171.5, 40 }, Placement::body, size, ctx));
    EXPECT_TRUE(board->file().items[0].done);
    // Ticking off keeps the note in the file; the × is what removes one.
    EXPECT_EQ(board->file().items.size(), 3u);

    // The × deletes; the header title is not a target; an ear opens the page.
    EXPECT_TRUE(widget->click({ 182, 40 }, Placement::body, size, ctx));
    EXPECT_EQ(board->file().items.size(), 2u);
    EXPECT_FALSE(widget->click({ 40, 19 }, Placement::body, size, ctx));
    EXPECT_TRUE(widget->click({ 10, 10 }, Placement::rightEar, size, ctx));
    EXPECT_EQ(opened, (std::vector { SettingsPane::stickies }));
    EXPECT_TRUE(requests.empty());

    // An empty body takes a click anywhere as "add".
    fresh();
    EXPECT_TRUE(widget->click({ 40, 19 }, Placement::body, size, ctx));
    EXPECT_EQ(requests.size(), 1u);

    // Small: a click ticks off the first open note, or adds when there is none.
    addNotes(2);
    // The id is taken before the click, because a note ticked off leaves openItems().
    const QString first = board->openItems().front().id;
    EXPECT_TRUE(widget->click({ 1, 1 }, Placement::body, { 120, 100 }, ctx));
    EXPECT_TRUE(item(first).done);
    // Still the one request from the empty body, so this click ticked a note off and did not add.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(StickiesWidgetTest, RowsDrawDueTimesWholeAndTitlesAfterThem)
{
    // 137 is the narrowest medium frame; its row is 137 − 16 = 121 points wide.
    const SizeF size { 137, 96 };
    // A due time yesterday in Korean is wider than the room the row leaves for it.
    L10nScope korean { AppLanguage::ko, QStringLiteral("KR"), "Europe/Berlin" };
    addNote(QStringLiteral("a title that is long"), berlin(2026, 3, 9, 10, 0));
    const auto [due, late] = widget->whenText(board->file().items[0].due);
    EXPECT_TRUE(late);
    const RecordingSurface s = record(size);
    const std::optional<Call> dueCall = textCall(s, due);
    ASSERT_TRUE(dueCall) << due.toStdString();
    const double dw = std::ceil(measureText(due, systemFont(10.5, FontWeight::medium)).width);
    // The due time is right-aligned, ending 6 points inside the row's right edge: 8 + 121 − 6 =
    // 123.
    EXPECT_NEAR(dueCall->bounds.minX(), 8 + 121 - 6 - dw, 1e-9);
    EXPECT_EQ(dueCall->color, red);
    // The title keeps its minimum of 8 points, in which no character fits.
    EXPECT_GT(dw, 121 - 8 - 26 - 8);
    EXPECT_FALSE(textCall(s, QStringLiteral("a title that is long")));
    // A title cut short would still begin with "a", so this also rules out a shortened one.
    for (const Call& call : s.callsOf(Kind::text))
        EXPECT_FALSE(call.text.startsWith(u'a')) << call.text.toStdString();

    // Hovered, the due time gives way to the ×.
    const RecordingSurface hovered = record(size, Placement::body, canvasFor(size, PointF { 60, 40 }, 1));
    EXPECT_FALSE(textCall(hovered, due));
}

TEST_F(StickiesWidgetTest, EmptyStatesEarsAndTheSmallFace)
{
    const SizeF medium { 200, 96 };
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("没有提醒")));
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("点 + 加一条")));
    // A note that is done but still on the board changes the empty texts from "no reminders" to
    // "finished".
    const QString id = addNote(QStringLiteral("x"));
    board->toggle(id);
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("都做完了")));
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("干得漂亮")));
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("便利贴")));
    // With the editor open nothing is drawn under the header.
    WidgetHost::setEditingKind(WidgetKind::stickies);
    // The one remaining text is the header's title.
    EXPECT_EQ(record(medium).callsOf(Kind::text).size(), 1u);
    WidgetHost::setEditingKind(std::nullopt);

    // The ear goes by open notes alone: with one done note it still says there are none, unlike
    // the body.
    EXPECT_TRUE(textCall(record(medium, Placement::leftEar), QStringLiteral("没有提醒")));
    addNotes(3);
    EXPECT_TRUE(textCall(record(medium, Placement::leftEar), QStringLiteral("3 件没做")));
    EXPECT_TRUE(textCall(record(medium), QStringLiteral("便利贴 · 3 件")));

    // Small: the count, and the first note's title at midY 68 without a due line.
    const SizeF small { 120, 100 };
    const RecordingSurface s = record(small);
    const std::optional<Call> count = textCall(s, QStringLiteral("3"));
    ASSERT_TRUE(count);
    EXPECT_NEAR(midYOf(*count, small, systemFont(22, FontWeight::semibold)), 42, 1e-9);
    const std::optional<Call> title = textCall(s, QStringLiteral("note 0"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(midYOf(*title, small, systemFont(12.5)), 68, 1e-9);
    EXPECT_EQ(s.callsOf(Kind::text).size(), 4u);

    // Ten minutes from now is 14:10. The due line needs room, so the title moves up from 68 to 62.
    board->edit(board->openItems().front().id, [this](StickyItem& i) { i.due = now + 600; });
    const RecordingSurface timed = record(small);
    EXPECT_NEAR(midYOf(*textCall(timed, QStringLiteral("note 0")), small, systemFont(12.5)), 62, 1e-9);
    const std::optional<Call> dueLine = textCall(timed, QStringLiteral("14:10"));
    ASSERT_TRUE(dueLine);
    EXPECT_EQ(dueLine->color, orange);

    fresh();
    EXPECT_TRUE(textCall(record(small), QStringLiteral("点一下添加")));
}

TEST_F(StickiesWidgetTest, TileAndRingInTheAccent)
{
    const SizeF size { 200, 96 };
    addNote(QStringLiteral("x"));
    testsupport::ViewImage view(int(size.width), int(size.height));
    {
        // Leaving this block destroys the painter, which finishes the drawing before pixels are
        // read.
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
    }
    // The ring's left edge on the row's middle (view y 96 − 40), and the tile's plain middle.
    const QColor ring = view.at(14.6, 56.2);
    // The short title "x" leaves this spot free, so the tile shows through alone.
    const QColor tile = view.at(120, 56.2);
    for (const QColor& pixel : { ring, tile }) {
        EXPECT_NEAR(pixel.red(), orange.red(), 12);
        EXPECT_NEAR(pixel.green(), orange.green(), 12);
        EXPECT_NEAR(pixel.blue(), orange.blue(), 12);
    }
    EXPECT_GT(ring.alpha(), 150);
    // The tile is the accent at a tenth of full opacity, about 25 of 255.
    EXPECT_NEAR(tile.alpha(), 0.10 * 255, 3);
}

TEST_F(StickiesWidgetTest, UnpairedSurrogatesAndFarOffDuesDraw)
{
    // A high surrogate with no low one after it, and a low one with no high one before it.
    const QString broken = QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00);
    addNote(broken, 1e300);
    addNote(broken, -1e300);
    for (SizeF size : { SizeF { 200, 96 }, SizeF { 300, 300 }, SizeF { 120, 100 } })
        EXPECT_FALSE(record(size).callsOf(Kind::text).empty());
    // Loading again shows that both notes were written in a form the board can read back, broken
    // titles and extreme times included.
    make();
    ASSERT_EQ(board->file().items.size(), 2u);
    EXPECT_EQ(board->file().items[0].due, 1e300);
}

}
