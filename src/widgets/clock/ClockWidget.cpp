#include "widgets/clock/ClockWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/WidgetSkins.h"
#include "widgets/clock/Lunar.h"

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double layoutThreshold = 136;

const QColor& red()
{
    static const QColor c = QColor::fromRgbF(1.0f, 0.27f, 0.23f);
    return c;
}

// Noto Sans digits share one advance, so the figures do not jitter; there is no rounded design.
QFont digits(double size, FontWeight weight)
{
    return systemFont(size, weight);
}

double ceilWidth(const QString& text, const QFont& font)
{
    return std::ceil(measureText(text, font).width);
}

// The clock's templates follow the locale's hour cycle: "HH" becomes "j".
QString dateText(const QDateTime& at, QString pattern)
{
    pattern.replace(QStringLiteral("HH"), QStringLiteral("j"));
    return L10n::formatter(pattern)->format(at);
}

QString timeText(const QDateTime& at)
{
    return L10n::clockTime(at);
}

double padFor(double width)
{
    return width < 120 ? 12 : 14;
}

const std::array<const char*, 12> monthStems { "正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊" };
const std::array<const char*, 10> digitNames { "", "一", "二", "三", "四", "五", "六", "七", "八", "九" };

QString clockDayName(int day)
{
    if (day >= 1 && day <= 9)
        return QStringLiteral("初") + QString::fromUtf8(digitNames[std::size_t(day)]);
    if (day == 10)
        return QStringLiteral("初十");
    if (day <= 19)
        return QStringLiteral("十") + QString::fromUtf8(digitNames[std::size_t(day - 10)]);
    if (day == 20)
        return QStringLiteral("二十");
    if (day <= 29)
        return QStringLiteral("廿") + QString::fromUtf8(digitNames[std::size_t(day - 20)]);
    return QStringLiteral("三十");
}

}

std::function<QString()> ClockWidget::skinSource;
std::function<std::int64_t()> ClockWidget::skinRevision;

ClockWidget::ClockWidget(WidgetFields fields)
    : IslandWidget(std::move(fields))
{
}

bool ClockWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::clock, [](const WidgetFields& fields) { return std::make_unique<ClockWidget>(fields); });
}

QString ClockWidget::title() const
{
    return L(QStringLiteral("时间"));
}

double ClockWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 52;
}

std::int64_t ClockWidget::revision() const
{
    return skinRevision ? skinRevision() : WidgetSkinStore::revision();
}

QString ClockWidget::lunarOrMonth(const QDateTime& at)
{
    AppLanguage language = L10n::resolved();
    if (language == AppLanguage::zhHans || language == AppLanguage::zhHant) {
        if (std::optional<Lunar::Date> d = Lunar::date(at)) {
            // The Simplified stems and 闰 in both Chinese interfaces.
            return (d->leap ? QStringLiteral("闰") : QString())
                + QString::fromUtf8(monthStems[std::size_t(d->month - 1)]) + QStringLiteral("月")
                + clockDayName(d->day);
        }
    }
    return L10n::formatter(QStringLiteral("MMMM"))->format(at);
}

ClockWidget::Layout ClockWidget::layout(SizeF size)
{
    if (size.height > layoutThreshold)
        return Layout::month;
    if (size.width > layoutThreshold)
        return Layout::medium;
    return Layout::small;
}

std::vector<ClockWidget::EarItem> ClockWidget::earLayout(double W, Placement placement, double tw, double dw, double ww)
{
    const bool right = placement == Placement::rightEar;
    const double spare = W - 16 - (tw + dw + ww);
    if (spare >= 32) {
        const double gap = spare / 2;
        // The time is always the item nearest the notch.
        std::array<std::pair<EarItem::Kind, double>, 3> order = right
            ? std::array<std::pair<EarItem::Kind, double>, 3> { { { EarItem::time, tw }, { EarItem::date, dw },
                { EarItem::weekday, ww } } }
            : std::array<std::pair<EarItem::Kind, double>, 3> { { { EarItem::weekday, ww }, { EarItem::date, dw },
                { EarItem::time, tw } } };
        std::vector<EarItem> items;
        double x = 8;
        for (const auto& [kind, width] : order) {
            items.push_back({ kind, x, std::nullopt });
            x += width + gap;
        }
        return items;
    }
    if (W >= tw + dw + 32) {
        if (right)
            return { { EarItem::time, 8, std::nullopt }, { EarItem::date, std::max(W - 8 - dw, 8.0), std::nullopt } };
        return { { EarItem::date, 8, std::nullopt }, { EarItem::time, std::max(W - 8 - tw, 8.0), std::nullopt } };
    }
    return { { EarItem::time, std::max((W - tw) / 2, 0.0), std::max(W - 4, 0.0) } };
}

void ClockWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body) {
        drawEar(surface, canvas, placement, size, ctx);
        return;
    }
    if (drawSkin(surface, canvas, size, ctx))
        return;
    switch (layout(size)) {
    case Layout::month:
        drawMonth(surface, canvas, size, ctx);
        break;
    case Layout::medium:
        drawMedium(surface, canvas, size, ctx);
        break;
    case Layout::small:
        drawSmall(surface, canvas, size, ctx);
        break;
    }
}

bool ClockWidget::drawSkin(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    // The skin store answers with the thumbnail's forced skin while a thumbnail is drawn.
    const QString skin = skinSource ? skinSource() : WidgetSkinStore::current(WidgetKind::clock);
    const double W = size.width, H = size.height, cx = W / 2;
    // A text centred on x, cut to n.
    auto centred = [&](const QString& text, const QFont& font, const QColor& color, double x, double midY, double n) {
        canvas.text(surface, text, font, color, x - std::min(n, ceilWidth(text, font)) / 2, midY, n, 1);
    };
    const QString shortDate = dateText(ctx.now, QStringLiteral("MMMdEEE"));

    if (skin == QStringLiteral("bigtime")) {
        centred(
            timeText(ctx.now), digits(std::min(0.46 * H, 0.3 * W), FontWeight::bold), DS::ink1(), cx, 0.45 * H, W - 8);
        centred(shortDate, DS::micro(), DS::ink3(), cx, 0.8 * H, W - 12);
        return true;
    }
    if (skin == QStringLiteral("flip")) {
        const QStringList pieces = timeText(ctx.now).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString hours = pieces.value(0, QStringLiteral("--"));
        const QString minutes = pieces.value(1, QStringLiteral("--"));
        const double cardW = std::min(0.75 * H, (W - 24 - 6) / 2);
        const double cardH = std::min(1.15 * cardW, H - 34);
        const double top = (H - cardH) / 2 - 6;
        const double left = cx - cardW - 3;
        const QFont font = digits(0.62 * cardH, FontWeight::bold);
        for (int i = 0; i < 2; ++i) {
            const RectF card { left + i * (cardW + 6), top, cardW, cardH };
            canvas.fill(surface, card, QColor::fromRgbF(0.17f, 0.17f, 0.17f), 7);
            canvas.fill(surface, { card.x, card.midY() - 0.5, cardW, 1 }, blackAt(0.8), 0);
            centred(
                i == 0 ? hours : minutes, font, QColor::fromRgbF(0.93f, 0.93f, 0.93f), card.midX(), card.midY(), cardW);
        }
        centred(shortDate, DS::micro(), DS::ink2(), cx, H - 11, W - 12);
        return true;
    }
    if (skin == QStringLiteral("neon")) {
        static const QColor cyan = QColor::fromRgbF(0.2f, 0.95f, 1.0f);
        static const QColor magenta = QColor::fromRgbF(1.0f, 0.25f, 0.75f);
        const double D = std::min(W, H) - 22;
        const double s = std::min(canvas.scaleX, canvas.scaleY);
        const PointF c { canvas.originX + cx * canvas.scaleX, canvas.topY - H / 2 * canvas.scaleY };
        const QTime local = ctx.now.toLocalTime().time();
        const double m = local.minute() / 60.0;
        const int h12 = local.hour() % 12;
        if (canvas.alpha > DrawCutoff::fill) {
            auto ring = [&](double radius, double width, const QColor& color, double trackAlpha, double f) {
                surface.strokePath(ellipsePath({ c.x - radius, c.y - radius, 2 * radius, 2 * radius }),
                    Stroke { replacedAlpha(color, trackAlpha * canvas.alpha), width, LineCap::butt });
                if (!(f > 0.001))
                    return;
                const double top = std::numbers::pi / 2;
                surface.strokePath(
                    arcPath(c, radius, top, top - std::min(f, 1.0) * 2 * std::numbers::pi, ArcDirection::clockwise),
                    Stroke { scaledAlpha(color, canvas.alpha), width, LineCap::round });
            };
            ring(D / 2 * s, 3 * s, cyan, 0.15, m);
            ring((D / 2 - 7) * s, 2 * s, magenta, 0.12, (m + h12) / 12);
        }
        centred(timeText(ctx.now), digits(0.26 * D, FontWeight::semibold), cyan, cx, H / 2, D - 16);
        if (1.4 * H < W) {
            canvas.text(
                surface, dateText(ctx.now, QStringLiteral("EEEE")), DS::caption(), magenta, 12, 18, std::nullopt, 1);
            canvas.line(surface, dateText(ctx.now, QStringLiteral("MMMd")), DS::micro(), replacedAlpha(cyan, 0.7),
                W - 12, 18, std::nullopt, WidgetCanvas::Align::right);
        }
        return true;
    }
    if (skin == QStringLiteral("paper")) {
        const RectF card = canvas.rect({ 0, 0, W, H });
        surface.save();
        surface.clip(roundedRectPath(card, std::min(H / 2, 18.0) * canvas.scaleX));
        surface.fillPath(roundedRectPath(card, 0),
            LinearGradient { { card.minX(), card.maxY() }, { card.minX(), card.minY() },
                { { 0, scaledAlpha(SkinPaint::paper(), canvas.alpha) },
                    { 1, scaledAlpha(QColor::fromRgbF(0.92f, 0.91f, 0.88f), canvas.alpha) } } });
        surface.restore();
        canvas.fill(surface, { 0, 0, W, 22 }, red(), 0);
        centred(dateText(ctx.now, QStringLiteral("MMMM EEE")), DS::caption(), QColor(Qt::white), cx, 11, W - 10);
        centred(QString::number(ctx.now.toLocalTime().date().day()), digits(std::min(0.36 * H, 40.0), FontWeight::bold),
            SkinPaint::paperInk(), cx, 0.52 * H, W);
        centred(lunarOrMonth(ctx.now) + QStringLiteral("  ") + timeText(ctx.now), DS::micro(), SkinPaint::paperInk2(),
            cx, H - 12, W - 10);
        return true;
    }
    // "classic" and identifiers the clock does not know.
    return false;
}

