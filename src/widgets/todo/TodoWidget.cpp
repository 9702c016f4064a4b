/*
 * Shows the to-do list in the island and turns pointer input into store changes. The geometry
 * helpers are shared by drawing, hovering and clicking, so what is drawn is also what is hit. The
 * list is cut to the rows that fit, and drawing, hover and click each ask for it anew at the size
 * they are given. A click changes the store or opens the island's text editor, whose submitted
 * text goes to the store. The revision adds up the store's own revision, the editing state and the
 * local hour, so a change in one of them moves the number.
 */
#include "widgets/todo/TodoWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "records/WallClock.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/todo/TodoStore.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr double rowHeight = 21;
constexpr double rowsTop = 30;
// Shared by the drawn titles and the input editor, so typed text has the size of the row it turns
// into.
constexpr double rowFontSize = 12.5;
// Hover highlights reach 3 points beyond a button; clicks take 4 around a check box, 2 around the ×.
constexpr double hoverGrow = 3;
constexpr double checkGrow = 4;
constexpr double deleteGrow = 2;
// Shifts the revision while the input row is open, by far more than an hour step or a few store
// changes could cancel out.
constexpr std::int64_t editingBump = 1'000'000;

// The fonts are function-local statics, built on first use and not during static initialisation,
// when Qt's application object may not exist yet.
const QFont& capFont()
{
    static const QFont font = systemFont(11, FontWeight::medium);
    return font;
}
const QFont& rowFont()
{
    static const QFont font = systemFont(rowFontSize, FontWeight::regular);
    return font;
}
const QFont& dueFont()
{
    static const QFont font = systemFont(10.5, FontWeight::medium);
    return font;
}
const QFont& earFont()
{
    static const QFont font = systemFont(12, FontWeight::medium);
    return font;
}
const QColor& accent()
{
    static const QColor color = QColor::fromRgb(10, 132, 255);
    return color;
}
const QColor& overdueRed()
{
    static const QColor color = QColor::fromRgb(255, 69, 58);
    return color;
}

// A negative inset moves each side outwards: a 20 by 20 button grown by 3 covers 26 by 26 around
// the same centre.
RectF grown(const RectF& r, double by)
{
    return r.insetBy(-by, -by);
}

// Wall seconds of years 1 to 9999, the range dates are shown in; a stored far-off date takes the end.
double clampedDate(double seconds)
{
    // Two days are held back at both ends, so the shift to a local time zone cannot leave the
    // years 1 to 9999.
    constexpr double first = -62135596800.0 + 86400 * 2;
    constexpr double last = 253402300799.0 - 86400 * 2;
    // NaN is answered first: std::clamp would hand it back unchanged, and converting it to an
    // integer in localTime() is undefined.
    return std::isnan(seconds) ? 0 : std::clamp(seconds, first, last);
}

QDateTime localTime(double seconds)
{
    // Floor rounds times before 1970 the same way as later ones, towards the past; a plain cast
    // would round them towards 1970.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(clampedDate(seconds) * 1000)));
}

}

QColor TodoPriority::color(int priority)
{
    switch (priority) {
    case 1:
        return QColor::fromRgb(10, 132, 255);
    case 2:
        return QColor::fromRgb(255, 159, 10);
    case 3:
        return QColor::fromRgb(255, 69, 58);
    default:
        return whiteAt(0.45);
    }
}

// Both sources are functions asked at each use, so building a widget touches neither the shared
// store nor the clock.
TodoWidget::Sources TodoWidget::Sources::standard()
{
    Sources sources;
    sources.store = []() -> TodoStore& { return TodoStore::shared(); };
    sources.now = [] { return wallNow(); };
    return sources;
}

TodoWidget::TodoWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool TodoWidget::install()
{
    // The factory leaves out the sources, so widgets built by the registry get
    // Sources::standard().
    return WidgetRegistry::installFactory(WidgetKind::todo, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
        return std::make_unique<TodoWidget>(fields);
    });
}

// Rows touch without a gap: at width 200, index 2 gives x 6, y 72, 188 wide and 21 high. The index
// may be one past the last listed row, which is where the input row goes.
RectF TodoWidget::rowRect(int index, SizeF size)
{
    return { 6, rowsTop + rowHeight * index, size.width - 12, rowHeight };
}

