#include "quota/ResetWidget.h"

#include "foundation/AgentID.h"
#include "foundation/DisplayText.h"
#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/TextMeasure.h"
#include "foundation/TextWrap.h"
#include "foundation/WidgetCanvas.h"
#include "quota/QuotaLook.h"
#include "sessions/AgentSwitch.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void drawMark(Surface& surface, const WidgetCanvas& canvas, const std::optional<QImage>& mark, const RectF& box)
{
    const RectF mapped = canvas.rect(box);
    if (!mark || mark->isNull() || !(canvas.alpha > DrawCutoff::image) || !(mapped.width > 2))
        return;
    surface.drawImage(*mark, mapped, canvas.alpha);
}

}

ResetWidget::Sources ResetWidget::Sources::standard()
{
    return { [](AgentID agent) { return AgentSwitch::isOn(agent); } };
}

ResetWidget::ResetWidget(const WidgetFields& fields, Sources sources)
    : IslandWidget(fields)
    , m_sources(std::move(sources))
{
}

bool ResetWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::reset, [](const WidgetFields& fields) -> std::unique_ptr<IslandWidget> {
            return std::make_unique<ResetWidget>(fields);
        });
}

QString ResetWidget::title() const
{
    return L(QStringLiteral("额度重置"));
}

double ResetWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 52;
}

std::vector<ResetWidget::Reset> ResetWidget::resets(const WidgetContext& ctx) const
{
    std::vector<QuotaReading> lines = ctx.quotaLines;
    if (lines.empty()) {
        QuotaReading fallback;
        fallback.provider = ProviderID::grok;
        fallback.snapshot = ctx.quota;
        fallback.stale = ctx.stale;
        fallback.state = QuotaState(QuotaState::Kind::ok);
        fallback.mark = ctx.providerMark;
        lines.push_back(std::move(fallback));
    }
    std::vector<Reset> list;
    for (const QuotaReading& line : lines) {
        if (!QuotaLook::isShown(line.provider, m_sources.isOn) || !line.snapshot)
            continue;
        const QuotaSnapshot& s = *line.snapshot;
        const QString agent = ProviderIDs::displayName(line.provider);
        if (s.resetDate && *s.resetDate > ctx.now)
            list.push_back({ agent, line.mark, L10n::windowName(s.windowMinutes), *s.resetDate });
        for (const QuotaWindow& w : s.others)
            if (w.resetsAt && *w.resetsAt > ctx.now)
                list.push_back({ agent, line.mark, L10n::windowName(w.minutes), *w.resetsAt });
    }
    std::stable_sort(list.begin(), list.end(), [](const Reset& a, const Reset& b) { return a.date < b.date; });
    return list;
}

QString ResetWidget::label(const QString& date)
{
    return L10n::format(QStringLiteral("重置日期: %@"), { date });
}

std::pair<QString, QString> ResetWidget::countdown(const QDateTime& date, const QDateTime& now)
{
    const double seconds = std::max(0.0, double(now.msecsTo(date)) / 1000);
    if (seconds < 3600)
        return { QString::number(int(std::ceil(seconds / 60))), L(QStringLiteral("分钟后")) };
    if (seconds < 86400) {
        const int whole = int(seconds);
        return { QString::asprintf("%d:%02d", whole / 3600, (whole % 3600) / 60), L(QStringLiteral("小时后")) };
    }
    return { QuotaLook::date(date, QStringLiteral("EEE")), QuotaLook::date(date, QStringLiteral("HHmm")) };
}

void ResetWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    if (placement == Placement::body)
        drawBody(surface, canvas, size, ctx);
    else
        drawEar(surface, canvas, size, ctx);
}

namespace {

// The time left is the card's main figure and is never cut: "2h 41m" or "3d 7h" takes a smaller step
// of the 28-point number font where the card is narrow.
std::optional<QFont> fittingNumberFont(const QString& text, double width)
{
    for (double size : { 28.0, 24.0, 22.0, 20.0, 18.0, 16.0, 14.0 }) {
        QFont font = QuotaLook::numberFont(size);
        if (measureText(text, font).width <= width)
            return font;
    }
    return std::nullopt;
}

// The time of a further reset in the 12-point number font, or a step smaller where the column is narrow.
QFont fittedSmallFont(const QString& text, double width)
{
    for (double size : { 12.0, 11.0, 10.0, 9.0 }) {
        QFont font = QuotaLook::numberFont(size);
        if (measureText(text, font).width <= width)
            return font;
    }
    return QuotaLook::numberFont(9);
}

QFont fittedNumberFont(const QString& text, double width)
{
    return fittingNumberFont(text, width).value_or(QuotaLook::numberFont(14));
}

// The time left on the lines it needs in the 14-point number font, when no step takes it on one
// ("2 Std. 41 Min." in a narrow column): each unit on a line of its own.
std::vector<QString> brokenTimeLeft(const QString& text, double width)
{
    return wrapLines(text, QuotaLook::numberFont(14), width, std::numeric_limits<int>::max());
}

}

void ResetWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double w = size.width;
    const double h = size.height;
    const double pad = QuotaLook::pad(w);
    const QColor accent = QuotaLook::accent();
    const std::vector<Reset> list = resets(ctx);
    if (list.empty()) {
        canvas.empty(
            surface, symbol(), L(QStringLiteral("额度重置")), L(QStringLiteral("还没读到重置时间")), accent, size);
        return;
    }
    const QString title = L(QStringLiteral("额度重置"));
    const WidgetCanvas::TitleFit fit
        = WidgetCanvas::fitTitle(title, DS::caption(), pad + 17, std::max(0.0, w - (pad + 17) - pad), pad);
    if (fit.symbol)
        ::drawSymbol(surface, symbol(), canvas.rect({ pad, 14, 12, 12 }), accent, canvas.alpha, FontWeight::semibold);
    if (measureText(title, fit.font).width <= fit.limit) {
        canvas.text(surface, title, fit.font, DS::ink2(), fit.x, 20, fit.limit, 1);
    } else {
        // A long title in a narrow card ("Kontingent-Reset") on two lines, above the figure.
        const double pitch = std::ceil(measureText(QStringLiteral("0"), fit.font).height);
        double mid = 20 - pitch / 2;
        for (const QString& line : wrapLines(title, fit.font, fit.limit, 2)) {
            canvas.text(surface, line, fit.font, DS::ink2(), fit.x, mid, fit.limit, 1);
            mid += pitch;
        }
    }

    const Reset& first = list.front();
    const WidgetCanvas::Align right = WidgetCanvas::Align::right;
    switch (QuotaLook::board(w, h)) {
    case QuotaLook::Board::large: {
        const auto [number, unit] = countdown(first.date, ctx.now);
        const double numberWidth
            = canvas.line(surface, number, QuotaLook::numberFont(40), DS::ink1(), pad, 62, std::nullopt);
        canvas.text(surface, unit, DS::caption(), DS::ink3(), pad + numberWidth + 4, 70, std::nullopt, 1);
        const QString detail = first.agent + QStringLiteral(" · ") + first.window + QStringLiteral(" · ")
            + QuotaLook::date(first.date, QStringLiteral("MMMdHHmm"));
        const double inner = std::max(0.0, w - 2 * pad);
        double y = 112;
        if (measureText(detail, DS::micro()).width <= inner) {
            canvas.text(surface, detail, DS::micro(), DS::ink2(), pad, 90, inner, 1);
        } else {
            // The date on a line of its own below the provider and window, the list a line lower.
            canvas.text(surface, first.agent + QStringLiteral(" · ") + first.window, DS::micro(), DS::ink2(), pad, 90,
                inner, 1);
            canvas.text(surface, QuotaLook::date(first.date, QStringLiteral("MMMdHHmm")), DS::micro(), DS::ink2(), pad,
                104, inner, 1);
            y += 14;
        }
        for (std::size_t i = 1; i < list.size() && y + 10 <= h - pad; ++i, y += 24) {
            const Reset& entry = list[i];
            canvas.fill(surface, { pad, y - 12, inner, 0.5 }, DS::track(), 0);
            // The name and its time share the row: both step down a little before the name is cut.
            const QString name = entry.agent + u' ' + entry.window;
            const QString time = DS::shortLeft(entry.date, ctx.now);
            QFont timeFont = QuotaLook::numberFont(13);
            QFont nameFont = DS::body();
            double room = 0;
            for (double timeSize : { 13.0, 12.0, 11.0 }) {
                timeFont = QuotaLook::numberFont(timeSize);
                room = std::max(0.0, inner - std::ceil(measureText(time, timeFont).width) - 8);
                nameFont = WidgetCanvas::fitTitle(name, DS::body(), pad, room, pad).font;
                if (measureText(name, nameFont).width <= room)
                    break;
            }
            canvas.line(surface, time, timeFont, DS::ink1(), w - pad, y + 2, std::nullopt, right);
            canvas.text(surface, name, nameFont, DS::ink2(), pad, y + 2, room, 1);
        }
        break;
    }
    case QuotaLook::Board::medium: {
        const QString left = DS::shortLeft(first.date, ctx.now);
        const double column = 91 - pad - 1;
        double below = 72;
        if (std::optional<QFont> font = fittingNumberFont(left, column)) {
            canvas.text(surface, left, *font, DS::ink1(), pad, 49, column, 1);
        } else {
            const std::vector<QString> lines = brokenTimeLeft(left, column);
            const QFont broken = QuotaLook::numberFont(14);
            const double pitch = std::ceil(measureText(QStringLiteral("0"), broken).height);
            double mid = 37;
            for (const QString& line : lines) {
                canvas.text(surface, line, broken, DS::ink1(), pad, mid, column, 1);
                mid += pitch;
            }
            below = std::max(below, mid - pitch + 18);
        }
        // The provider and window under the figure, on a second line when one does not take them.
        const QString what = first.agent + u' ' + first.window;
        if (measureText(what, DS::micro()).width <= column) {
            canvas.text(surface, what, DS::micro(), DS::ink3(), pad, below, column, 1);
        } else {
            canvas.text(surface, first.agent, DS::micro(), DS::ink3(), pad, below - 6, column, 1);
            canvas.text(surface, first.window, DS::micro(), DS::ink3(), pad, below + 7, column, 1);
        }
        canvas.fill(surface, { 91, 34, 0.5, 44 }, DS::track(), 0);
        const double mids[] = { 46, 68 };
        for (std::size_t i = 1; i < std::min<std::size_t>(3, list.size()); ++i) {
            const Reset& entry = list[i];
            const QString time = DS::shortLeft(entry.date, ctx.now);
            const double room = (w - pad) - 100;
            const double timeWidth = std::ceil(measureText(time, QuotaLook::numberFont(12)).width);
            if (timeWidth + 4 + measureText(entry.agent, DS::micro()).width <= room) {
                canvas.line(surface, time, QuotaLook::numberFont(12), DS::ink1(), w - pad, mids[i - 1], std::nullopt,
                    right);
                canvas.text(surface, entry.agent, DS::micro(), DS::ink3(), 100, mids[i - 1], room - timeWidth - 4, 1);
            } else {
                // No room for both side by side: the provider above its time.
                const double agentMids[] = { 38, 63 };
                canvas.text(surface, entry.agent, DS::micro(), DS::ink3(), 100, agentMids[i - 1], room, 1);
                canvas.line(surface, time, fittedSmallFont(time, room), DS::ink1(), w - pad, agentMids[i - 1] + 13,
                    std::nullopt, right);
            }
        }
        break;
    }
    case QuotaLook::Board::small: {
        const QString left = DS::shortLeft(first.date, ctx.now);
        const double inner = std::max(0.0, w - 2 * pad);
        if (std::optional<QFont> font = fittingNumberFont(left, inner)) {
            canvas.text(surface, left, *font, DS::ink1(), pad, 49, inner, 1);
        } else {
            // Each unit on a line of its own, close under the title and clear of the reset time below.
            const QFont broken = QuotaLook::numberFont(14);
            const double pitch = std::ceil(measureText(QStringLiteral("0"), broken).height);
            double mid = 37;
            for (const QString& line : wrapLines(left, broken, inner, std::numeric_limits<int>::max())) {
                canvas.text(surface, line, broken, DS::ink1(), pad, mid, inner, 1);
                mid += pitch;
            }
        }
        canvas.text(surface,
            L10n::format(QStringLiteral("%@ 重置"), { QuotaLook::date(first.date, QStringLiteral("HHmm")) }),
            DS::micro(), DS::ink3(), pad, h - pad - 5, std::nullopt, 1);
        break;
    }
    }
}

void ResetWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    if (!ctx.quota && !ctx.editing)
        return;
    const double w = size.width;
    const double centre = (std::isfinite(ctx.menuBar) ? ctx.menuBar : 0) / 2;
    const QString date = ctx.quota && ctx.quota->resetDate
        ? QuotaLook::date(*ctx.quota->resetDate, QStringLiteral("MMMdHHmm"))
        : QStringLiteral("—");
    const QString title = L(QStringLiteral("额度重置"));
    const QFont titleFont = systemFont(12, FontWeight::regular);
    const QFont dateFont = systemFont(13, FontWeight::medium);
    const double titleWidth = std::ceil(measureText(title, titleFont).width);
    const double dateWidth = std::ceil(measureText(date, dateFont).width);

    if (w >= titleWidth + 18 + 16 + dateWidth + 16) {
        drawMark(surface, canvas, ctx.providerMark, { 8, centre - 7, icon, icon });
        canvas.text(surface, title, titleFont, Ink::title(), 26, centre, std::nullopt, 1);
        canvas.line(surface, date, dateFont, Ink::percent(), w - 8, centre, std::nullopt, WidgetCanvas::Align::right);
        return;
    }
    drawMark(surface, canvas, ctx.providerMark, { 0, centre - 7, icon, icon });
    const double room = std::max(0.0, w - (icon + iconGap));
    const QString labelled = label(date);
    const double emphasised = std::max(12 * canvas.emphasis, 4.0);
    const bool fits = measureText(labelled, scaledFont(titleFont, emphasised)).width <= room;
    // The line's lower edge sits half the ascender below the centre, as the roomy title's baseline does.
    const double mid = centre + QuotaLook::ascender(titleFont) / 2 - lineBox(titleFont) / 2;
    canvas.text(surface, fits ? labelled : date, titleFont, Ink::percent(), icon + iconGap, mid, room, 1);
}
