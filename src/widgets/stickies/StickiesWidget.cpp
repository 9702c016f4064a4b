/*
 * Draws the open notes of a board and turns clicks into adding, ticking off or deleting them. The
 * frame size picks one of three layouts, and the same static geometry serves painting, hit testing
 * and the placing of the text editor, so a change to a rectangle moves all three together. A hit
 * is coded as a region base plus the note's index, which the click handler splits again to find
 * the note's id. While the editor is open for this kind of widget, one slot fewer is listed and
 * the revision is shifted.
 */
#include "widgets/stickies/StickiesWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "records/WallClock.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetEditorRequest.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetKind.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/stickies/StickyBoard.h"
#include "widgets/stickies/StickyCalendar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double rowFontSize = 12.5;
// Rows are 20 high, so this step leaves 2 points between them.
constexpr double rowStep = 22;
constexpr double rowsTop = 30;
constexpr double tilesTop = 32;
// Two columns of three tiles, matching the divisions in noteRect().
constexpr int largeSlots = 6;
// The + highlights 3 points around it; the ring takes clicks 4 around, the × 2 around and lights up 3.
constexpr double addGrow = 3;
constexpr double checkGrow = 4;
constexpr double closeGrow = 2;
constexpr double closeLightGrow = 3;
// Far larger than ordinary steps of the board's revision, so an edit that opens or ends while the
// board changes does not land on the same number.
constexpr std::int64_t editingBump = 1'000'000;
const std::vector<double> titleSizes { 12.5, 11, 10.5 };

// This and the fonts below are function statics: they are made on first use, not during static
// initialisation before the application object exists.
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
// The system font's digits share one advance already.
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
const QFont& countFont()
{
    static const QFont font = systemFont(22, FontWeight::semibold);
    return font;
}
const QColor& lateRed()
{
    static const QColor color = QColor::fromRgb(255, 69, 58);
    return color;
}
const QColor& emptyAccent()
{
    static const QColor color = QColor::fromRgbF(1.0f, 0.8f, 0.2f);
    return color;
}

RectF grown(const RectF& r, double by)
{
    return r.insetBy(-by, -by);
}

// Rounds a measured width up, 17.2 to 18, so that the text is not given a fraction less than it
// needs.
double wholePoints(double width)
{
    return std::ceil(width);
}

}

StickiesWidget::Sources StickiesWidget::Sources::standard()
{
    Sources sources;
    sources.board = []() -> StickyBoard& { return StickyBoard::shared(); };
    sources.now = [] { return wallNow(); };
    return sources;
}

StickiesWidget::StickiesWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool StickiesWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::stickies, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<StickiesWidget>(fields);
        });
}

const QColor& StickiesWidget::accent()
{
    static const QColor color = QColor::fromRgb(255, 159, 10);
    return color;
}

// Height is tested first, so a frame taller than 136 is large however narrow it is. Exactly 136
// still counts as the lower class: 300 by 136 is medium, 136 by 136 small.
StickiesWidget::Layout StickiesWidget::layoutOf(SizeF size)
{
    if (size.height > 136)
        return Layout::large;
    return size.width > 136 ? Layout::medium : Layout::small;
}

int StickiesWidget::slotCount(SizeF size)
{
    if (layoutOf(size) == Layout::large)
        return largeSlots;
    // Takes off the header and 8 points at the bottom: a height of 136 gives 98 / 22, so 4 rows.
    // The finite check and the clamp come before the conversion to int, which is undefined for
    // values an int can't hold.
    const double n = std::trunc((size.height - rowsTop - 8) / rowStep);
    // Medium frames are at most 136 high; anything else is a broken frame and gets the minimum.
    return std::isfinite(n) ? std::max(1, static_cast<int>(std::clamp(n, 0.0, 1000.0))) : 1;
}

RectF StickiesWidget::addButton(SizeF size)
{
    return { size.width - 28, 8, 20, 20 };
}

// Large tiles fill two columns from left to right, then down. At 330 by 326 a tile is 150 by 90,
// so index 3 sits at x 168, y 128, and the third row ends 12 above the bottom. The index is not
// checked; callers keep it below the slot count.
RectF StickiesWidget::noteRect(int index, SizeF size)
{
    if (layoutOf(size) != Layout::large)
        return { 8, rowsTop + rowStep * index, size.width - 16, 20 };
    const double tw = (size.width - 24 - 6) / 2;
    const double th = (size.height - 32 - 12 - 12) / 3;
    return { 12 + (index % 2) * (tw + 6), tilesTop + (index / 2) * (th + 6), tw, th };
}

