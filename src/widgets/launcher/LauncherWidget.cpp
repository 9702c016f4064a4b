/*
 * Lays out application icons, draws them and turns clicks into launches. Both placements take
 * their list from items(): cells() arranges it as a centred grid for the body, earLayout() as one
 * centred row for the ear. Drawing, hovering and clicking each compute the layout afresh, so the
 * index cellAt() finds fits what was drawn only while the size and the store's lists stay the
 * same.
 */
#include "widgets/launcher/LauncherWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/launcher/LauncherStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double earCell = 34;
constexpr double dividerGap = 13;
constexpr double earGrow = 4;

const QColor& emptyAccent()
{
    static const QColor color = QColor::fromRgbF(0.66f, 0.5f, 1.0f);
    return color;
}

double hoverOver(const WidgetCanvas& canvas, const RectF& cell)
{
    return canvas.pointer && cell.contains(*canvas.pointer) ? canvas.hoverAmount : 0;
}

}

LauncherWidget::LauncherWidget(const WidgetFields& fields, std::function<LauncherStore&()> store)
    : IslandWidget(fields)
    , m_store(store ? std::move(store) : []() -> LauncherStore& { return LauncherStore::shared(); })
{
}

bool LauncherWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::launcher, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<LauncherWidget>(fields);
        });
}

// A negative capacity counts as 0 and gives an empty list. Pinned entries go first: with capacity
// 8, 6 pinned and 5 recent entries, 1 of them also pinned, the result is the 6 and 2 of the other
// 4.
std::vector<QString> LauncherWidget::items(int capacity, int* pinned) const
{
    const std::vector<QString>& apps = store().file().apps;
    const std::size_t c = static_cast<std::size_t>(std::max(capacity, 0));
    std::vector<QString> list(apps.begin(), apps.begin() + static_cast<std::ptrdiff_t>(std::min(c, apps.size())));
    if (pinned)
        *pinned = static_cast<int>(list.size());
    for (const QString& path : store().recent()) {
        if (list.size() >= c)
            break;
        if (std::find(apps.begin(), apps.end(), path) == apps.end())
            list.push_back(path);
    }
    return list;
}

// Splits the card, less 10 at each edge, into equal cells and centres the rows in use, each by its
// own number of cells. At 300 by 120 there are 4 columns and 2 rows of 70 by 50; with 5 entries
// top is 10, the first row starts at 10 and the lone fifth cell at (300 - 70) / 2 = 115.
std::vector<LauncherWidget::Cell> LauncherWidget::cells(SizeF size) const
{
    const double w = size.width;
    const double h = size.height;
    const int columns = w > 136 || h > 136 ? 4 : 3;
    const int rows = h > 136 ? 3 : 2;
    const std::vector<QString> list = items(columns * rows);
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return {};
    const double cw = (w - 20) / columns;
    const double ch = (h - 20) / rows;
    const int used = (n + columns - 1) / columns;
    const double top = (h - ch * used) / 2;
    std::vector<Cell> out;
    out.reserve(list.size());
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int k = std::min(columns, n - row * columns);
        const double left = (w - k * cw) / 2;
        out.push_back({ list[static_cast<std::size_t>(i)], { left + column * cw, top + row * ch, cw, ch } });
    }
    return out;
}

// At width 200, trunc(179 / 34) gives 5 places. With 3 pinned and 2 recent entries the row is 183
// wide and starts at 8.5, the divider stands at 117 and the fourth cell starts at 123.5.
LauncherWidget::EarLayout LauncherWidget::earLayout(double width, double menuBar) const
{
    // Written as a negated test so that a NaN width also gives an empty layout.
    if (!(width > 8))
        return {};
    // The divider's 13 is set aside even when no divider follows, so the capacity does not depend
    // on how the list divides.
    const double fit = std::trunc((width - 8 - 13) / earCell);
    // Clamped before the cast, since converting a double outside int's range is undefined. At
    // least 1, so a narrow ear still offers an icon.
    const int capacity = std::isfinite(fit) ? std::max(1, static_cast<int>(std::clamp(fit, 0.0, 1000.0))) : 1;
    int pinned = 0;
    const std::vector<QString> list = items(capacity, &pinned);
    const int m = static_cast<int>(list.size());
    if (m == 0)
        return {};
    const bool split = pinned > 0 && pinned < m;
    const double gap = split ? dividerGap : 0;
    EarLayout layout;
    double x = (width - (earCell * m + gap)) / 2;
    for (int i = 0; i < m; ++i) {
        if (split && i == pinned) {
            layout.divider = x + dividerGap / 2;
            x += dividerGap;
        }
        layout.cells.push_back({ list[static_cast<std::size_t>(i)], { x, 0, earCell, menuBar } });
        x += earCell;
    }
    return layout;
}

QString LauncherWidget::title() const
{
    return L(QStringLiteral("快捷启动"));
}

// Counts pinned entries only, so applications starting and quitting do not change the height. At
// width 300, trunc(288 / 46) gives 6 per row: up to 6 pinned entries give 64, 7 or more give 120.
double LauncherWidget::bodyHeight(double width, double, const WidgetContext&)
{
    const double fit = std::trunc((width - 12) / 46);
    const double perRow = std::isfinite(fit) ? std::max(1.0, std::min(fit, 1e6)) : 1;
    const double rows = std::ceil(static_cast<double>(store().file().apps.size()) / perRow);
    return rows < 2 ? 64 : 120;
}

std::int64_t LauncherWidget::revision() const
{
    return store().revision();
}

