#include "widgets/battery/BatteryWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/RingGauge.h"
#include "widgets/WidgetRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

// The card is laid out for the frame it gets; 136 points is where the layouts change.
constexpr double layoutThreshold = 136;

const QFont& earFont()
{
    static const QFont font = systemFont(13, FontWeight::medium);
    return font;
}

const QFont& narrowEarFont()
{
    static const QFont font = systemFont(12, FontWeight::regular);
    return font;
}

// The figures' font. Noto Sans digits share one advance, so the percentage does not jitter as it
// changes; there is no rounded design to ask for.
QFont numberFont(double size)
{
    return systemFont(size, FontWeight::semibold);
}

double ceilWidth(const QString& text, const QFont& font)
{
    return std::ceil(measureText(text, font).width);
}

QString percentNumber(const BatteryStatus& status)
{
    return QString::number(status.percent());
}

// The percentage as a large number and a smaller "%", the pair centred on centerX; the sign sits 1 point
// after the number, its middle `drop` points below the number's.
void drawPercentPair(Surface& surface, const WidgetCanvas& canvas, const BatteryStatus& status, double centerX,
    double midY, double numberSize, double signSize, double drop)
{
    const QString number = percentNumber(status);
    const QString sign = QStringLiteral("%");
    const QFont big = numberFont(numberSize), small = numberFont(signSize);
    const double numberWidth = ceilWidth(number, big);
    const double pair = numberWidth + ceilWidth(sign, small) + 1;
    const double x = centerX - pair / 2;
    canvas.text(surface, number, big, DS::ink1(), x, midY, std::nullopt, 1);
    canvas.text(surface, sign, small, DS::ink2(), x + numberWidth + 1, midY + drop, std::nullopt, 1);
}

}

BatteryWidget::BatteryWidget(WidgetFields fields)
    : IslandWidget(std::move(fields))
{
}

bool BatteryWidget::install()
{
    return WidgetRegistry::installFactory(
        WidgetKind::battery, [](const WidgetFields& fields) { return std::make_unique<BatteryWidget>(fields); });
}

QString BatteryWidget::title() const
{
    return L(QStringLiteral("电量"));
}

double BatteryWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 52;
}

void BatteryWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement == Placement::body)
        drawBody(surface, canvas, size, ctx);
    else
        drawEar(surface, canvas, size, ctx);
}

BatteryWidget::Ear BatteryWidget::ear(double width, const std::optional<BatteryStatus>& battery)
{
    Ear e;
    e.text = battery ? percentNumber(*battery) + QLatin1Char('%') : QStringLiteral("—");
    e.textX = width - 8 - ceilWidth(e.text, earFont());
    e.barWidth = e.textX - 10 - 36;
    e.bar = battery && e.barWidth >= 28;
    if (!e.bar)
        e.textX = 24;
    return e;
}

BatteryWidget::Layout BatteryWidget::layout(SizeF size)
{
    if (size.height > layoutThreshold)
        return Layout::tall;
    if (size.width > layoutThreshold)
        return Layout::wide;
    return Layout::compact;
}

double BatteryWidget::inset(double width)
{
    return width < 120 ? 12 : 14;
}

QColor BatteryWidget::stateColor(const BatteryStatus& status)
{
    if (status.charging)
        return DS::done();
    if (status.fraction <= 0.1)
        return DS::error();
    if (status.fraction <= 0.2)
        return DS::waiting();
    return DS::done();
}

QColor BatteryWidget::barColor(const BatteryStatus& status)
{
    if (status.charging)
        return Card::calmGreen();
    if (status.fraction <= 0.2)
        return Card::badgeRed();
    return Ink::percent();
}

std::optional<int> BatteryWidget::minutesLeft(bool charging, const BatteryTimes& times)
{
    std::optional<int> minutes = charging ? times.toFull : times.toEmpty;
    if (minutes && *minutes > 0)
        return minutes;
    return std::nullopt;
}