RectF TodoWidget::addButton(SizeF size)
{
    return { size.width - 28, 8, 20, 20 };
}

// In the first row (y 30 to 51) the box spans 33.5 to 47.5. Grown by checkGrow it spans 29.5 to
// 51.5, half a point beyond the row on both sides, which hit() has to allow for.
RectF TodoWidget::checkBox(const RectF& row)
{
    return { row.minX() + 4, row.midY() - 7, 14, 14 };
}

// Grown by deleteGrow the button ends exactly at the row's right edge and stays within its height,
// so unlike the check box it needs no look at the neighbouring rows.
RectF TodoWidget::deleteButton(const RectF& row)
{
    return { row.maxX() - 18, row.midY() - 8, 16, 16 };
}

// The host's editing kind is the one sign of an open input row; row count, body height, revision
// and drawing all follow it.
bool TodoWidget::adding() const
{
    return WidgetHost::editingKind() == WidgetKind::todo;
}

int TodoWidget::fittingRows(SizeF size)
{
    // 30 points above the rows and 6 below are not available: height 120 gives (120 - 36) / 21 = 4
    // rows, height 119 gives 3.
    const double n = std::trunc((size.height - rowsTop - 6) / rowHeight);
    // A frame of any height lists at most every item; a broken one lists the minimum.
    if (!std::isfinite(n))
        return n > 0 ? 1'000'000 : 0;
    // Clamped before the cast, because converting a double outside int's range is undefined. Very
    // low frames give zero or less, which callers raise to 1.
    return static_cast<int>(std::clamp(n, -1.0, 1'000'000.0));
}

std::vector<TodoItem> TodoWidget::rows(SizeF size) const
{
    // At least one row is assumed, then the input row takes one: room for 4 lists 3 while adding,
    // and room for 1 lists none.
    const int room = std::max(fittingRows(size), 1) - (adding() ? 1 : 0);
    const std::vector<TodoItem>& shown = store().shown();
    const std::size_t count = std::min(shown.size(), static_cast<std::size_t>(std::max(room, 0)));
    // The items are copied, so the caller's list stays intact when the store changes its own.
    return { shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(count) };
}

std::pair<QString, bool> TodoWidget::dueText(double due) const
{
    const double now = m_sources.now();
    const TodoStore::LocalDay& day = store().today();
    // The end of the day is exclusive: a due at exactly midnight belongs to the next day.
    const bool isToday = due >= day.start && due < day.end;
    // A due within the first hour of its day is a date without a time of day: late only from the next
    // day on.
    bool overdue = due < now && (!isToday || due >= day.firstHourEnd);
    QString text;
    if (isToday) {
        text = L(QStringLiteral("今天"));
    } else if (due >= day.end && due < day.tomorrowEnd) {
        text = L(QStringLiteral("明天"));
        // The clock and the day bounds come from different sources. Should the clock already read
        // past the day's end, a due labelled tomorrow must still not turn red.
        overdue = false;
    } else {
        // Past days and days after tomorrow share this form without a year; the overdue flag tells
        // them apart.
        text = L10n::formatter(QStringLiteral("MMMd"))->format(localTime(due));
    }
    return { text, overdue };
}

QString TodoWidget::headerTitle(SizeF size) const
{
    const int open = store().openCount();
    if (open == 0)
        return L(QStringLiteral("待办"));
    // Both sides must be small for the bare number: 3 open items give "3" at 136 by 136, but the
    // full text at 300 by 136.
    if (size.width <= 136 && size.height <= 136)
        return QString::number(open);
    return L10n::format(QStringLiteral("待办 · %d 项"), { open });
}

QString TodoWidget::title() const
{
    return L(QStringLiteral("待办"));
}

double TodoWidget::bodyHeight(double, double, const WidgetContext&)
{
    // At most four to-dos count towards the height, plus the input row, so the tallest request is
    // 36 + 21 * 5 = 141.
    const int n = static_cast<int>(std::min<std::size_t>(store().shown().size(), 4)) + (adding() ? 1 : 0);
    // The 36 matches the margins in fittingRows(), so a body of this height has room for exactly n
    // rows. An empty list takes 57, the height of one row, so opening the editor on it does not
    // change the height.
    return n == 0 ? 57 : 36 + rowHeight * n;
}

