#include "widgets/notes/NotesWidget.h"

#include "NotesFixture.h"
#include "foundation/Palette.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "platform/RecordingSurface.h"
#include "support/ViewImage.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetRegistry.h"

#include <QPainter>
#include <cmath>

namespace {

using Kind = RecordingSurface::Kind;
using Region = NotesWidget::Region;
using SaveNow = NotesStore::SaveNow;

class NotesWidgetTest : public NotesFixture {
protected:
    NotesWidgetTest()
    {
        fresh();
        NotesWidget::Sources sources;
        sources.store = [this]() -> NotesStore& { return *store; };
        sources.skin = [this] { return skin; };
        sources.skinRevision = [this] { return skinRevision; };
        widget = std::make_unique<NotesWidget>(WidgetRegistry::fields(WidgetKind::notes), sources);
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        WidgetHost::setBeginText([this](const WidgetEditorRequest& request) { requests.push_back(request); });
        ctx.menuBar = 24;
    }

    static WidgetCanvas canvasFor(SizeF size, double alpha = 1)
    {
        WidgetCanvas canvas;
        canvas.topY = size.height;
        canvas.alpha = alpha;
        return canvas;
    }
    RecordingSurface record(SizeF size, Placement placement = Placement::body, std::optional<WidgetCanvas> canvas = {})
    {
        RecordingSurface surface;
        widget->draw(surface, canvas.value_or(canvasFor(size)), placement, size, ctx);
        return surface;
    }
    static std::optional<RecordingSurface::Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const auto& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    void setCurrentText(const QString& text) { store->setText(text, store->currentNote().id, SaveNow::yes); }

    QString skin = QStringLiteral("classic");
    std::int64_t skinRevision = 0;
    std::unique_ptr<NotesWidget> widget;
    std::vector<SettingsPane> opened;
    std::vector<WidgetEditorRequest> requests;
    WidgetContext ctx;
};

TEST_F(NotesWidgetTest, FirstLine)
{
    const std::vector<std::pair<QString, QString>> rows {
        { "\n\n word \nmore", "word" },
        { "   \nabc", "" },
        { "one\r\ntwo", "one" },
        { "\r\n\r\n\tx\t", "x" },
        { QString(QChar(0x0085)) + "after NEL", "after NEL" },
        { QString(QChar(0x2028)) + "after LS" + QChar(0x2029) + "next", "after LS" },
        { "\v\fform", "form" },
        { "", "" },
        { "\n\n\n", "" },
        { "  keeps inner  spaces  ", "keeps inner  spaces" },
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(NotesWidget::firstLineOf(text), expected) << text.toStdString();
    setCurrentText("\n\n word ");
    EXPECT_EQ(widget->firstLine(), "word");
}

struct HeaderRow {
    const char* name;
    SizeF size;
    int notes;
    std::vector<int> ids;
    double plusX;
    QString caption;
};

TEST_F(NotesWidgetTest, HeaderButtonsAndCaption)
{
    const std::vector<HeaderRow> rows {
        { "one note, medium", { 140, 100 }, 1, { 1 }, 112, "临时笔记" },
        { "three notes, medium", { 140, 100 }, 3, { 1, 2, 3 }, 112, "临时笔记  1/3" },
        { "three notes, large", { 120, 140 }, 3, { 1, 2, 3 }, 92, "临时笔记  1/3" },
        { "three notes, small", { 136, 136 }, 3, { 1 }, 108, "1/3" },
        { "one note, small", { 136, 136 }, 1, { 1 }, 108, "" },
    };
    for (const HeaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QString> texts;
        for (int i = 0; i < row.notes; ++i)
            texts.push_back(QStringLiteral("note %1").arg(i));
        withTexts(texts);
        const std::vector<NotesWidget::HeaderButton> buttons = widget->headerButtons(row.size);
        ASSERT_EQ(buttons.size(), row.ids.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i].id, row.ids[i]);
            EXPECT_EQ(buttons[i].rect, (RectF { row.plusX - 22 * double(i), 8, 20, 20 }));
        }
        EXPECT_EQ(widget->caption(row.size), row.caption);
    }
    EXPECT_EQ(widget->headerButtons({ 140, 100 })[0].symbol, "plus");
}