QString BatteryWidget::clockText(int minutes)
{
    return QString::asprintf("%d:%02d", minutes / 60, minutes % 60);
}

QString BatteryWidget::leftText(const BatteryStatus& status, const BatteryTimes& times)
{
    if (status.charging && status.fraction >= BatteryStatus::fullFraction)
        return L(QStringLiteral("已充满"));
    if (status.heldOnPower)
        return L(QStringLiteral("未在充电"));
    std::optional<int> minutes = minutesLeft(status.charging, times);
    if (!minutes)
        return L(status.charging ? QStringLiteral("充电中") : QStringLiteral("使用电池"));
    QString key = status.charging ? QStringLiteral("%@ 后充满") : QStringLiteral("还能用 %@");
    return L10n::format(key, { clockText(*minutes) });
}

BatteryWidget::TallRows BatteryWidget::tallRows(const BatteryStatus& status, const BatteryTimes& times)
{
    // On power and held, a time left would be the time of a battery nothing runs down.
    if (status.heldOnPower)
        return { L(QStringLiteral("未在充电")), L(QStringLiteral("电源")), L(QStringLiteral("已接通")) };
    std::optional<int> minutes = minutesLeft(status.charging, times);
    return { L(status.charging ? QStringLiteral("充电中") : QStringLiteral("使用电池")),
        L(status.charging ? QStringLiteral("充满还要") : QStringLiteral("还能用")),
        minutes ? clockText(*minutes) : QStringLiteral("—") };
}

void BatteryWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const double m = ctx.menuBar / 2;
    const std::optional<BatteryStatus>& battery = ctx.battery;
    const Ear e = ear(size.width, battery);
    if (e.bar) {
        drawBatteryGlyph(
            surface, canvas.rect({ 8, m - 5, 18, 10 }), battery->fraction, battery->charging, canvas.alpha);
        drawProgress(
            surface, canvas.rect({ 36, m - 3, e.barWidth, 6 }), battery->fraction, barColor(*battery), canvas.alpha);
        canvas.text(surface, e.text, earFont(), Ink::percent(), e.textX, m, std::nullopt, 1);
        return;
    }
    if (battery)
        drawBatteryGlyph(
            surface, canvas.rect({ 0, m - 5, 18, 10 }), battery->fraction, battery->charging, canvas.alpha);
    // This line sits on half the ascender below the midline rather than on the centred line box, so the
    // figure lines up with the glyph's middle.
    const double a = std::min(1.0, canvas.alpha);
    if (!(a > DrawCutoff::fill))
        return;
    const QFont& base = narrowEarFont();
    const QFont font = scaledFont(base, std::max(base.pointSizeF() * canvas.emphasis, 4.0));
    const double bottom = m + ascender(base) / 2;
    surface.drawText(e.text, font, scaledAlpha(Ink::percent(), a),
        { canvas.originX + e.textX * canvas.scaleX, canvas.topY - bottom * canvas.scaleY });
}