std::int64_t TodoWidget::revision() const
{
    // Local hours, so "today" and "tomorrow" move on at local midnight also in zones at :30 or :45.
    const double now = m_sources.now();
    const double offset = localTime(now).offsetFromUtc();
    // At UTC+5:30 local midnight is 18:30 UTC; adding the offset before dividing puts it on a
    // whole hour.
    const double hours = std::floor((clampedDate(now) + offset) / 3600);
    return store().revision() + (adding() ? editingBump : 0) + static_cast<std::int64_t>(hours);
}

std::vector<QString> TodoWidget::changeNotices() const
{
    return { TodoStore::didChange };
}

std::optional<double> TodoWidget::nextChange(const WidgetContext&) const
{
    const double now = clampedDate(m_sources.now());
    const double local = now + localTime(now).offsetFromUtc();
    // The result is a delay in seconds, not a point in time: at 10:59:30 local it is 30. Exactly
    // on the hour it is 3600, so it does not reach 0.
    return (std::floor(local / 3600) + 1) * 3600 - local;
}

std::vector<RectF> TodoWidget::animatedRects(Placement, SizeF size, const WidgetContext&)
{
    return { { 0, 0, size.width, size.height } };
}

TodoWidget::Hit TodoWidget::hit(PointF point, SizeF size, int count)
{
    // Tested before the rows, because the grown button reaches down to y 31, one point into the
    // first row.
    if (grown(addButton(size), hoverGrow).contains(point))
        return { Region::add, 0 };
    for (int i = 0; i < count; ++i) {
        const RectF r = rowRect(i, size);
        // Rows sit one under another: only the row under the point and the check boxes reaching into
        // its neighbours can be hit.
        if (point.y < r.minY() - checkGrow || point.y >= r.maxY() + checkGrow)
            continue;
        // Where the grown boxes of two rows overlap, the upper row wins, as the loop meets it
        // first: y 51 over the boxes checks row 0, although row 1 begins there.
        if (grown(checkBox(r), checkGrow).contains(point))
            return { Region::check, i };
        if (r.contains(point))
            return { grown(deleteButton(r), deleteGrow).contains(point) ? Region::remove : Region::row, i };
    }
    return { Region::none, 0 };
}

int TodoWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return Region::none;
    const Hit found = hit(point, size, static_cast<int>(rows(size).size()));
    // Part and row are packed into one number: the third row's check box is 102, its title area
    // 302. The blocks of 100 keep the parts distinct for indexes below 100.
    return found.region == Region::none || found.region == Region::add ? found.region : found.region + found.index;
}

bool TodoWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body) {
        WidgetHost::openSettings(SettingsPane::todo);
        return true;
    }
    // The rows as drawn at this size, listed again now: the index always names a listed item.
    const std::vector<TodoItem> listed = rows(size);
    const Hit found = hit(point, size, static_cast<int>(listed.size()));
    switch (found.region) {
    case Region::add:
        beginAdd(size);
        return true;
    case Region::none:
        // Blank space beside listed rows leaves the click unhandled; with no rows listed, a click
        // anywhere in the body starts a new to-do.
        if (!listed.empty())
            return false;
        beginAdd(size);
        return true;
    case Region::remove:
        store().remove(listed[static_cast<std::size_t>(found.index)].id);
        return true;
    // The check box and the rest of the row both end here, so a click on the title toggles the
    // item too.
    default:
        store().toggle(listed[static_cast<std::size_t>(found.index)].id);
        return true;
    }
}

void TodoWidget::beginAdd(SizeF size)
{
    const int shownCount = static_cast<int>(std::min<std::size_t>(store().shown().size(), 1'000'000));
    // The editor goes on the row after the last item, or on the last row that fits: with room for
    // 4, 2 items give index 2 and 10 items give index 3. It equals the size of rows() once
    // adding() is true, so editor and drawn input row coincide.
    const int k = std::min(std::max(fittingRows(size), 1) - 1, shownCount);
    const RectF r = rowRect(k, size);
    WidgetEditorRequest request;
    request.kind = WidgetKind::todo;
    // The text starts 24 points into the row, where drawRow() begins a title.
    request.local = { r.minX() + 24, r.minY() + 2.5, r.width - 30, r.height - 4 };
    request.placeholder = L(QStringLiteral("新待办，回车添加（开头加 ! 标优先级）"));
    request.shortPlaceholder = L(QStringLiteral("新待办"));
    request.multiline = false;
    request.fontSize = rowFontSize;
    request.onChange = [](const QString&) {};
    // The editor may outlive this call: the text goes to the store (the shared one), never through the
    // widget.
    request.onEnd = [source = m_sources.store](const QString& text, bool submitted) {
        if (submitted)
            source().add(text);
    };
    WidgetHost::beginText(request);
}