RectF StickiesWidget::checkCircle(const RectF& note)
{
    return { note.minX() + 6, note.midY() - 7, 14, 14 };
}

RectF StickiesWidget::closeBox(const RectF& note)
{
    return { note.maxX() - 18, note.midY() - 8, 16, 16 };
}

// Asks the host which kind is being edited, so the answer is about the kind and not about this one
// widget object.
bool StickiesWidget::adding() const
{
    return WidgetHost::editingKind() == WidgetKind::stickies;
}

// Gives up the last slot while the editor is open: with four slots and five open notes, four are
// listed normally and three during an edit. The notes are returned as copies, so a later change to
// the board leaves the list intact.
std::vector<StickyItem> StickiesWidget::rows(SizeF size) const
{
    const int room = std::max(0, slotCount(size) - (adding() ? 1 : 0));
    const std::vector<StickyItem>& open = board().openItems();
    const std::size_t count = std::min(open.size(), static_cast<std::size_t>(room));
    return { open.begin(), open.begin() + static_cast<std::ptrdiff_t>(count) };
}

std::pair<QString, bool> StickiesWidget::whenText(std::optional<double> due) const
{
    if (!due)
        return { QString(), false };
    const double now = m_sources.now();
    const bool late = *due < now;
    // Only the instant handed to the formatters is clamped; the late test and the day comparisons
    // use the due time as stored.
    const qint64 at = static_cast<qint64>(std::floor(StickyCalendar::clamped(*due) * 1000));
    const QString time = L10n::formatter(QStringLiteral("jmm"))->format(at);
    const StickyCalendar::Days& days = StickyCalendar::days(now);
    // Each day includes its first instant and excludes the next day's, so midnight belongs to the
    // day it begins. With now at Monday 14:00, a note due Monday 13:00 shows the bare time and is
    // late, while one due Sunday falls through to the dated form below, also late.
    if (*due >= days.today && *due < days.tomorrow)
        return { time, late };
    if (*due >= days.tomorrow && *due < days.dayAfter)
        return { L(QStringLiteral("明天")) + u' ' + time, false };
    if (*due >= days.dayAfter && *due < days.third)
        return { L(QStringLiteral("后天")) + u' ' + time, false };
    return { L10n::formatter(QStringLiteral("MMMd"))->format(at) + u' ' + time, late };
}

QString StickiesWidget::title() const
{
    return L(QStringLiteral("便利贴"));
}

double StickiesWidget::bodyHeight(double, double, const WidgetContext&)
{
    // Fixed, whatever the number of notes; in the medium layout this height has room for two rows.
    return 88;
}

std::int64_t StickiesWidget::revision() const
{
    // Opening or closing the editor changes what is drawn without touching the board, so it has to
    // show up in the number too: 7 becomes 1000007 during an edit.
    return board().revision() + (adding() ? editingBump : 0);
}

std::vector<QString> StickiesWidget::changeNotices() const
{
    return { StickyBoard::didChange };
}

// The order decides overlaps. The grown + reaches down to y 31, one point into the first medium
// row, and wins there; the ring comes before the note's body, which contains most of it. Grown
// rings of neighbouring medium rows meet in the middle of the gap. Index and base are added, so
// the × of note 2 is 202, and an index must stay below 100 to be read back.
int StickiesWidget::regionAt(PointF point, SizeF size, int count)
{
    if (grown(addButton(size), addGrow).contains(point))
        return Region::add;
    for (int i = 0; i < count; ++i) {
        const RectF r = noteRect(i, size);
        if (grown(checkCircle(r), checkGrow).contains(point))
            return Region::check + i;
        if (r.contains(point))
            return (grown(closeBox(r), closeGrow).contains(point) ? Region::remove : Region::row) + i;
    }
    return Region::none;
}

int StickiesWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return Region::none;
    // The small layout has a single target, so the whole frame lights up as one region.
    if (layoutOf(size) == Layout::small)
        return Region::whole;
    return regionAt(point, size, static_cast<int>(rows(size).size()));
}