void ClockWidget::drawEar(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx) const
{
    const double m = ctx.menuBar / 2;
    static const QFont timeFont = digits(20, FontWeight::medium);
    static const QFont smallFont = systemFont(13, FontWeight::medium);
    const QString time = timeText(ctx.now);
    const QString date = dateText(ctx.now, QStringLiteral("MMMd"));
    const QString weekday = dateText(ctx.now, QStringLiteral("EEE"));
    const double tw = measureText(time, timeFont).width;
    const double dw = measureText(date, smallFont).width;
    const double ww = measureText(weekday, smallFont).width;
    for (const EarItem& item : earLayout(size.width, placement, tw, dw, ww)) {
        switch (item.kind) {
        case EarItem::time:
            canvas.text(surface, time, timeFont, Ink::percent(), item.x, m, item.maxWidth, 1);
            break;
        case EarItem::date:
            canvas.text(surface, date, smallFont, Ink::title(), item.x, m, item.maxWidth, 1);
            break;
        case EarItem::weekday:
            canvas.text(surface, weekday, smallFont, Ink::title(), item.x, m, item.maxWidth, 1);
            break;
        }
    }
}

void ClockWidget::drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double W = size.width, H = size.height, pad = padFor(W);
    canvas.text(surface, dateText(ctx.now, QStringLiteral("EEEE")), DS::caption(), red(), pad, 17, W - 24, 1);
    canvas.text(surface, QString::number(ctx.now.toLocalTime().date().day()), digits(36, FontWeight::semibold),
        DS::ink1(), pad - 2, 45, std::nullopt, 1);
    canvas.text(surface, lunarOrMonth(ctx.now), DS::micro(), DS::ink3(), pad, H - 13, W - 24, 1);
}

void ClockWidget::drawMedium(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double W = size.width, H = size.height, pad = padFor(W);
    canvas.text(surface, dateText(ctx.now, QStringLiteral("EEEE")), DS::caption(), red(), pad, 20, W - 24, 1);
    canvas.text(surface, timeText(ctx.now), digits(34, FontWeight::medium), DS::ink1(), pad - 1, 48, std::nullopt, 1);
    canvas.text(
        surface, dateText(ctx.now, QStringLiteral("MMMd")), DS::micro(), DS::ink3(), pad, H - pad - 5, W - 24, 1);
    const double F = H - 2 * pad;
    drawClockFace(surface, canvas.rect({ W - pad - F, pad, F, F }), ctx.now, canvas.alpha);
}

int ClockWidget::firstWeekday()
{
    // Qt counts Monday = 1 … Sunday = 7; the calendar here counts Sunday = 1.
    return int(L10n::locale().firstDayOfWeek()) % 7 + 1;
}

PointF ClockWidget::MonthGrid::center(int day) const
{
    const int p = day + offset;
    const int column = (p - 1) % 7, row = (p - 1) / 7;
    return { (column + 0.5) * cellWidth + 12, (row + 0.5) * cellHeight + 52 };
}

std::optional<ClockWidget::MonthGrid> ClockWidget::monthGrid(const QDate& today, int firstWeekday, SizeF size)
{
    if (!today.isValid() || firstWeekday < 1 || firstWeekday > 7)
        return std::nullopt;
    const QDate first(today.year(), today.month(), 1);
    MonthGrid g;
    g.days = today.daysInMonth();
    const int weekday = first.dayOfWeek() % 7 + 1; // Sunday = 1
    g.offset = (weekday - firstWeekday + 7) % 7;
    g.rows = std::max(5, (g.offset + g.days + 6) / 7);
    g.cellWidth = (size.width - 24) / 7;
    g.cellHeight = std::min((size.height - 12 - 52) / g.rows, 22.0);
    return g;
}

