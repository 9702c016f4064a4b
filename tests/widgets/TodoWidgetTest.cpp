#include "widgets/todo/TodoWidget.h"

#include "TodoFixture.h"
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

#include <QDateTime>
#include <QPainter>
#include <QTimeZone>
#include <cmath>

namespace {

using Kind = RecordingSurface::Kind;
using Call = RecordingSurface::Call;

double berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch() / 1000.0;
}

class TodoWidgetTest : public TodoFixture {
protected:
    TodoWidgetTest()
    {
        make();
        TodoWidget::Sources sources;
        sources.store = [this]() -> TodoStore& { return *store; };
        sources.now = [this] { return now; };
        widget = std::make_unique<TodoWidget>(WidgetRegistry::fields(WidgetKind::todo), sources);
        WidgetHost::setOpenSettings([this](SettingsPane pane) { opened.push_back(pane); });
        WidgetHost::setBeginText([this](const WidgetEditorRequest& request) { requests.push_back(request); });
        ctx.menuBar = 24;
    }

    static WidgetCanvas canvasFor(SizeF size, std::optional<PointF> pointer = std::nullopt, double hover = 0)
    {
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
    static std::optional<Call> textCall(const RecordingSurface& s, const QString& text)
    {
        for (const auto& call : s.callsOf(Kind::text))
            if (call.text == text)
                return call;
        return std::nullopt;
    }
    // Images drawn inside a view rectangle.
    static std::vector<Call> imagesIn(const RecordingSurface& s, const RectF& view)
    {
        std::vector<Call> out;
        for (const auto& call : s.callsOf(Kind::image))
            if (call.bounds.minX() >= view.minX() - 1e-6 && call.bounds.maxX() <= view.maxX() + 1e-6
                && call.bounds.minY() >= view.minY() - 1e-6 && call.bounds.maxY() <= view.maxY() + 1e-6)
                out.push_back(call);
        return out;
    }
    void addItems(int n, int priority = 0)
    {
        for (int i = 0; i < n; ++i)
            store->add(QStringLiteral("item %1").arg(i), priority);
    }
    void startAdding() { WidgetHost::setEditingKind(WidgetKind::todo); }

    std::unique_ptr<TodoWidget> widget;
    std::vector<SettingsPane> opened;
    std::vector<WidgetEditorRequest> requests;
    WidgetContext ctx;
};

TEST_F(TodoWidgetTest, RowsHeightAndTheEditorFrame)
{
    struct Row {
        double height;
        int items;
        bool adding;
        std::size_t rows;
        double bodyHeight;
    };
    const Row rows[] = {
        { 96, 5, false, 2, 120 },
        { 96, 5, true, 1, 141 },
        { 56, 5, false, 1, 120 },
        { 56, 5, true, 0, 141 },
        { 0, 5, false, 1, 120 },
        { 200, 7, false, 7, 120 },
        { 200, 7, true, 6, 141 },
        { 200, 0, false, 0, 57 },
        { 200, 0, true, 0, 57 },
        { 200, 2, false, 2, 78 },
    };
    for (const Row& row : rows) {
        fresh();
        addItems(row.items);
        WidgetHost::setEditingKind(row.adding ? std::optional(WidgetKind::todo) : std::nullopt);
        EXPECT_EQ(widget->rows({ 200, row.height }).size(), row.rows) << row.height << " " << row.adding;
        EXPECT_EQ(widget->bodyHeight(200, 500, ctx), row.bodyHeight) << row.items << " " << row.adding;
    }
    WidgetHost::setEditingKind(std::nullopt);

    struct Frame {
        double height;
        int items;
        int k;
    };
    for (const Frame& f : { Frame { 96, 5, 1 }, Frame { 56, 5, 0 }, Frame { 200, 2, 2 }, Frame { 200, 0, 0 } }) {
        fresh();
        addItems(f.items);
        requests.clear();
        widget->beginAdd({ 150, f.height });
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].local, (RectF { 30, 32.5 + 21 * f.k, 150 - 42, 17 })) << f.height << " " << f.items;
        EXPECT_EQ(requests[0].kind, WidgetKind::todo);
        EXPECT_FALSE(requests[0].multiline);
        EXPECT_EQ(requests[0].fontSize, 12.5);
        EXPECT_EQ(requests[0].text, QString());
        EXPECT_EQ(requests[0].placeholder, QStringLiteral("新待办，回车添加（开头加 ! 标优先级）"));
    }
}