bool StickiesWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body) {
        WidgetHost::openSettings(SettingsPane::stickies);
        return true;
    }
    if (layoutOf(size) == Layout::small) {
        // Ticks off the first open note, the one drawSmall() shows, or opens the editor when there
        // is none.
        const std::vector<StickyItem>& open = board().openItems();
        if (open.empty())
            beginAdd(size);
        else
            board().toggle(open.front().id);
        return true;
    }
    // The notes as drawn at this size, listed again now: the index always names a shown note.
    const std::vector<StickyItem> shown = rows(size);
    const int region = regionAt(point, size, static_cast<int>(shown.size()));
    if (region == Region::add) {
        beginAdd(size);
        return true;
    }
    if (region == Region::none) {
        // A miss beside listed notes is reported as not handled; with no notes listed, a click
        // anywhere starts a new one.
        if (!shown.empty())
            return false;
        beginAdd(size);
        return true;
    }
    // The remainder is the index and the hundreds are the kind: 203 is the × of note 3. Ring and
    // body both fall into the toggle branch.
    const QString id = shown[static_cast<std::size_t>(region % 100)].id;
    if (region / 100 * 100 == Region::remove)
        board().remove(id);
    else
        board().toggle(id);
    return true;
}

void StickiesWidget::beginAdd(SizeF size)
{
    // Capped so the count fits an int; the layouts below limit it to their last slot anyway.
    const int open = static_cast<int>(std::min<std::size_t>(board().openItems().size(), 1000));
    RectF r;
    switch (layoutOf(size)) {
    case Layout::small:
        r = { 12, 36, size.width - 24, 22 };
        break;
    case Layout::medium:
        // The first free row, or the last one when all are taken, which rows() vacates once the
        // edit is under way. With four slots, two open notes put the editor at index 2 and nine
        // put it at index 3.
        r = noteRect(std::min(slotCount(size) - 1, open), size);
        break;
    case Layout::large:
        r = noteRect(std::min(open, largeSlots - 1), size);
        break;
    }
    WidgetEditorRequest request;
    request.kind = WidgetKind::stickies;
    // Set in from the slot by 4 at the sides and 2 above and below, with a floor of 20 by 16; a
    // medium row's height of 20 gives exactly that 16.
    request.local = { r.minX() + 4, r.minY() + 2, std::max(20.0, r.width - 8), std::max(16.0, r.height - 4) };
    request.placeholder = L(QStringLiteral("要做什么，末尾写 15:30"));
    request.multiline = false;
    request.fontSize = rowFontSize;
    // Typing changes nothing on the board; text reaches it when the edit ends as submitted, and is
    // dropped otherwise.
    request.onChange = [](const QString&) {};
    // The editor may outlive this call: the text goes to the board, never through the widget.
    request.onEnd = [source = m_sources.board](const QString& text, bool submitted) {
        if (submitted)
            source().add(text);
    };
    WidgetHost::beginText(request);
}

void StickiesWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body) {
        drawEar(surface, canvas, size, ctx);
        return;
    }
    const Layout layout = layoutOf(size);
    if (layout == Layout::small) {
        drawSmall(surface, canvas, size);
        return;
    }
    drawHeader(surface, canvas, size);
    const std::vector<StickyItem> shown = rows(size);
    for (std::size_t i = 0; i < shown.size(); ++i)
        drawItem(surface, canvas, shown[i], noteRect(static_cast<int>(i), size), layout == Layout::large);
    // During an edit the editor sits in the first slot of an empty list, so the message stays
    // away.
    if (!shown.empty() || adding())
        return;
    // A board with no items at all asks for a first one; a board whose items are all ticked off
    // gets praise instead.
    if (board().file().items.empty())
        canvas.emptyBelow(surface, rowsTop, QStringLiteral("bell"), L(QStringLiteral("没有提醒")),
            L(QStringLiteral("点 + 加一条")), emptyAccent(), size);
    else
        canvas.emptyBelow(surface, rowsTop, QStringLiteral("checkmark.circle"), L(QStringLiteral("都做完了")),
            L(QStringLiteral("干得漂亮")), emptyAccent(), size);
}

void StickiesWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    // Bell and label are centred on half the menu bar's height, not on the frame's.
    const double m = ctx.menuBar / 2;
    drawSymbol(surface, QStringLiteral("bell.fill"), canvas.rect({ 8, m - 7, 14, 14 }), accent(), canvas.alpha,
        FontWeight::medium);
    const int n = static_cast<int>(board().openItems().size());
    const QString label = n > 0 ? L10n::format(QStringLiteral("%d 件没做"), { n }) : L(QStringLiteral("没有提醒"));
    canvas.text(surface, label, earFont(), Ink::percent(), 26, m, size.width - 34, 1);
}

void StickiesWidget::drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const double w = size.width;
    const QString title = L(QStringLiteral("便利贴"));
    const WidgetCanvas::TitleFit fit = WidgetCanvas::fitTitle(title, capFont(), 28, w - 40, 12);
    if (fit.symbol)
        drawSymbol(surface, QStringLiteral("bell.fill"), canvas.rect({ 12, 14, 12, 12 }), accent(), canvas.alpha,
            FontWeight::semibold);
    canvas.text(surface, title, fit.font, Ink::title(), fit.x, 20, fit.limit, 1);
    const std::vector<StickyItem>& open = board().openItems();
    if (open.empty()) {
        const QString line = board().file().items.empty() ? L(QStringLiteral("点一下添加")) : L(QStringLiteral("都做完了"));
        // The hint on up to three lines around y 52, a point or three smaller when it needs more.
        QFont font = rowFont();
        std::vector<QString> lines;
        // Tries seven sizes, half a point apart and not below 8, and stops at the first that needs
        // at most three lines and splits no word. If none does, the last and smallest size stays
        // in use.
        for (double smaller = 0; smaller <= 3; smaller += 0.5) {
            font = scaledFont(rowFont(), std::max(8.0, rowFont().pointSizeF() - smaller));
            const WrapTrial trial = tryWrap(line, font, w - 24);
            lines = trial.lines;
            if (lines.size() <= 3 && !trial.splitsWord)
                break;
        }
        // The last trial may still hold more than three lines, so the text is wrapped again with
        // that limit.
        lines = wrapLines(line, font, w - 24, std::min<int>(3, int(lines.size())));
        const double pitch = std::ceil(measureText(QStringLiteral("0"), font).height);
        // Centres the block on y 52: three lines with a pitch of 15 have their middles at 37, 52
        // and 67.
        double mid = 52 - double(lines.size() - 1) * pitch / 2;
        for (const QString& shown : lines) {
            canvas.text(surface, shown, font, Ink::meta(), 12, mid, w - 24, 1);
            mid += pitch;
        }
        return;
    }
    const QString count = QString::number(open.size());
    // The caption after the number starts from this width, so it shifts as the count gains digits.
    const double cw = wholePoints(measureText(count, countFont()).width);
    canvas.text(surface, count, countFont(), Ink::percent(), 12, 42, cw + 2, 1);
    canvas.text(surface, L(QStringLiteral("件没做")), capFont(), Ink::title(), 16 + cw, 44, std::max(8.0, w - 28 - cw), 1);
    const StickyItem& first = open.front();
    const auto [due, late] = whenText(first.due);
    // The title moves up 6 points to make room for the due line, and sits lower when there is
    // none.
    canvas.text(surface, first.title, rowFont(), Ink::percent(), 12, due.isEmpty() ? 68 : 62, w - 24, 1);
    if (!due.isEmpty())
        canvas.text(surface, due, dueFont(), late ? lateRed() : accent(), 12, 76, w - 24, 1);
}