void BatteryWidget::drawBody(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    if (!ctx.battery) {
        canvas.empty(surface, QStringLiteral("powerplug"), L(QStringLiteral("没有电池")),
            L(QStringLiteral("这台 Mac 一直插着电")), DS::done(), size);
        return;
    }
    const BatteryStatus& status = *ctx.battery;
    const double W = size.width, H = size.height;
    const double p = inset(W);
    const QColor state = stateColor(status);

    switch (layout(size)) {
    case Layout::tall: {
        canvas.header(surface, symbol(), title(), DS::done(), size);
        drawRingGauge(surface, canvas, { W / 2, 80 }, 40, 8, status.fraction, state);
        drawPercentPair(surface, canvas, status, W / 2, 80, 28, 14, 4);
        const TallRows rows = tallRows(status, ctx.batteryTimes);
        canvas.line(surface, L(QStringLiteral("状态")), DS::body(), DS::ink2(), p, 142, std::nullopt);
        canvas.line(surface, rows.state, DS::bodyStrong(), DS::ink1(), W - p, 142, std::nullopt,
            WidgetCanvas::Align::right);
        canvas.line(surface, rows.secondLabel, DS::body(), DS::ink2(), p, 162, std::nullopt);
        canvas.line(surface, rows.secondValue, DS::bodyStrong(), DS::ink1(), W - p, 162, std::nullopt,
            WidgetCanvas::Align::right);
        return;
    }
    case Layout::wide: {
        const PointF c { p + 30, H / 2 };
        drawRingGauge(surface, canvas, c, 28, 6, status.fraction, state);
        drawSymbol(surface, status.charging ? QStringLiteral("bolt.fill") : QStringLiteral("laptopcomputer"),
            canvas.rect({ c.x - 11, c.y - 11, 22, 22 }), status.charging ? state : DS::ink1(), canvas.alpha,
            FontWeight::semibold);
        const QFont big = numberFont(32);
        const QString number = percentNumber(status);
        canvas.text(surface, number, big, DS::ink1(), p + 74, H / 2 - 8, std::nullopt, 1);
        canvas.text(surface, QStringLiteral("%"), numberFont(16), DS::ink2(), p + 74 + ceilWidth(number, big) + 1,
            H / 2 - 3, std::nullopt, 1);
        canvas.text(surface, leftText(status, ctx.batteryTimes), DS::micro(), status.charging ? state : DS::ink2(),
            p + 74, H / 2 + 18, std::max(0.0, W - (p + 74) - p), 1);
        return;
    }
    case Layout::compact: {
        const PointF c { W / 2, p + 24 };
        drawRingGauge(surface, canvas, c, 24, 5, status.fraction, state);
        drawPercentPair(surface, canvas, status, W / 2, c.y, 15, 9, 2.5);
        if (status.charging) {
            drawSymbol(surface, QStringLiteral("bolt.fill"), canvas.rect({ W / 2 - 4, c.y - 17, 8, 8 }), state,
                canvas.alpha, FontWeight::semibold);
        }
        const QString text = leftText(status, ctx.batteryTimes);
        const double x = std::max(4.0, W / 2 - ceilWidth(text, DS::micro()) / 2);
        canvas.line(surface, text, DS::micro(), status.charging ? state : DS::ink2(), x, H - p + 1, W - 8);
        return;
    }
    }
}

void drawBatteryGlyph(Surface& surface, const RectF& rect, double fraction, bool charging, double alpha)
{
    if (!(alpha > DrawCutoff::image) || !(rect.width > 4) || !(rect.height > 3))
        return;
    const QColor color = scaledAlpha(Ink::percent(), alpha);
    const double cap = std::max(1.5, rect.width / 9);
    const RectF body { rect.minX(), rect.minY(), rect.width - cap - 1, rect.height };
    surface.strokePath(roundedRectPath(body, std::min(2.0, rect.height * 0.25)), Stroke { color, 1, LineCap::butt });
    surface.fillPath(
        roundedRectPath({ body.maxX() + 1, body.midY() - rect.height * 0.18, cap, rect.height * 0.36 }, 0.5), color);

    const RectF inner = body.insetBy(1.6, 1.6);
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double fill = inner.width * f;
    if (fill > 0.4)
        surface.fillPath(roundedRectPath({ inner.minX(), inner.minY(), fill, inner.height }, 0.8), color);

    if (!charging)
        return;
    const RectF box = body.insetBy(body.width * 0.28, body.height * 0.16);
    auto at = [&box](double u, double v) { return QPointF(box.minX() + u * box.width, box.minY() + v * box.height); };
    QPainterPath bolt;
    bolt.moveTo(at(0.58, 1));
    bolt.lineTo(at(0.18, 0.45));
    bolt.lineTo(at(0.48, 0.45));
    bolt.lineTo(at(0.34, 0));
    bolt.lineTo(at(0.86, 0.58));
    bolt.lineTo(at(0.52, 0.58));
    bolt.closeSubpath();
    surface.fillPath(bolt, scaledAlpha(Ink::cardBody(), alpha));
}