TEST_F(TodoWidgetTest, EditorEndAddsOnlyWhenSubmitted)
{
    widget->beginAdd({ 200, 96 });
    ASSERT_EQ(requests.size(), 1u);
    // The edit outlives the widget object.
    widget.reset();
    requests[0].onChange(QStringLiteral("!! typed"));
    requests[0].onEnd(QStringLiteral("!! typed"), false);
    EXPECT_TRUE(store->file().items.empty());
    requests[0].onEnd(QStringLiteral("!! typed"), true);
    ASSERT_EQ(store->file().items.size(), 1u);
    EXPECT_EQ(store->file().items[0].title, QStringLiteral("typed"));
    EXPECT_EQ(store->file().items[0].priority, 2);
    requests[0].onEnd(QStringLiteral("  "), true);
    EXPECT_EQ(store->file().items.size(), 1u);
}

TEST_F(TodoWidgetTest, DueTexts)
{
    now = berlin(2026, 3, 10, 10, 0);
    struct Row {
        double due;
        QString text;
        bool overdue;
    };
    const Row rows[] = {
        { berlin(2026, 3, 10, 9, 30), QStringLiteral("今天"), true },
        { berlin(2026, 3, 10, 0, 0), QStringLiteral("今天"), false },
        { berlin(2026, 3, 10, 0, 45), QStringLiteral("今天"), false },
        { berlin(2026, 3, 10, 23, 0), QStringLiteral("今天"), false },
        { berlin(2026, 3, 9, 0, 0), QStringLiteral("3月9日"), true },
        { berlin(2026, 3, 11, 0, 0), QStringLiteral("明天"), false },
        { berlin(2026, 3, 11, 23, 59), QStringLiteral("明天"), false },
        { berlin(2026, 3, 20, 8, 0), QStringLiteral("3月20日"), false },
    };
    for (const Row& row : rows) {
        auto [text, overdue] = widget->dueText(row.due);
        EXPECT_EQ(text, row.text) << row.due;
        EXPECT_EQ(overdue, row.overdue) << row.due;
    }
    // Far-off dates stay dates.
    EXPECT_TRUE(widget->dueText(-1e300).second);
    EXPECT_FALSE(widget->dueText(1e300).second);
    EXPECT_FALSE(widget->dueText(1e300).first.isEmpty());

    // Drawn: red when late, a done to-do none at all.
    store->add(QStringLiteral("late"), 0, berlin(2026, 3, 10, 9, 30));
    store->add(QStringLiteral("finished"), 0, berlin(2026, 3, 10, 9, 30));
    store->toggle(store->file().items[1].id);
    RecordingSurface s = record({ 200, 96 });
    std::vector<Call> dues;
    for (const auto& call : s.callsOf(Kind::text))
        if (call.text == QStringLiteral("今天"))
            dues.push_back(call);
    ASSERT_EQ(dues.size(), 1u);
    EXPECT_EQ(dues[0].color.rgb(), QColor(255, 69, 58).rgb());
}

TEST_F(TodoWidgetTest, HeaderTitleAndSyncGlyph)
{
    EXPECT_EQ(widget->headerTitle({ 192, 96 }), QStringLiteral("待办"));
    addItems(3);
    EXPECT_EQ(widget->headerTitle({ 96, 96 }), QStringLiteral("3"));
    EXPECT_EQ(widget->headerTitle({ 192, 96 }), QStringLiteral("待办 · 3 项"));
    EXPECT_EQ(widget->headerTitle({ 136, 137 }), QStringLiteral("待办 · 3 项"));

    store->setSync(true);
    settle();
    const double t = std::ceil(measureText(QStringLiteral("3"), systemFont(11, FontWeight::medium)).width);
    const RectF glyph { t + 34, 96 - 24, 10, 10 };
    // Kept while its right edge stays more than 2 points left of the add button.
    const double fits = std::floor(t + 44 + 30 + 1);
    EXPECT_EQ(imagesIn(record({ fits, 96 }), glyph).size(), 1u);
    EXPECT_EQ(imagesIn(record({ t + 44 + 30, 96 }), glyph).size(), 0u);
    store->setSync(false);
    EXPECT_EQ(imagesIn(record({ fits, 96 }), glyph).size(), 0u);
}

