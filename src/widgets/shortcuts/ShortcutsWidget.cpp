/*
 * Lays the picked names out as left-to-right rows of capsules and paints each with the glyph and
 * colour of its latest run. Drawing, hover, clicks and the height estimate share one layout
 * function that works from a card size, so a hit matches what was drawn as long as both are given
 * the same size. Names, run states and the change number are read from the store at call time. A
 * click on a capsule hands its name to the store, and the new run state shows when the widget is
 * next drawn.
 */
#include "widgets/shortcuts/ShortcutsWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/SettingsPane.h"
#include "widgets/WidgetHost.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/shortcuts/ShortcutsStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double margin = 12;
constexpr double firstRow = 32;
// Between pills of one row; rowPitch minus pillHeight leaves the same 6 between rows.
constexpr double gap = 6;
constexpr double bottomRoom = 8;
// Text inset and the room the glyph and the ends of the capsule take.
constexpr double pillChrome = 30;

const QColor& emptyAccent()
{
    static const QColor color = QColor::fromRgbF(0.66f, 0.5f, 1.0f);
    return color;
}

// A function static makes the font on first use, not during static initialisation before the
// application object exists.
const QFont& titleFont()
{
    static const QFont font = systemFont(11, FontWeight::medium);
    return font;
}

// The colour is held by address, so it must refer to something that outlives the look; extraFill
// is added to the pill's background opacity.
struct StateLook {
    QString glyph;
    const QColor* color;
    double extraFill;
};

StateLook lookOf(const QString& state)
{
    if (state == ShortcutsStore::ok)
        return { QStringLiteral("checkmark"), &Card::calmGreen(), 0 };
    if (state == ShortcutsStore::failed)
        return { QStringLiteral("xmark"), &Card::badgeRed(), 0 };
    if (state == ShortcutsStore::running)
        return { QStringLiteral("ellipsis"), &ShortcutsWidget::accent(), 0.10 };
    // Also the look of a name without a run state, for which the lookup in draw() yields an empty
    // string.
    return { QStringLiteral("play.fill"), &ShortcutsWidget::accent(), 0 };
}

}

// An empty function falls back to the shared store. The function is kept rather than a reference,
// so the store is looked up at each use.
ShortcutsWidget::ShortcutsWidget(const WidgetFields& fields, std::function<ShortcutsStore&()> store)
    : IslandWidget(fields)
    , m_store(store ? std::move(store) : []() -> ShortcutsStore& { return ShortcutsStore::shared(); })
{
}

bool ShortcutsWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::shortcuts, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<ShortcutsWidget>(fields);
        });
}

const QFont& ShortcutsWidget::pillFont()
{
    static const QFont font = systemFont(11.5, FontWeight::semibold);
    return font;
}

const QColor& ShortcutsWidget::accent()
{
    static const QColor color = QColor::fromRgb(191, 90, 242);
    return color;
}

std::vector<ShortcutsWidget::Pill> ShortcutsWidget::pills(SizeF size) const
{
    const std::vector<QString>& picked = store().file().picked;
    std::vector<Pill> out;
    if (picked.empty())
        return out;
    const double W = size.width;
    const double H = size.height;
    double x = margin;
    double y = firstRow;
    for (const QString& name : picked) {
        // A long name is capped at the width between the margins; draw() then gives its text the
        // pill's width less pillChrome.
        const double w = std::min(std::ceil(measureText(name, pillFont()).width) + pillChrome, W - 2 * margin);
        // On a card 200 wide, pills of 80 and 90 share a row (12 to 92, 98 to 188), and a third
        // starts again at 12, one pitch lower. The test on x keeps a row's first pill where it is,
        // so no row is left empty.
        if (x + w > W - margin && x > margin) {
            x = margin;
            y += rowPitch;
        }
        // Rows only grow downward, so once one does not fit nothing after it does.
        if (!(y + pillHeight <= H - bottomRoom))
            break;
        out.push_back({ name, { x, y, w, pillHeight } });
        x += w + gap;
    }
    return out;
}

