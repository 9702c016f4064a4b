// The usage widget's large board, its compact form, the board row and the Claude Code button.

#include "foundation/AgentKind.h"
#include "foundation/DisplayText.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "quota/QuotaLook.h"
#include "quota/UsageWidget.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QString resetText(const std::optional<QDateTime>& reset, const QDateTime& now)
{
    return L10n::format(QStringLiteral("%@ 重置"), { DS::resetWhen(reset, now) });
}

QString leftText(double used)
{
    return L10n::format(QStringLiteral("剩余 %@"), { quotaPercentText(QuotaLook::left(used)) });
}

void drawMark(Surface& surface, const WidgetCanvas& canvas, const QImage& mark, const RectF& square)
{
    const RectF mapped = canvas.rect(square);
    if (!(canvas.alpha > DrawCutoff::image) || !(mapped.width > 2) || mark.isNull())
        return;
    surface.drawImage(mark, mapped, canvas.alpha);
}

// Track and fill of one window's bar.
void drawBar(Surface& surface, const WidgetCanvas& canvas, const RectF& track, double used)
{
    canvas.fill(surface, track, DS::track(), 2);
    const double width = QuotaLook::fillWidth(track.width, QuotaLook::left(used));
    if (width > 0)
        canvas.fill(surface, { track.x, track.y, width, track.height }, QuotaLook::levelColor(used), 2);
}

QString agentSymbol(const QString& id)
{
    std::optional<AgentKind> kind = AgentKinds::fromRawValue(id);
    return kind ? AgentKinds::symbol(*kind) : QStringLiteral("terminal");
}

}

void UsageWidget::drawHead(Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double y, double pad,
    double right, double reserve, const QColor& color) const
{
    double nameX = pad;
    if (row.mark) {
        drawMark(surface, canvas, *row.mark, { pad, y, 14, 14 });
        nameX = pad + 20;
    }
    canvas.text(surface, row.name, DS::bodyStrong(), color, nameX, y + 7, std::max(0.0, right - nameX - reserve), 1);
}

void UsageWidget::drawLarge(
    Surface& surface, const WidgetCanvas& canvas, SizeF size, const std::vector<AgentQuota>& list, const QDateTime& now)
{
    const double w = size.width;
    const double pad = QuotaLook::pad(w);
    const double right = w - pad;
    const double bottom = size.height - pad;
    const double inner = w - 2 * pad;

    ::drawSymbol(
        surface, symbol(), canvas.rect({ pad, 14, 12, 12 }), QuotaLook::accent(), canvas.alpha, FontWeight::semibold);
    canvas.text(surface, L(QStringLiteral("AI 剩余额度")), DS::caption(), DS::ink2(), pad + 17, 20,
        std::max(0.0, w - (pad + 17) - pad), 1);

    double needed = 38;
    for (const AgentQuota& row : list)
        needed += row.windows.empty() ? 24 : 25 * double(row.windows.size()) + 24;
    if (needed > bottom) {
        drawLargeCompact(surface, canvas, size, list, 38, now);
        return;
    }

    const QFont figures = QuotaLook::numberFont(12);
    double y = 38;
    for (const AgentQuota& row : list) {
        if (y + 16 > bottom)
            break;
        drawHead(surface, canvas, row, y, pad, right, 60, DS::ink1());
        if (row.windows.empty()) {
            if (!drawClaudeButton(surface, canvas, row, right, y + 7))
                canvas.line(
                    surface, row.note, DS::micro(), DS::ink3(), right, y + 7, std::nullopt, WidgetCanvas::Align::right);
            y += 24;
            continue;
        }
        std::vector<UsageWindow> windows = row.windows;
        std::stable_sort(windows.begin(), windows.end(), [](const UsageWindow& a, const UsageWindow& b) {
            return a.minutes.value_or(INT_MAX) < b.minutes.value_or(INT_MAX);
        });
        y += 20;
        for (const UsageWindow& window : windows) {
            if (y + 18 > bottom)
                break;
            canvas.text(
                surface, L10n::windowName(window.minutes), DS::micro(), DS::ink2(), pad, y + 5, std::nullopt, 1);
            canvas.text(surface, resetText(window.reset, now), DS::micro(), DS::ink3(), pad + 44, y + 5,
                std::max(0.0, inner - 84), 1);
            canvas.line(surface, leftText(window.percent), figures, QuotaLook::levelColor(window.percent), right, y + 5,
                std::nullopt, WidgetCanvas::Align::right);
            drawBar(surface, canvas, { pad, y + 13, inner, 4 }, window.percent);
            y += 25;
        }
        y += 4;
    }
}