TEST_F(TodoWidgetTest, RegionsOnExactEdges)
{
    addItems(2);
    const SizeF size { 200, 96 };
    // Row 0: (6, 30, 188, 21); its box (10, 33.5, 14, 14); its × (176, 32.5, 16, 16); row 1 from y 51.
    struct Row {
        PointF point;
        int region;
    };
    const Row rows[] = {
        { { 169, 5 }, 1 },
        { { 168.9, 5 }, 0 },
        { { 194.9, 30.9 }, 1 },
        { { 6, 29.5 }, 100 },
        { { 27.9, 40 }, 100 },
        { { 28, 40 }, 300 },
        { { 6, 51.4 }, 100 },
        { { 6, 51.5 }, 101 },
        { { 30, 51 }, 301 },
        { { 174, 40 }, 200 },
        { { 173.9, 40 }, 300 },
        { { 173.5, 40 }, 300 },
        { { 193.9, 40 }, 200 },
        { { 194, 40 }, 0 },
        { { 100, 72 }, 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(widget->hoverRegion(row.point, Placement::body, size, ctx), row.region)
            << row.point.x << "," << row.point.y;
    EXPECT_EQ(widget->hoverRegion({ 30, 12 }, Placement::leftEar, size, ctx), 0);
}

TEST_F(TodoWidgetTest, Clicks)
{
    addItems(2);
    const SizeF size { 200, 96 };
    const QString first = store->shown()[0].id;
    // 2.5 points left of the ×: a toggle, though the × is drawn at full strength there.
    EXPECT_TRUE(widget->click({ 173.5, 40 }, Placement::body, size, ctx));
    EXPECT_TRUE(store->file().items[0].done);
    RecordingSurface hovered = record(size, Placement::body, canvasFor(size, PointF { 173.5, 40 }, 1));
    const std::vector<Call> marks = imagesIn(hovered, { 180, 96 - 44.5, 8, 8 });
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_DOUBLE_EQ(marks[0].opacity, 1);

    const QString second = store->shown()[0].id;
    EXPECT_TRUE(widget->click({ 174, 40 }, Placement::body, size, ctx));
    EXPECT_EQ(store->file().items.size(), 1u);
    EXPECT_EQ(store->file().items[0].id, first);
    EXPECT_NE(second, first);

    // Nothing under the click: not taken while rows are listed, starts adding when none are.
    EXPECT_FALSE(widget->click({ 100, 90 }, Placement::body, size, ctx));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(widget->click({ 170, 10 }, Placement::body, size, ctx));
    EXPECT_EQ(requests.size(), 1u);
    store->remove(first);
    EXPECT_TRUE(widget->click({ 100, 90 }, Placement::body, size, ctx));
    EXPECT_EQ(requests.size(), 2u);

    // An ear opens the to-do page and never changes the list.
    addItems(1);
    const auto revision = store->revision();
    EXPECT_TRUE(widget->click({ 30, 12 }, Placement::rightEar, size, ctx));
    EXPECT_EQ(opened, std::vector<SettingsPane> { SettingsPane::todo });
    EXPECT_EQ(store->revision(), revision);
}

TEST_F(TodoWidgetTest, DoneRow)
{
    store->add(QStringLiteral("finished thing"), 3);
    store->toggle(store->file().items[0].id);
    const SizeF size { 200, 96 };
    RecordingSurface s = record(size);
    // Row 0 in view coordinates: y from 96 - 51 = 45 to 66, midY 55.5; the box (10, 48.5, 14, 14).
    bool disc = false;
    for (const auto& call : s.callsOf(Kind::fill))
        if (call.bounds == RectF { 10, 48.5, 14, 14 }) {
            disc = true;
            EXPECT_EQ(call.color.rgb(), QColor(255, 69, 58).rgb());
            EXPECT_NEAR(call.color.alphaF(), 0.9, 0.005);
        }
    EXPECT_TRUE(disc);
    const std::vector<Call> check = imagesIn(s, { 13.5, 52, 7, 7 });
    ASSERT_EQ(check.size(), 1u);
    EXPECT_NEAR(check[0].opacity, 0.85, 1e-9);
    std::optional<Call> title = textCall(s, QStringLiteral("finished thing"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color.rgb(), Ink::meta().rgb());
    // The strike-through: 1 point high around the row's middle, from the title's x.
    const double whole = std::ceil(measureText(QStringLiteral("finished thing"), systemFont(12.5)).width);
    bool bar = false;
    for (const auto& call : s.callsOf(Kind::fill))
        if (call.bounds.height == 1) {
            bar = true;
            EXPECT_EQ(call.bounds.minX(), 30);
            EXPECT_EQ(call.bounds.minY(), 55);
            EXPECT_EQ(call.bounds.width, whole);
            EXPECT_EQ(call.color.rgb(), Ink::meta().rgb());
            EXPECT_NEAR(call.color.alphaF(), 0.8, 0.005);
        }
    EXPECT_TRUE(bar);

    // A title longer than the row: the bar stops at the right limit.
    store->edit(store->file().items[0].id, [](TodoItem& t) { t.title = QString(300, u'w'); });
    RecordingSurface cut = record(size);
    for (const auto& call : cut.callsOf(Kind::fill)) {
        if (call.bounds.height == 1) {
            EXPECT_LE(call.bounds.maxX(), 194 - 6 + 1e-9);
        }
    }
}

TEST_F(TodoWidgetTest, OpenAndHoveredRows)
{
    store->add(QStringLiteral("plain"), 0, now + 86400 * 3);
    const SizeF size { 200, 96 };
    RecordingSurface s = record(size);
    std::vector<Call> rings = s.callsOf(Kind::stroke);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].bounds, (RectF { 10.75, 49.25, 12.5, 12.5 }));
    EXPECT_EQ(rings[0].lineWidth, 1.5);
    EXPECT_EQ(rings[0].color.rgb(), QColor(Qt::white).rgb());
    // The ring's alpha is the canvas alpha, whatever the colour's own.
    EXPECT_NEAR(rings[0].color.alphaF(), 1.0, 0.005);
    EXPECT_TRUE(textCall(s, QStringLiteral("3月13日")));

    // Hovered: no due text, the × at half strength, full within 3 points of its button.
    RecordingSurface hovered = record(size, Placement::body, canvasFor(size, PointF { 100, 40 }, 0.8));
    EXPECT_FALSE(textCall(hovered, QStringLiteral("3月13日")));
    std::vector<Call> x = imagesIn(hovered, { 180, 51.5, 8, 8 });
    ASSERT_EQ(x.size(), 1u);
    EXPECT_NEAR(x[0].opacity, 0.4, 1e-9);
    RecordingSurface near = record(size, Placement::body, canvasFor(size, PointF { 173, 40 }, 0.8));
    x = imagesIn(near, { 180, 51.5, 8, 8 });
    ASSERT_EQ(x.size(), 1u);
    EXPECT_NEAR(x[0].opacity, 0.8, 1e-9);
    bool tile = false;
    for (const auto& call : hovered.callsOf(Kind::fill))
        if (call.bounds == RectF { 6, 45, 188, 21 }) {
            tile = true;
            EXPECT_NEAR(call.color.alphaF(), 0.06 * 0.8, 0.005);
        }
    EXPECT_TRUE(tile);
}

TEST_F(TodoWidgetTest, EmptyStateAndInputRow)
{
    const SizeF size { 200, 96 };
    RecordingSurface empty = record(size);
    EXPECT_TRUE(textCall(empty, QStringLiteral("待办")));
    EXPECT_TRUE(textCall(empty, QStringLiteral("没有待办")));
    EXPECT_TRUE(textCall(empty, QStringLiteral("点 + 加一条")));

    startAdding();
    RecordingSurface input = record(size);
    EXPECT_FALSE(textCall(input, QStringLiteral("没有待办")));
    std::vector<Call> rings = input.callsOf(Kind::stroke);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].color.rgb(), QColor(10, 132, 255).rgb());
    EXPECT_NEAR(rings[0].color.alphaF(), 0.6, 0.005);
    bool tile = false;
    for (const auto& call : input.callsOf(Kind::fill))
        if (call.bounds == RectF { 26, 46, 166, 19 }) {
            tile = true;
            EXPECT_NEAR(call.color.alphaF(), 0.1, 0.005);
        }
    EXPECT_TRUE(tile);
    EXPECT_EQ(widget->revision() - store->revision() >= 1'000'000, true);

    // The ear: the count and the first open to-do.
    WidgetHost::setEditingKind(std::nullopt);
    RecordingSurface ear = record({ 200, 24 }, Placement::leftEar);
    EXPECT_TRUE(textCall(ear, QStringLiteral("没有待办")));
    addItems(1);
    ear = record({ 200, 24 }, Placement::leftEar);
    EXPECT_TRUE(textCall(ear, QStringLiteral("待办 · 1 项")));
    EXPECT_TRUE(textCall(ear, QStringLiteral("item 0")));
}

