/*
 * Paints the widget in the ear or as a card body, and renders the body alone to an image. draw()
 * and image() meet in drawBody(), which picks the grid or the list by height, while drawEar()
 * works from earSlots(). Ear, grid and list all call drawIcon() before drawBadgeIfCounted(), so
 * that the badge lies on top of the icon. Positions are in widget points with y growing downward,
 * and the canvas maps them to view points, where y grows upward.
 */
#include "widgets/chat/WeChatWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "platform/QPainterSurface.h"
#include "widgets/WidgetContext.h"
#include "widgets/chat/WeChatWatcher.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

struct BadgeStyle {
    double height;
    // How far past the icon's right edge a wide badge may reach.
    double offset;
};
constexpr BadgeStyle earBadge { 11, 6 };
constexpr BadgeStyle singleGridBadge { 12, 4 };
constexpr BadgeStyle gridBadge { 11, 4 };
constexpr BadgeStyle listBadge { 14, 6 };

bool isRunning(const WeChatStatus& status)
{
    return status.state == WeChatStatus::State::running;
}

bool hasIcon(const ChatVisual& visual)
{
    return visual.icon && !visual.icon->isNull();
}

// The red count at the icon's top-right corner: a short one centred just inside the corner, a wide one
// ending `offset` points beyond the icon.
void drawCountBadge(
    Surface& surface, const WidgetCanvas& canvas, const RectF& icon, const QString& label, BadgeStyle style)
{
    static const QFont base = systemFont(11, FontWeight::semibold);
    const double h = style.height * canvas.scaleY;
    const QFont font = scaledFont(base, 0.66 * h);
    // At scale 1 a badge 11 high stays as wide as it is high while the text is at most 4 wide,
    // since 4 + 6.82 is below 11. Text 14 wide gives 20.82.
    const double width = std::max(h, std::ceil(measureText(label, font).width) + 0.62 * h);
    const RectF mapped = canvas.rect(icon);
    // The smaller x wins below. With earBadge at scale 1, origin 0 and an icon ending at 16, a
    // badge 11 wide is centred at 15, because 22 - 5.5 is further right. One 21 wide is centred at
    // 22 - 10.5 = 11.5 and ends at 22.
    const double reachX = canvas.originX + (icon.maxX() + style.offset) * canvas.scaleX;
    // View points grow upward: the icon's top edge is the mapped rectangle's maxY.
    const PointF center { std::min(mapped.maxX() - 1, reachX - width / 2), mapped.maxY() - 1 };
    drawBadge(surface, label, center, h, canvas.alpha);
}

void drawBadgeIfCounted(
    Surface& surface, const WidgetCanvas& canvas, const RectF& icon, const ChatVisual& visual, BadgeStyle style)
{
    // badgeLabel() returns "0" for a running app without unread messages, so the count is tested
    // first. A text label also needs a count of at least 1 to appear.
    if (!isRunning(visual.status) || visual.status.count < 1)
        return;
    const QString label = WeChatWidget::badgeLabel(visual);
    if (!label.isEmpty())
        drawCountBadge(surface, canvas, icon, label, style);
}

// The line under an app's name: why it shows no count, or that the count is simulated.
std::optional<QString> statusLine(const ChatVisual& visual)
{
    // Tested before the state, so a simulated visual says so even when its app is not running.
    if (visual.simulated)
        return L(QStringLiteral("模拟"));
    switch (visual.status.state) {
    case WeChatStatus::State::notRunning:
        // No table has it: shown as written in every language, as the watcher's own status line does.
        return QStringLiteral("未运行");
    case WeChatStatus::State::notInstalled:
        return L(QStringLiteral("未安装"));
    case WeChatStatus::State::running:
        break;
    }
    return std::nullopt;
}

void fillRounded(Surface& surface, const WidgetCanvas& canvas, const RectF& widgetRect, double radius, QColor color)
{
    const RectF mapped = canvas.rect(widgetRect);
    if (!(canvas.alpha > DrawCutoff::fill) || !(mapped.width > 1))
        return;
    surface.fillPath(roundedRectPath(mapped, radius), scaledAlpha(color, canvas.alpha));
}

const ChatVisual* visualOf(const std::vector<ChatVisual>& visuals, ChatApp app)
{
    auto it = std::find_if(visuals.begin(), visuals.end(), [app](const ChatVisual& v) { return v.app == app; });
    return it != visuals.end() ? &*it : nullptr;
}

}

void WeChatWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement == Placement::body)
        drawBody(surface, canvas, size, visualsOf(ctx));
    else
        drawEar(surface, canvas, size, ctx);
}

void WeChatWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    for (const EarSlot& slot : earSlots(size.width, ctx.menuBar, visualsOf(ctx))) {
        // The whole slot reacts, but the highlight covers only the icon's surroundings: 24 by 22
        // for an icon of 16. It is drawn first to stay beneath the icon.
        if (canvas.pointer && slot.rect.contains(*canvas.pointer) && canvas.hoverAmount > 0.01)
            fillRounded(surface, canvas, slot.icon.insetBy(-4, -3), 6, whiteAt(0.08 * canvas.hoverAmount));
        drawIcon(surface, canvas, slot.icon, slot.visual);
        drawBadgeIfCounted(surface, canvas, slot.icon, slot.visual, earBadge);
    }
}

void WeChatWidget::drawIcon(Surface& surface, const WidgetCanvas& canvas, const RectF& rect, const ChatVisual& item) const
{
    const RectF r = canvas.rect(rect);
    const bool notRunning = item.status.state == WeChatStatus::State::notRunning;
    // An app that is not installed gets the tile even when it comes with an icon, and at full
    // strength: the 0.45 applies only to the notRunning state.
    if (hasIcon(item) && item.status.state != WeChatStatus::State::notInstalled) {
        if (notRunning)
            drawAppIcon(surface, *item.icon, r, 0.45 * canvas.alpha, IconShadow::none);
        else
            drawAppIcon(surface, *item.icon, r, canvas.alpha, IconShadow::drop);
        return;
    }
    const double f = notRunning ? 0.45 : 1;
    const double a = f * canvas.alpha;
    const RectF tile = r.insetBy(0.04 * r.width, 0.04 * r.height);
    const double radius = 0.22 * r.width;
    if (a > DrawCutoff::fill && tile.width > 1)
        surface.fillPath(roundedRectPath(tile, radius), scaledAlpha(Card::tileFill(), a));
    drawHairline(surface, tile, radius, a);
    // drawSymbol keeps the glyph's own cut-offs (alpha 0.02, width 2) and draws nothing for a name the
    // symbol table lacks.
    drawSymbol(surface, ChatApps::symbol(item.app), r.insetBy(0.28 * r.width, 0.28 * r.height), Ink::title(),
        f * canvas.alpha * 0.7, FontWeight::semibold);
}

void WeChatWidget::drawBody(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& visuals) const
{
    // Done here for both draw() and image(), which pass their visuals unfiltered. A height of
    // exactly 136 still gets the grid.
    const std::vector<ChatVisual> shown = cardApps(visuals);
    if (size.height > listAbove)
        drawList(surface, canvas, size, shown);
    else
        drawGrid(surface, canvas, size, shown);
}

void WeChatWidget::drawGrid(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& shown) const
{
    std::vector<ChatApp> apps;
    for (const ChatVisual& visual : shown)
        apps.push_back(visual.app);
    const std::vector<Cell> grid = cells(size, apps);
    const BadgeStyle badge = grid.size() == 1 ? singleGridBadge : gridBadge;
    for (const Cell& cell : grid) {
        // For an empty list cells() falls back to the chosen apps, so there can be cells without a
        // visual. Skipping them leaves the grid blank instead of dereferencing null.
        const ChatVisual* visual = visualOf(shown, cell.app);
        if (!visual)
            continue;
        const RectF hoverRect = cell.rect.insetBy(-2, -2);
        const double l = canvas.pointer && hoverRect.contains(*canvas.pointer) ? canvas.hoverAmount : 0;
        if (l > 0.01)
            fillRounded(surface, canvas, hoverRect, 8, whiteAt(0.08 * l));
        // Only this one app gets a glow, and it must come before drawIcon() to stay behind the
        // icon.
        if (visual->app == ChatApp::wechat && isRunning(visual->status) && visual->status.count >= 1) {
            const RectF glow = cell.icon.insetBy(-3, -3);
            fillRounded(surface, canvas, glow, 0.26 * glow.width, replacedAlpha(green(), 0.16));
        }
        drawIcon(surface, canvas, cell.icon, *visual);
        drawBadgeIfCounted(surface, canvas, cell.icon, *visual, badge);

        if (size.width < namesFrom)
            continue;
        const double x = cell.icon.maxX() + 8;
        // With four apps at a width of 160 the cell is 68 wide; the icon's 22 and the space of 8
        // leave 38 for the name. When no listed size fits, the smallest is used within the same
        // width.
        const double available = cell.rect.maxX() - x;
        const std::optional<QString> status = statusLine(*visual);
        const QString name = ChatApps::title(visual->app);
        const QFont nameFont
            = fittingFont(name, available, { 13, 12, 11, 10 }, FontWeight::medium).value_or(systemFont(10, FontWeight::medium));
        // Hover outranks the state: above 0.5 even an app that is not installed gets the hover
        // colour.
        const QColor& nameColor = l > 0.5 ? Ink::percent()
            : visual->status.state != WeChatStatus::State::notInstalled ? Ink::title()
                                                                         : Ink::meta();
        const double mid = cell.icon.midY();
        // A name alone is centred on the icon; with a status line the two sit 8 points above and
        // below the middle.
        canvas.text(surface, name, nameFont, nameColor, x, status ? mid - 8 : mid, available, 1);
        if (status) {
            const QFont statusFont
                = fittingFont(*status, available, { 11, 10, 9 }, FontWeight::medium).value_or(systemFont(9, FontWeight::medium));
            canvas.text(surface, *status, statusFont, Ink::meta(), x, mid + 8, available, 1);
        }
    }
}