void UsageWidget::drawLargeCompact(Surface& surface, const WidgetCanvas& canvas, SizeF size,
    const std::vector<AgentQuota>& list, double top, const QDateTime& now)
{
    const double w = size.width;
    const double pad = QuotaLook::pad(w);
    const double right = w - pad;
    const double bottom = size.height - pad;
    const double inner = w - 2 * pad;

    std::vector<const AgentQuota*> withQuota;
    std::vector<const AgentQuota*> without;
    for (const AgentQuota& row : list)
        (row.windows.empty() ? without : withQuota).push_back(&row);

    const QFont figures = QuotaLook::numberFont(12);
    double y = top;
    if (!withQuota.empty()) {
        double pitch = (bottom - top - 22 * double(without.size())) / double(withQuota.size());
        pitch = pitch < 40 ? std::max(pitch, 30.0) : 40;
        for (const AgentQuota* row : withQuota) {
            if (y + 30 > bottom)
                break;
            const UsageWindow t = *row->tightest();
            drawHead(surface, canvas, *row, y, pad, right, 50, DS::ink1());
            canvas.line(surface, leftText(t.percent), figures, QuotaLook::levelColor(t.percent), right, y + 7,
                std::nullopt, WidgetCanvas::Align::right);
            drawBar(surface, canvas, { pad, y + 18, inner, 4 }, t.percent);
            const QString caption = L10n::windowName(t.minutes) + QStringLiteral(" · ") + resetText(t.reset, now);
            canvas.text(surface, caption, WidgetCanvas::fitTitle(caption, DS::micro(), pad, inner, pad).font,
                DS::ink3(), pad, y + 29, std::max(0.0, inner), 1);
            y += pitch;
        }
    }
    for (const AgentQuota* row : without) {
        if (y + 16 > bottom)
            break;
        drawHead(surface, canvas, *row, y, pad, right, 90, DS::ink2());
        if (!drawClaudeButton(surface, canvas, *row, right, y + 7))
            canvas.line(
                surface, row->note, DS::micro(), DS::ink3(), right, y + 7, std::nullopt, WidgetCanvas::Align::right);
        y += 22;
    }
}

void UsageWidget::drawRow(
    Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double mid, SizeF size, double pad)
{
    const double right = size.width - pad;
    const RectF icon { pad, mid - 6.5, 13, 13 };
    if (row.mark)
        drawMark(surface, canvas, *row.mark, icon);
    else
        ::drawSymbol(surface, agentSymbol(row.id), canvas.rect(icon), DS::ink2(), canvas.alpha, FontWeight::semibold);
    canvas.text(surface, row.name, DS::bodyStrong(), DS::ink1(), pad + 19, mid, 52, 1);

    std::optional<UsageWindow> t = row.tightest();
    if (!t) {
        if (!drawClaudeButton(surface, canvas, row, right, mid))
            canvas.line(
                surface, row.note, DS::micro(), DS::ink3(), right, mid, std::nullopt, WidgetCanvas::Align::right);
        return;
    }
    canvas.line(surface, quotaPercentText(QuotaLook::left(t->percent)), QuotaLook::numberFont(12),
        QuotaLook::levelColor(t->percent), right, mid, std::nullopt, WidgetCanvas::Align::right);
    drawBar(surface, canvas, { pad + 75, mid - 2, std::max(size.width - 2 * pad - 115, 10.0), 4 }, t->percent);
}

bool UsageWidget::drawClaudeButton(
    Surface& surface, const WidgetCanvas& canvas, const AgentQuota& row, double right, double midY)
{
    if (row.id != QStringLiteral("claude") || !row.windows.empty())
        return false;
    const QString text = L(QStringLiteral("在终端打开"));
    const double width = std::ceil(measureText(text, DS::micro()).width) + 26;
    const RectF button { right - width, midY - 9, width, 18 };
    double alpha = 0.2;
    if (canvas.pointer && button.insetBy(-4, -4).contains(*canvas.pointer))
        alpha = 0.2 + 0.14 * canvas.hoverAmount;
    canvas.fill(surface, button, replacedAlpha(QuotaLook::accent(), alpha), 9);
    ::drawSymbol(surface, QStringLiteral("terminal"), canvas.rect({ button.x + 7, midY - 4.5, 9, 9 }), DS::ink1(),
        canvas.alpha, FontWeight::semibold);
    canvas.text(surface, text, DS::micro(), DS::ink1(), button.x + 19, midY, std::nullopt, 1);
    m_claudeButtons[m_drawingSizeKey] = button;
    return true;
}