TEST_F(TodoWidgetTest, RingColoursInPixels)
{
    const SizeF size { 200, 96 };
    const std::pair<int, QColor> rows[] = {
        { 1, QColor(10, 132, 255) },
        { 2, QColor(255, 159, 10) },
        { 3, QColor(255, 69, 58) },
    };
    for (const auto& [priority, colour] : rows) {
        fresh();
        store->add(QStringLiteral("x"), priority);
        testsupport::ViewImage view(int(size.width), int(size.height));
        {
            QPainter painter(&view.image());
            QPainterSurface surface(painter, view.height());
            widget->draw(surface, canvasFor(size), Placement::body, size, ctx);
        }
        // The ring's left edge, on the row's middle: centre x 17, radius 6.25.
        const QColor pixel = view.at(10.9, 55.4);
        EXPECT_NEAR(pixel.red(), colour.red(), 40) << priority;
        EXPECT_NEAR(pixel.green(), colour.green(), 40) << priority;
        EXPECT_NEAR(pixel.blue(), colour.blue(), 40) << priority;
        EXPECT_GT(pixel.alpha(), 100) << priority;
    }
    EXPECT_EQ(TodoPriority::color(7).alphaF(), TodoPriority::color(0).alphaF());
    EXPECT_NEAR(TodoPriority::color(-3).alphaF(), 0.45, 0.005);
}