TEST_F(NotesWidgetTest, Clicks)
{
    const SizeF size { 140, 100 };
    withTexts({ "a", "  ", "c" }, 2);
    // Plus reuses the blank note and opens the editor on it.
    EXPECT_TRUE(widget->click({ 122, 18 }, Placement::body, size, ctx));
    EXPECT_EQ(store->file().notes.size(), 3u);
    EXPECT_EQ(store->file().current, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "  ");

    // The chevrons wrap.
    store->setCurrent(0);
    store->changed(0);
    EXPECT_TRUE(widget->click({ 78, 18 }, Placement::body, size, ctx));
    EXPECT_EQ(store->file().current, 2);
    EXPECT_TRUE(widget->click({ 100, 18 }, Placement::body, size, ctx));
    EXPECT_EQ(store->file().current, 0);
    EXPECT_EQ(requests.size(), 1u);

    // Left of the buttons, in the header: edits, like the text.
    EXPECT_TRUE(widget->click({ 30, 15 }, Placement::body, size, ctx));
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(widget->click({ 60, 60 }, Placement::body, size, ctx));
    EXPECT_EQ(requests.size(), 3u);

    // An ear opens the notes page.
    EXPECT_TRUE(widget->click({ 5, 5 }, Placement::rightEar, size, ctx));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], SettingsPane::notes);
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(widget->hoverRegion({ 60, 60 }, Placement::body, size, ctx), Region::text);
    EXPECT_EQ(widget->hoverRegion({ 60, 60 }, Placement::leftEar, size, ctx), Region::none);
    EXPECT_EQ(widget->hoverRegion({ 30, 15 }, Placement::body, size, ctx), Region::none);
}

TEST_F(NotesWidgetTest, EditRequestAndItsEnd)
{
    const SizeF size { 200, 96 };
    withTexts({ "first", "", "third" }, 0);
    widget->edit(size);
    ASSERT_EQ(requests.size(), 1u);
    const WidgetEditorRequest& r = requests[0];
    EXPECT_EQ(r.kind, WidgetKind::notes);
    EXPECT_EQ(r.local, (RectF { 12, 32, 176, 54 }));
    EXPECT_EQ(r.text, "first");
    EXPECT_EQ(r.placeholder, "写点什么…（Esc 或点别处结束，自动保存）");
    EXPECT_TRUE(r.multiline);
    EXPECT_EQ(r.fontSize, 12.5);

    const int savesBefore = saves;
    r.onChange("first!");
    EXPECT_EQ(store->file().notes[0].text, "first!");
    EXPECT_EQ(saves, savesBefore);
    EXPECT_TRUE(store->savePending());
    // Erased, then ended: saved at once, the other blank note pruned, the erased current one kept.
    r.onEnd("", false);
    EXPECT_FALSE(store->savePending());
    ASSERT_EQ(store->file().notes.size(), 2u);
    EXPECT_EQ(store->file().notes[0].text, "");
    EXPECT_EQ(store->file().notes[1].text, "third");
    EXPECT_EQ(readFile()["notes"].size(), 2u);

    // Edits for a note deleted while the editor is open are dropped.
    widget->edit(size);
    const QString editedId = store->currentNote().id;
    store->remove(editedId);
    const std::int64_t revision = store->revision();
    requests.back().onChange("into nothing");
    requests.back().onEnd("into nothing", true);
    EXPECT_EQ(store->revision(), revision);
    for (const QuickNote& note : store->file().notes)
        EXPECT_NE(note.text, "into nothing");
}

TEST_F(NotesWidgetTest, EarShowsTheFirstLineOrNotes)
{
    setCurrentText("   ");
    RecordingSurface spaces = record({ 120, 30 }, Placement::leftEar);
    std::optional<RecordingSurface::Call> label = textCall(spaces, "笔记");
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->color.rgb(), Ink::title().rgb());
    setCurrentText("\n buy milk \nlater");
    RecordingSurface line = record({ 120, 30 }, Placement::leftEar);
    ASSERT_TRUE(textCall(line, "buy milk").has_value());
    EXPECT_EQ(textCall(line, "buy milk")->color.rgb(), Ink::percent().rgb());
}

TEST_F(NotesWidgetTest, EditingShowsTheTileAndClassicLook)
{
    const SizeF size { 200, 96 };
    skin = "chalk";
    setCurrentText("hidden while editing");
    RecordingSurface chalk = record(size);
    EXPECT_FALSE(chalk.callsOf(Kind::linearGradient).empty());
    const std::int64_t before = widget->revision();
    WidgetHost::setEditingKind(WidgetKind::notes);
    EXPECT_EQ(widget->revision(), before + 1'000'000);
    RecordingSurface editing = record(size);
    EXPECT_TRUE(editing.callsOf(Kind::linearGradient).empty());
    EXPECT_FALSE(textCall(editing, "hidden while editing").has_value());
    bool tile = false;
    for (const auto& call : editing.callsOf(Kind::fill))
        tile = tile || (call.bounds == RectF { 7, 7, 186, 60 } && std::abs(call.color.alphaF() - 0.08) < 0.005);
    EXPECT_TRUE(tile);
    WidgetHost::setEditingKind(std::nullopt);
    EXPECT_EQ(widget->revision(), before);
    skinRevision = 2;
    EXPECT_EQ(widget->revision(), before + 2);
}