void ClockWidget::drawMonth(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double W = size.width;
    // The header reads the time as the band and the clock's other readouts do.
    const QString time = timeText(ctx.now);
    const QFont timeFont = digits(13, FontWeight::medium);
    const double timeX = W - 12 - ceilWidth(time, timeFont);
    // The month never runs into the time: where month and year do not fit beside it, the month stands alone.
    const double titleWidth = std::max(0.0, std::min(0.6 * W, timeX - 8 - 12));
    QString title = dateText(ctx.now, QStringLiteral("yMMMM"));
    if (measureText(title, DS::title()).width > titleWidth)
        title = dateText(ctx.now, QStringLiteral("MMMM"));
    canvas.text(surface, title, DS::title(), red(), 12, 19, titleWidth, 1);
    canvas.text(surface, time, timeFont, Ink::title(), timeX, 19, std::nullopt, 1);

    const QDate today = ctx.now.toLocalTime().date();
    const int first = firstWeekday();
    std::optional<MonthGrid> grid = monthGrid(today, first, size);
    if (!grid)
        return;
    const QStringList initials = L10n::veryShortWeekdays();
    static const QFont initialFont = systemFont(9.5, FontWeight::medium);
    for (int i = 0; i < 7; ++i) {
        const QString initial = initials.value((i + first - 1) % 7);
        const double x = 12 + i * grid->cellWidth + (grid->cellWidth - measureText(initial, initialFont).width) / 2;
        canvas.text(surface, initial, initialFont, Ink::meta(), x, 40, std::nullopt, 1);
    }
    const QFont plain = digits(11, FontWeight::medium), bold = digits(11, FontWeight::bold);
    for (int j = 1; j <= grid->days; ++j) {
        const PointF c = grid->center(j);
        const QString number = QString::number(j);
        const bool isToday = j == today.day();
        if (isToday && canvas.alpha > DrawCutoff::fill) {
            const double d = std::min(grid->cellWidth, grid->cellHeight) - 2;
            surface.fillPath(
                ellipsePath(canvas.rect({ c.x - d / 2, c.y - d / 2, d, d })), replacedAlpha(red(), canvas.alpha));
        }
        const QFont& font = isToday ? bold : plain;
        canvas.text(surface, number, font, isToday ? QColor(Qt::white) : Ink::percent(),
            c.x - measureText(number, font).width / 2, c.y, std::nullopt, 1);
    }
}

void drawClockFace(Surface& surface, const RectF& rect, const QDateTime& now, double alpha)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 8))
        return;
    const QTime local = now.toLocalTime().time();
    const int hour = local.hour(), minute = local.minute();
    // The face changes once a minute; between changes its picture is drawn again, not its strokes.
    const QString key = QStringLiteral("clockface:%1:%2").arg(hour).arg(minute);
    surface.drawCached(key, rect, 2, alpha, [rect, hour, minute](Surface& target, double opacity) {
        const PointF c { rect.midX(), rect.midY() };
        const double r = rect.width / 2;
        auto at = [&c](double theta, double length) {
            return QPointF(c.x + std::sin(theta) * length, c.y + std::cos(theta) * length);
        };
        target.fillPath(ellipsePath(rect), whiteAt(0.06 * opacity));
        for (int i = 0; i < 12; ++i) {
            const double theta = i / 12.0 * 2 * std::numbers::pi;
            const bool major = i % 3 == 0;
            QPainterPath tick;
            tick.moveTo(at(theta, 0.8 * r));
            tick.lineTo(at(theta, (major ? 0.66 : 0.72) * r));
            target.strokePath(
                tick, Stroke { whiteAt((major ? 0.7 : 0.25) * opacity), major ? 1.5 : 1.0, LineCap::round });
        }
        const double minutes = minute / 60.0;
        const double hourAngle = ((hour % 12) + minutes) / 12 * 2 * std::numbers::pi;
        const double minuteAngle = minutes * 2 * std::numbers::pi;
        const QColor hand = replacedAlpha(Ink::percent(), opacity);
        QPainterPath hourHand;
        hourHand.moveTo(c.x, c.y);
        hourHand.lineTo(at(hourAngle, 0.45 * r));
        target.strokePath(hourHand, Stroke { hand, 2.5, LineCap::round });
        QPainterPath minuteHand;
        minuteHand.moveTo(c.x, c.y);
        minuteHand.lineTo(at(minuteAngle, 0.68 * r));
        target.strokePath(minuteHand, Stroke { hand, 1.6, LineCap::round });
        target.fillPath(ellipsePath({ c.x - 2.5, c.y - 2.5, 5, 5 }), replacedAlpha(red(), opacity));
    });
}