void StickiesWidget::drawHeader(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const int n = static_cast<int>(board().openItems().size());
    const QString header = n > 0 ? L10n::format(QStringLiteral("便利贴 · %d 件"), { n }) : L(QStringLiteral("便利贴"));
    const RectF a = addButton(size);
    // The header may run from x 28 to 6 short of the +: in a frame 300 wide the + starts at 272,
    // which leaves 238.
    const WidgetCanvas::TitleFit fit = WidgetCanvas::fitTitle(header, capFont(), 28, a.minX() - 6 - 28, 12);
    if (fit.symbol)
        drawSymbol(surface, QStringLiteral("bell.fill"), canvas.rect({ 12, 13, 12, 12 }), accent(), canvas.alpha,
            FontWeight::semibold);
    canvas.text(surface, header, fit.font, Ink::title(), fit.x, 19, fit.limit, 1);
    if (!(canvas.alpha > DrawCutoff::image))
        return;
    // Hover strength of the +, tested on the same grown area that takes its clicks.
    const double v = canvas.pointer && grown(a, addGrow).contains(*canvas.pointer) ? canvas.hoverAmount : 0;
    const RectF mapped = canvas.rect(a);
    // A disc fainter than half a percent is not worth filling, nor is an empty rectangle.
    if (0.12 * v > 0.005 && !mapped.isEmpty())
        surface.fillPath(ellipsePath(mapped), whiteAt(0.12 * v * canvas.alpha));
    // View points: the mark does not grow with the island.
    drawSymbol(surface, QStringLiteral("plus"), { mapped.midX() - 5, mapped.midY() - 5, 10, 10 }, Ink::percent(),
        canvas.alpha * (0.8 + 0.2 * v), FontWeight::semibold);
}

void StickiesWidget::drawItem(
    Surface& surface, const WidgetCanvas& canvas, const StickyItem& item, const RectF& r, bool tile) const
{
    const RectF mapped = canvas.rect(r);
    const double radius = tile ? 10 : 7;
    drawTile(surface, mapped, radius, replacedAlpha(accent(), tile ? 0.16 : 0.10), canvas.alpha);
    // Tests the note's own rectangle; the ring's click area reaches slightly beyond a medium row,
    // where this highlight does not appear.
    const bool hovered = canvas.pointer && r.contains(*canvas.pointer);
    if (hovered)
        drawTile(surface, mapped, radius, whiteAt(0.06), canvas.hoverAmount * canvas.alpha);

    const RectF c = checkCircle(r);
    // Always an empty ring: the notes shown are open.
    if (canvas.alpha > DrawCutoff::image)
        surface.strokePath(
            ellipsePath(canvas.rect(c).insetBy(0.75, 0.75)), Stroke { replacedAlpha(accent(), canvas.alpha), 1.5 });

    const auto [due, late] = whenText(item.due);
    const QColor& dueColor = late ? lateRed() : accent();
    double right = r.maxX() - 6;
    if (hovered) {
        const RectF x = closeBox(r);
        // The × is dimmed until the pointer comes near it, and below it keeps at least 0.35 of its
        // strength while the hover fades in.
        const double lit = grown(x, closeLightGrow).contains(*canvas.pointer) ? 1 : 0.55;
        drawSymbol(surface, QStringLiteral("xmark"), canvas.rect(x.insetBy(3, 3)), Ink::percent(),
            lit * canvas.alpha * std::max(0.35, canvas.hoverAmount), FontWeight::bold);
        // The title now has to end 2 points before the ×.
        right = x.minX() - 2;
    }
    const double tx = c.maxX() + 6;
    const double avail = std::max(8.0, right - tx);
    // The font depends on the width left for the title, so it is chosen after that width is known;
    // without a fitting size the row font is used.
    const auto titleFont = [&item](double width) {
        return fittingFont(item.title, width, titleSizes, FontWeight::regular).value_or(rowFont());
    };

    if (tile) {
        canvas.text(surface, item.title, titleFont(avail), Ink::percent(), tx, r.minY() + 16, avail, 1);
        if (!due.isEmpty())
            canvas.text(surface, due, dueFont(), dueColor, tx, r.maxY() - 12, avail, 1);
        return;
    }
    double tw = avail;
    // A hovered row leaves its due time out, as the × takes that end; a tile keeps it on a line of
    // its own.
    if (!due.isEmpty() && !hovered) {
        // The due time is drawn whole; the title gives way, down to its minimum.
        const double dw = wholePoints(measureText(due, dueFont()).width);
        canvas.text(surface, due, dueFont(), dueColor, r.maxX() - 6 - dw, r.midY(), std::nullopt, 1);
        // In a frame 200 wide the row spans 8 to 192 and its title starts at 34. A due time 30
        // wide begins at 156, and the title gets 120, ending 2 points before it.
        tw = std::max(8.0, r.maxX() - 8 - dw - tx);
    }
    canvas.text(surface, item.title, titleFont(tw), Ink::percent(), tx, r.midY(), tw, 1);
}