QString ShortcutsWidget::title() const
{
    return L(QStringLiteral("快捷指令"));
}

double ShortcutsWidget::bodyHeight(double width, double, const WidgetContext&)
{
    // The trial height of 200 admits at most five rows, with tops from 32 to 152, so a longer list
    // does not raise the answer further.
    const std::vector<Pill> laid = pills({ width, 200 });
    std::vector<double> tops;
    // Pills of a row carry the very same y value, so exact comparison counts the rows.
    for (const Pill& pill : laid)
        if (std::find(tops.begin(), tops.end(), pill.rect.y) == tops.end())
            tops.push_back(pill.rect.y);
    return std::max<double>(static_cast<double>(tops.size()), 1) * rowPitch + 28;
}

int ShortcutsWidget::hoverRegion(PointF point, Placement, SizeF size, const WidgetContext&)
{
    const std::vector<Pill> laid = pills(size);
    // Regions are the pill's index plus one, because 0 means no pill.
    for (std::size_t i = 0; i < laid.size(); ++i)
        if (laid[i].rect.contains(point))
            return static_cast<int>(i) + 1;
    return 0;
}

std::int64_t ShortcutsWidget::revision() const
{
    return store().revision();
}

std::vector<QString> ShortcutsWidget::changeNotices() const
{
    return { ShortcutsStore::didChange };
}

bool ShortcutsWidget::click(PointF point, Placement, SizeF size, const WidgetContext&)
{
    for (const Pill& pill : pills(size)) {
        if (pill.rect.contains(point)) {
            store().runShortcut(pill.name);
            return true;
        }
    }
    WidgetHost::openSettings(SettingsPane::shortcuts);
    return true;
}

void ShortcutsWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext&)
{
    if (placement != Placement::body)
        return;
    const WidgetCanvas::TitleFit fit
        = WidgetCanvas::fitTitle(title(), titleFont(), 28, std::max(0.0, size.width - 40), 12);
    if (fit.symbol)
        drawSymbol(surface, symbol(), canvas.rect({ 12, 13, 12, 12 }), accent(), canvas.alpha, FontWeight::semibold);
    canvas.text(surface, title(), fit.font, Ink::title(), fit.x, 19, fit.limit, 1);

    const std::vector<Pill> laid = pills(size);
    if (laid.empty()) {
        canvas.emptyBelow(surface, WidgetCanvas::headerHeight, QStringLiteral("square.stack.3d.up.fill"),
            L(QStringLiteral("还没选快捷指令")), L(QStringLiteral("点一下去选")), emptyAccent(), size);
        return;
    }
    const QHash<QString, QString>& runs = store().runs();
    for (const Pill& pill : laid) {
        const QString state = runs.value(pill.name);
        const StateLook look = lookOf(state);
        // Opacity adds up: a running pill under a half-faded-in hover gets 0.16 + 0.06 + 0.10 =
        // 0.32.
        double a = 0.16;
        if (canvas.pointer && pill.rect.contains(*canvas.pointer))
            a += 0.12 * canvas.hoverAmount;
        a += look.extraFill;
        const RectF mapped = canvas.rect(pill.rect);
        if (canvas.alpha > DrawCutoff::fill && mapped.width > 1)
            surface.fillPath(roundedRectPath(mapped, pillHeight / 2), scaledAlpha(*look.color, a * canvas.alpha));
        const double mid = pill.rect.midY();
        drawSymbol(surface, look.glyph, canvas.rect({ pill.rect.x + 9, mid - 5, 10, 10 }), *look.color, canvas.alpha,
            FontWeight::bold);
        // Text starts 23 in, past the glyph that ends at 19, and stops 7 short of the right end;
        // together these make pillChrome.
        canvas.text(surface, pill.name, pillFont(), Ink::percent(), pill.rect.x + 23, mid,
            std::max(0.0, pill.rect.width - pillChrome), 1);
    }
}