void TodoWidget::draw(Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body)
        drawEar(surface, canvas, size, ctx);
    else
        drawBody(surface, canvas, size);
}

void TodoWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    // Half the menu bar's height is the centre line for symbol and texts.
    const double m = ctx.menuBar / 2;
    drawSymbol(surface, QStringLiteral("checklist"), canvas.rect({ 8, m - 7, 14, 14 }), accent(), canvas.alpha,
        FontWeight::medium);
    const int open = store().openCount();
    const QString label = open > 0 ? L10n::format(QStringLiteral("待办 · %d 项"), { open }) : L(QStringLiteral("没有待办"));
    canvas.text(surface, label, earFont(), Ink::percent(), 26, m, std::max(0.0, size.width - 34), 1);
    const std::vector<TodoItem>& shown = store().shown();
    auto first = std::find_if(shown.begin(), shown.end(), [](const TodoItem& t) { return !t.done; });
    // The label starts at 26, so this leaves 12 points between it and the title.
    const double x = std::ceil(measureText(label, earFont()).width) + 38;
    // The title needs more than 24 points before the right margin of 8: a label 60 wide puts x at
    // 98, and the ear must be wider than 130.
    if (first != shown.end() && size.width - 8 > x + 24)
        canvas.text(surface, first->title, earFont(), Ink::title(), x, m, size.width - 8 - x, 1);
}

void TodoWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const double w = size.width;
    const QString header = headerTitle(size);
    const WidgetCanvas::TitleFit fit = WidgetCanvas::fitTitle(header, capFont(), 28, w - 60, 12);
    if (fit.symbol)
        drawSymbol(surface, QStringLiteral("checklist"), canvas.rect({ 12, 13, 12, 12 }), accent(), canvas.alpha,
            FontWeight::semibold);
    canvas.text(surface, header, fit.font, Ink::title(), fit.x, 19, fit.limit, 1);
    if (store().file().syncReminders && fit.symbol) {
        const double t = std::ceil(measureText(header, fit.font).width);
        // The mark covers t + 34 to t + 44 and has to end before w - 30, clear of the add button
        // at w - 28. In a body 200 wide the header must be narrower than 126.
        if (t + 44 < w - 30)
            drawSymbol(surface, QStringLiteral("arrow.triangle.2.circlepath"), canvas.rect({ t + 34, 14, 10, 10 }),
                Ink::title(), 0.8 * canvas.alpha, FontWeight::semibold);
    }

    const RectF addRect = addButton(size);
    if (canvas.alpha > DrawCutoff::image) {
        // The highlight uses the same grown rectangle as hit(), so it lights up exactly where a
        // click would add.
        const double h = canvas.pointer && grown(addRect, hoverGrow).contains(*canvas.pointer) ? canvas.hoverAmount : 0;
        const RectF mapped = canvas.rect(addRect);
        if (0.12 * h > 0.005 && !mapped.isEmpty())
            surface.fillPath(ellipsePath(mapped), whiteAt(0.12 * h * canvas.alpha));
        // View points: the mark does not grow with the island.
        drawSymbol(surface, QStringLiteral("plus"), { mapped.midX() - 5, mapped.midY() - 5, 10, 10 }, Ink::percent(),
            (0.8 + 0.2 * h) * canvas.alpha, FontWeight::semibold);
    }

    const std::vector<TodoItem> listed = rows(size);
    const bool isAdding = adding();
    if (listed.empty() && !isAdding) {
        canvas.emptyBelow(surface, rowsTop, QStringLiteral("checkmark.circle"), L(QStringLiteral("没有待办")),
            L(QStringLiteral("点 + 加一条")), DS::running(), size);
        return;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        drawRow(surface, canvas, rowRect(static_cast<int>(i), size), listed[i]);

    if (!isAdding)
        return;
    // This is the row that rows() left free while adding, and the one beginAdd() placed the editor
    // on.
    const RectF input = rowRect(static_cast<int>(listed.size()), size);
    const double ring = 0.6 * canvas.alpha;
    if (ring > DrawCutoff::image)
        surface.strokePath(
            ellipsePath(canvas.rect(checkBox(input)).insetBy(0.75, 0.75)), Stroke { replacedAlpha(accent(), ring), 1.5 });
    // The tile reaches 4 points beyond the editor's rectangle on the left and on the right.
    drawTile(surface, canvas.rect({ input.minX() + 20, input.minY() + 1, input.width - 22, input.height - 2 }), 6,
        whiteAt(0.1), canvas.alpha);
}