std::vector<QString> LauncherWidget::changeNotices() const
{
    return { LauncherStore::didChange, LauncherStore::shownDidChange };
}

std::optional<std::size_t> LauncherWidget::cellAt(
    PointF point, Placement placement, SizeF size, const WidgetContext& ctx) const
{
    if (placement == Placement::body) {
        const std::vector<Cell> body = cells(size);
        for (std::size_t i = 0; i < body.size(); ++i)
            if (body[i].rect.contains(point))
                return i;
        return std::nullopt;
    }
    // Neighbouring ear cells touch, so once grown by 4 they overlap in a strip 8 wide; there the
    // lower index wins.
    const EarLayout ear = earLayout(size.width, ctx.menuBar);
    for (std::size_t i = 0; i < ear.cells.size(); ++i)
        if (ear.cells[i].rect.insetBy(-earGrow, -earGrow).contains(point))
            return i;
    return std::nullopt;
}

int LauncherWidget::hoverRegion(PointF point, Placement placement, SizeF size, const WidgetContext& ctx)
{
    const std::optional<std::size_t> i = cellAt(point, placement, size, ctx);
    return i ? static_cast<int>(*i) + 1 : 0;
}

// A click that misses the icons returns false, unless nothing is pinned: then it opens the
// launcher's settings, also when recent applications are shown.
bool LauncherWidget::click(PointF point, Placement placement, SizeF size, const WidgetContext& ctx)
{
    const std::optional<std::size_t> i = cellAt(point, placement, size, ctx);
    if (i) {
        const QString path = placement == Placement::body ? cells(size)[*i].path
                                                          : earLayout(size.width, ctx.menuBar).cells[*i].path;
        store().launch(path);
        return true;
    }
    if (!store().file().apps.empty())
        return false;
    WidgetHost::openSettings(SettingsPane::launcher);
    return true;
}

void LauncherWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement == Placement::body)
        drawBody(surface, canvas, size);
    else
        drawEar(surface, canvas, size, ctx);
}

void LauncherWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double m = ctx.menuBar / 2;
    const EarLayout layout = earLayout(size.width, ctx.menuBar);
    if (layout.cells.empty()) {
        drawSymbol(surface, QStringLiteral("plus.app"), canvas.rect({ (size.width - 16) / 2, m - 8, 16, 16 }), DS::ink2(),
            canvas.alpha, FontWeight::medium);
        return;
    }
    if (layout.divider)
        canvas.fill(surface, { *layout.divider - 0.5, m - 9, 1, 18 }, whiteAt(0.16), 0.5);
    for (const Cell& cell : layout.cells) {
        const double h = hoverOver(canvas, cell.rect);
        // At full hover the icon grows from 23 to 26.68 and its centre rises from 1 to 2.5 above
        // the middle line.
        const double s = 23 * (1 + 0.16 * h);
        const RectF square { cell.rect.midX() - s / 2, m - s / 2 - 1 - 1.5 * h, s, s };
        drawAppIcon(surface, store().icon(cell.path), canvas.rect(square), canvas.alpha,
            h > 0.01 ? IconShadow::drop : IconShadow::none);
        if (store().running(cell.path) && canvas.alpha > DrawCutoff::fill)
            canvas.fill(surface, { cell.rect.midX() - 1.5, m + 13, 3, 3 }, DS::ink2(), 1.5);
    }
}

void LauncherWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const std::vector<Cell> list = cells(size);
    if (list.empty()) {
        canvas.empty(surface, QStringLiteral("plus.app"), L(QStringLiteral("快捷启动")), L(QStringLiteral("点一下添加 App")),
            emptyAccent(), size);
        return;
    }
    // Cards over 136 high show a name below each icon; lower ones show a dot for running
    // applications instead. `o` is the distance from the cell's middle up to the icon's resting
    // top edge.
    const bool tall = size.height > 136;
    const double b = size.width > 136 ? 30 : 24;
    const double i = tall ? 36 : b;
    const double o = tall ? 25.5 : b / 2;
    for (const Cell& cell : list) {
        const double cx = cell.rect.midX();
        const double cy = cell.rect.midY();
        const double h = hoverOver(canvas, cell.rect);
        const double s = i * (1 + 0.1 * h);
        // Half of the growth is taken off the top, so the icon grows about its centre while the
        // hover lifts it by up to 2.
        const RectF square { cx - s / 2, cy - o + (i - s) / 2 - 2 * h, s, s };
        drawAppIcon(surface, store().icon(cell.path), canvas.rect(square), canvas.alpha, IconShadow::drop);
        if (!store().exists(cell.path))
            canvas.fill(surface, square, blackAt(0.55), 8);
        if (!tall) {
            // Placed from the resting size `b`, so the dot stays put while the icon grows.
            if (store().running(cell.path))
                canvas.fill(surface, { cx - 1.5, cy - o + b + 4 - 1.5, 3, 3 }, DS::ink2(), 1.5);
            continue;
        }
        const QString name = store().name(cell.path);
        if (name.isEmpty() || !(canvas.alpha > DrawCutoff::fill))
            continue;
        const double limit = cell.rect.width - 2;
        // Capped so that a name too long for the cell starts 1 inside its left edge rather than
        // outside it.
        const double w = std::min(std::ceil(measureText(name, DS::micro()).width), limit);
        canvas.text(surface, name, DS::micro(), h > 0.5 ? DS::ink1() : DS::ink2(), cx - w / 2, cy + 19.5, limit, 1);
    }
}