void WeChatWidget::drawList(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<ChatVisual>& shown) const
{
    const double w = size.width;
    const double m = w < WidgetCanvas::narrowBelow ? 12 : 14;
    static const QColor headerGreen = QColor::fromRgbF(0.03f, 0.76f, 0.38f);
    drawSymbol(surface, QStringLiteral("message.fill"), canvas.rect({ m, 14, 12, 12 }), headerGreen, canvas.alpha,
        FontWeight::semibold);
    canvas.text(surface, title(), DS::caption(), DS::ink2(), m + 17, 20, std::max(0.0, w - (m + 17) - m), 1);

    // Apps after the third are not drawn. With none, the header drawn above is all that shows.
    const std::size_t n = std::min<std::size_t>(shown.size(), 3);
    if (n == 0)
        return;
    // The header takes 34 points and each row 50. At height 200 with margin 14 and two apps, (200
    // - 34 - 14 - 100) / 2 = 26 puts the first row at 60. The inner max keeps rows from moving up
    // into the header when space runs short.
    const double top = std::max(0.0, (size.height - 34 - m - 50 * static_cast<double>(n)) / 2) + 34;
    const double textX = m + 52;
    const double textWidth = std::max(0.0, w - textX - m);
    for (std::size_t i = 0; i < n; ++i) {
        const ChatVisual& visual = shown[i];
        const RectF icon { m, top + 50 * static_cast<double>(i) + 5, 40, 40 };
        drawIcon(surface, canvas, icon, visual);
        drawBadgeIfCounted(surface, canvas, icon, visual, listBadge);
        const bool installed = visual.status.state != WeChatStatus::State::notInstalled;
        canvas.text(surface, ChatApps::title(visual.app), DS::title(), installed ? DS::ink1() : DS::ink3(), textX,
            icon.midY() - 8, textWidth, 1);
        if (const std::optional<QString> status = statusLine(visual))
            canvas.text(surface, *status, DS::micro(), DS::ink3(), textX, icon.midY() + 9, textWidth, 1);
    }
}

std::optional<QImage> WeChatWidget::image(SizeF size, const std::vector<ChatVisual>& visuals, double scale) const
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(scale))
        return std::nullopt;
    // 160 by 88 points at scale 2 become 320 by 176 pixels, and a side that rounds to 0 is refused
    // below. Finite factors can still multiply to infinity, which the upper bound catches.
    const double pw = std::round(size.width * scale);
    const double ph = std::round(size.height * scale);
    // Also keeps a huge request from asking for an image Qt cannot address.
    if (!(pw >= 1) || !(ph >= 1) || pw > 16384 || ph > 16384)
        return std::nullopt;
    QImage image(static_cast<int>(pw), static_cast<int>(ph), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Set before the painter exists, so that the painter works in points and not in pixels. The
    // fill is needed because a new QImage holds undefined pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    {
        // The enclosing block ends the painter before the image is returned, as a QImage should
        // not be handed on while it is being painted.
        QPainter painter(&image);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterSurface surface(painter, size.height);
        drawPlate(surface, { 0, 0, size.width, size.height }, 1, 0);
        WidgetCanvas canvas;
        canvas.originX = 0;
        // The widget's top edge, y 0, lies at size.height in view points.
        canvas.topY = size.height;
        drawBody(surface, canvas, size, visuals);
    }
    return image;
}