void TodoWidget::drawRow(Surface& surface, const WidgetCanvas& canvas, const RectF& r, const TodoItem& item) const
{
    const bool hovered = canvas.pointer && r.contains(*canvas.pointer);
    const RectF mappedRow = canvas.rect(r);
    // The radius is capped at half of each side, so the corners still fit when the row is mapped
    // very small.
    if (hovered && canvas.alpha > DrawCutoff::fill && mappedRow.width > 1)
        surface.fillPath(roundedRectPath(mappedRow, std::min({ 6.0, mappedRow.width / 2, mappedRow.height / 2 })),
            whiteAt(0.06 * canvas.hoverAmount * canvas.alpha));

    if (canvas.alpha > DrawCutoff::image) {
        const QColor p = TodoPriority::color(item.priority);
        const RectF box = canvas.rect(checkBox(r));
        if (item.done) {
            surface.fillPath(ellipsePath(box), replacedAlpha(p, 0.9 * canvas.alpha));
            drawSymbol(surface, QStringLiteral("checkmark"), box.insetBy(box.width / 4, box.height / 4), Qt::black,
                0.85 * canvas.alpha, FontWeight::bold);
        } else {
            surface.strokePath(ellipsePath(box.insetBy(0.75, 0.75)), Stroke { replacedAlpha(p, canvas.alpha), 1.5 });
        }
    }

    // The right edge the title may reach. What stands at the right end is settled first, because
    // it decides how much room the title gets.
    double limit = r.maxX() - 6;
    // Under the pointer the delete button takes the place of the due text; the two are never drawn
    // together.
    if (hovered) {
        const RectF button = deleteButton(r);
        const double k = grown(button, hoverGrow).contains(*canvas.pointer) ? 1 : 0.5;
        drawSymbol(surface, QStringLiteral("xmark"), canvas.rect(button.insetBy(4, 4)), Ink::percent(),
            k * canvas.alpha * canvas.hoverAmount, FontWeight::bold);
        limit = r.maxX() - 22;
    } else if (item.due && !item.done) {
        const auto [text, overdue] = dueText(*item.due);
        const double width = std::ceil(measureText(text, dueFont()).width);
        canvas.text(surface, text, dueFont(), overdue ? overdueRed() : Ink::title(), r.maxX() - 6 - width, r.midY(),
            std::nullopt, 1);
        // With the row ending at 194 and a due text 30 wide, the text starts at 158 and the title
        // must end at 152, 6 points before it.
        limit = r.maxX() - 12 - width;
    }

    const double titleX = r.minX() + 24;
    canvas.text(surface, item.title, rowFont(), item.done ? Ink::meta() : Ink::percent(), titleX, r.midY(),
        limit - titleX, 1);
    if (!item.done)
        return;
    // The strike-through is as long as the visible title: its measured width, or the available
    // room when the title is cut.
    const double width = std::min(limit - titleX, std::ceil(measureText(item.title, rowFont()).width)) * canvas.scaleX;
    const double a = 0.8 * canvas.alpha;
    // Written as negated comparisons so that NaN is turned away as well as zero and negative
    // values.
    if (!(width > 0) || !(a > DrawCutoff::fill))
        return;
    const double x = canvas.originX + titleX * canvas.scaleX;
    // The vertical axis is flipped here, counting down from topY. The bar is 1 thick at any scale,
    // and the half point centres it on the row.
    const double bottom = canvas.topY - r.midY() * canvas.scaleY - 0.5;
    QPainterPath bar;
    bar.addRect(x, bottom, width, 1);
    surface.fillPath(bar, scaledAlpha(Ink::meta(), a));
}