TEST_F(TodoWidgetTest, RevisionMovesAtLocalMidnightInHalfHourZones)
{
    L10nScope india { AppLanguage::zhHans, QStringLiteral("CN"), "Asia/Kolkata" };
    const auto at = [](int day, int h, int m, int s) {
        return QDateTime(QDate(2026, 3, day), QTime(h, m, s), QTimeZone("Asia/Kolkata")).toMSecsSinceEpoch() / 1000.0;
    };
    now = at(10, 23, 59, 59);
    const auto before = widget->revision();
    now = at(11, 0, 0, 0);
    const auto midnight = widget->revision();
    now = at(11, 0, 59, 59);
    EXPECT_NE(before, midnight);
    EXPECT_EQ(widget->revision(), midnight);
}

// The frame the widget asks for is the revision's next local hour, in a zone half an hour off UTC's
// hours too; outside changes reach the island through the store's notice.
TEST_F(TodoWidgetTest, TheNextChangeIsTheRevisionsNextLocalHour)
{
    L10nScope india { AppLanguage::zhHans, QStringLiteral("CN"), "Asia/Kolkata" };
    const auto at = [](int day, int h, int m, int s) {
        return QDateTime(QDate(2026, 3, day), QTime(h, m, s), QTimeZone("Asia/Kolkata")).toMSecsSinceEpoch() / 1000.0;
    };
    struct Row {
        const char* name;
        double at;
        double next;
    };
    const Row rows[] = {
        { "a second before midnight", at(10, 23, 59, 59), 1 },
        { "at midnight", at(11, 0, 0, 0), 3600 },
        { "at 00:30, a UTC hour", at(11, 0, 30, 0), 1800 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now = row.at;
        const auto revision = widget->revision();
        const std::optional<double> next = widget->nextChange(ctx);
        ASSERT_TRUE(next);
        EXPECT_NEAR(*next, row.next, 1e-6);
        now = row.at + *next - 0.01;
        EXPECT_EQ(widget->revision(), revision) << "stands until then";
        now = row.at + *next;
        EXPECT_NE(widget->revision(), revision) << "moves then";
    }
    EXPECT_EQ(widget->changeNotices(), std::vector<QString> { TodoStore::didChange });
}

TEST_F(TodoWidgetTest, BadInputDrawsWithoutTrouble)
{
    store->add(QString(1000, u'長'), 7, 1e300);
    store->add(QString::fromUtf8("👩‍👩‍👧‍👦🏳️‍🌈👍🏽 family"), -3, -1e300);
    store->add(QStringLiteral("done"));
    store->toggle(store->file().items[2].id);
    for (const SizeF size : { SizeF { 0, 0 }, SizeF { 200, 200 }, SizeF { 60, 96 }, SizeF { 1e6, 1e6 } }) {
        RecordingSurface s = record(size);
        record(size, Placement::leftEar);
        widget->hoverRegion({ 10, 40 }, Placement::body, size, ctx);
        for (const auto& call : s.callsOf(Kind::text))
            EXPECT_LE(call.text.size(), 1000);
    }
    RecordingSurface s = record({ 200, 96 });
    bool cut = false;
    for (const auto& call : s.callsOf(Kind::text))
        cut = cut || (call.text.startsWith(u'長') && call.text.endsWith(u'…'));
    EXPECT_TRUE(cut);
}

}