TEST_F(NotesWidgetTest, RuledLinesAndMargin)
{
    skin = "ruled";
    const SizeF size { 200, 96 };
    RecordingSurface s = record(size);
    const QColor rule = QColor::fromRgbF(0.55f, 0.7f, 0.9f, 0.6f);
    std::vector<double> ys;
    for (const auto& call : s.callsOf(Kind::fill))
        if (call.color == rule)
            ys.push_back(96 - call.bounds.maxY()); // back to widget y
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(ys[0], 47, 1e-9);
    EXPECT_NEAR(ys[1], 62, 1e-9);
    EXPECT_NEAR(ys[2], 77, 1e-9);
}

TEST_F(NotesWidgetTest, ChevronHighlightReachesFurtherThanItsClick)
{
    withTexts({ "a", "b" }, 0);
    const SizeF size { 200, 96 };
    const RectF next = widget->headerButtons(size)[2].rect; // the leftmost: nothing beside it
    const PointF outside { next.minX() - 2.5, next.midY() };
    WidgetCanvas canvas = canvasFor(size);
    canvas.pointer = outside;
    canvas.hoverAmount = 1;
    RecordingSurface s = record(size, Placement::body, canvas);
    bool oval = false;
    for (const auto& call : s.callsOf(Kind::fill))
        oval = oval || (call.bounds == canvas.rect(next) && std::abs(call.color.alphaF() - 0.12) < 0.005);
    EXPECT_TRUE(oval);
    // The click tests allow 2 points: this one opens the editor instead.
    EXPECT_EQ(widget->hoverRegion(outside, Placement::body, size, ctx), Region::none);
    widget->click(outside, Placement::body, size, ctx);
    EXPECT_EQ(store->file().current, 0);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(NotesWidgetTest, BadFrames)
{
    setCurrentText(QString(1 << 20, u'w'));
    for (const char* id : { "classic", "sticky", "ruled", "chalk", "", "unknown" }) {
        skin = id;
        for (SizeF size : { SizeF { 0, 0 }, SizeF { 20, 20 }, SizeF { -40, -40 }, SizeF { 200, 96 } }) {
            for (Placement placement : { Placement::body, Placement::leftEar }) {
                RecordingSurface s = record(size, placement);
                for (const auto& call : s.drawings()) {
                    EXPECT_GE(call.bounds.width, 0);
                    EXPECT_GE(call.bounds.height, 0);
                }
            }
        }
    }
}

class NotesPixelTest : public NotesWidgetTest {
protected:
    testsupport::ViewImage render(SizeF size)
    {
        testsupport::ViewImage view(int(size.width), int(size.height));
        QPainter painter(&view.image());
        QPainterSurface surface(painter, view.height());
        widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
        return view;
    }
};

TEST_F(NotesPixelTest, StickyCardRunsFromItsTopColourToItsBottomColour)
{
    skin = "sticky";
    const SizeF size { 200, 100 };
    testsupport::ViewImage view = render(size);
    // Away from the tape (middle top) and the rounded corners.
    const QColor top = view.at(40, 99.5);
    const QColor bottom = view.at(40, 0.5);
    EXPECT_NEAR(top.redF(), 1.0, 0.02);
    EXPECT_NEAR(top.greenF(), 0.88, 0.02);
    EXPECT_NEAR(top.blueF(), 0.4, 0.02);
    EXPECT_NEAR(bottom.redF(), 0.98, 0.02);
    EXPECT_NEAR(bottom.greenF(), 0.8, 0.02);
    EXPECT_NEAR(bottom.blueF(), 0.3, 0.02);
}

TEST_F(NotesPixelTest, ALongNoteEndsInAnEllipsisAndStaysInItsArea)
{
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("line %1").arg(i);
    setCurrentText(lines.join(u'\n'));
    // 60 points of text area: 102 high minus 42.
    const SizeF size { 200, 102 };
    RecordingSurface s = record(size);
    std::vector<RecordingSurface::Call> texts;
    for (const auto& call : s.callsOf(Kind::text))
        if (call.text.startsWith("line"))
            texts.push_back(call);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_LT(texts.size(), 20u);
    EXPECT_TRUE(texts.back().text.endsWith(u'…'));
    EXPECT_GE(texts.back().bounds.y, 102 - 92 - 1e-9) << "the last line box starts inside the area";

    testsupport::ViewImage view = render(size);
    // Below the text area (widget y 92 … 102, view y 0 … 10) nothing is drawn.
    EXPECT_EQ(view.inkRows(12, 188, 10).first >= 10 || view.inkRows(0, 200, 10).first < 0, true);
    for (double y = 0.5; y < 9.5; y += 1)
        for (double x = 12; x < 188; x += 2)
            ASSERT_EQ(view.at(x, y).alpha(), 0) << x << "," << y;
}

}
