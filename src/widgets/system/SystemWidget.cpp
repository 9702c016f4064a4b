/*
 * Paints the sampler's metrics: draw() sends the body to one of three cards picked from its size,
 * and any other placement to the ear. Each painter asks SystemStats for the selected metrics and
 * their values as it runs, so no measured value is kept here. The static geometry functions turn
 * plain sizes into rows, columns, slots and fills, and the painters place texts and bars from
 * them. The one state of the widget's own is the visible flag, which setVisible() turns into
 * adding or removing a viewer of the sampler.
 */
#include "widgets/system/SystemWidget.h"

#include "foundation/DrawingHelpers.h"
#include "foundation/L10n.h"
#include "foundation/WidgetCanvas.h"
#include "widgets/RingGauge.h"
#include "widgets/WidgetContext.h"
#include "widgets/WidgetRegistry.h"
#include "widgets/system/SystemStats.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double layoutThreshold = 136;
// The wide ear needs this much per readout for a label, a value and a bar.
constexpr double wideEarSlot = 74;

const QColor& headerAccent()
{
    static const QColor c = QColor::fromRgbF(0.56f, 0.55f, 1.0f);
    return c;
}

// Rounds up to a whole point, so a value placed after a label measured here starts clear of it:
// 23.2 counts as 24.
double ceilWidth(const QString& text, const QFont& font)
{
    return std::ceil(measureText(text, font).width);
}

bool isNetwork(SystemMetric m)
{
    return m == SystemMetric::network;
}

}

// Keeps a reference only, so the sampler must outlive the widget.
SystemWidget::SystemWidget(WidgetFields fields, SystemStats& stats)
    : IslandWidget(std::move(fields))
    , m_stats(stats)
{
}

bool SystemWidget::install()
{
    return WidgetRegistry::installFactory(WidgetKind::system,
        [](const WidgetFields& fields) { return std::make_unique<SystemWidget>(fields, SystemStats::shared()); });
}

QString SystemWidget::title() const
{
    return L(QStringLiteral("系统面板"));
}

double SystemWidget::bodyHeight(double, double, const WidgetContext&)
{
    return 64;
}

std::int64_t SystemWidget::revision() const
{
    return m_stats.revision();
}

std::vector<QString> SystemWidget::changeNotices() const
{
    return { QString::fromLatin1(SystemStats::didChange) };
}

void SystemWidget::setVisible(bool visible)
{
    // The sampler counts its viewers. Without this test a second call with true would count the
    // widget twice, and the one removal that follows would leave the sampling running.
    if (visible == m_shown)
        return;
    m_shown = visible;
    if (visible)
        m_stats.addViewer();
    else
        m_stats.removeViewer();
}

const QFont& SystemWidget::earFont()
{
    static const QFont font = systemFont(12, FontWeight::medium);
    return font;
}

QFont SystemWidget::valueFont(double size)
{
    return systemFont(size, FontWeight::semibold);
}

// A load of 0.796 is written "80%" but keeps the primary ink, as 79.6 is below 80. No reading
// counts as 0, and NaN fails both comparisons, so these two get the primary ink as well.
QColor SystemWidget::loadColor(std::optional<double> fraction)
{
    const double load = fraction.value_or(0) * 100;
    if (load >= 95)
        return DS::error();
    if (load >= 80)
        return DS::waiting();
    return DS::ink1();
}

QString SystemWidget::valueText(SystemMetric metric) const
{
    if (isNetwork(metric))
        return QStringLiteral("↓") + SystemStats::speed(m_stats.down(), true);
    std::optional<double> f = m_stats.percent(metric);
    // The test for a finite number must come before lround, whose result for NaN or infinity is
    // unspecified.
    if (!f || !std::isfinite(*f))
        return QStringLiteral("—");
    return QString::number(std::lround(*f * 100)) + QLatin1Char('%');
}

// Height is asked first and wins: 300 × 150 is large, 300 × 100 is columns, 100 × 100 is small. A
// side of exactly 136 does not pass the threshold.
SystemWidget::Layout SystemWidget::layout(SizeF size)
{
    if (size.height > layoutThreshold)
        return Layout::large;
    if (size.width > layoutThreshold)
        return Layout::columns;
    return Layout::small;
}

// Shares what is left under the header, up to 36 a row: at 300 × 180 four metrics get (180 - 40 -
// 14) / 4 = 31.5, while two would get 63 and are held to 36.
double SystemWidget::largeRowHeight(SizeF size, int count)
{
    const double pad = size.width < 120 ? 12 : 14;
    return count > 0 ? std::min((size.height - 40 - pad) / count, 36.0) : 36.0;
}

std::vector<SystemWidget::Column> SystemWidget::columns(double width, const std::vector<SystemMetric>& metrics)
{
    const double pad = width < 120 ? 8 : 10;
    double weights = 0;
    // Network weighs 1.35 because its column holds arrows and speeds side by side. With a load and
    // then network at width 255, one unit is 235 / 2.35 = 100: the load spans 10 to 110 and
    // network 110 to 245.
    for (SystemMetric m : metrics)
        weights += isNetwork(m) ? 1.35 : 1;
    std::vector<Column> out;
    // No metrics means no weight, and the division below would be by zero.
    if (weights <= 0)
        return out;
    const double unit = (width - 2 * pad) / weights;
    double start = pad;
    for (SystemMetric m : metrics) {
        double cw = (isNetwork(m) ? 1.35 : 1) * unit;
        out.push_back({ m, start, cw, start + cw / 2 });
        start += cw;
    }
    return out;
}

// Takes off 4 points at either end and 6 between neighbours. Four readouts in 322 points get (314
// - 18) / 4 = 74, just enough for the wide ear; in 320 they get 73.5 and the compact one is drawn.
double SystemWidget::earSlot(double width, int count)
{
    return count > 0 ? ((width - 8) - 6 * (count - 1)) / count : 0;
}

// The pill is 7 points lower than the menu bar, held between 22 and 30, and centred in it: a bar
// of 32 gives height 25 and top 3.5.
SystemWidget::Pill SystemWidget::earPill(double menuBar)
{
    const double height = std::min(std::max(menuBar - 7, 22.0), 30.0);
    return { (menuBar - height) / 2, height };
}

double SystemWidget::fillWidth(std::optional<double> fraction, double track, double minimum)
{
    // Written as a negated "above 0" so that NaN ends here too; "at most 0" would let it through
    // to become the width.
    if (!fraction || !(*fraction > 0))
        return 0;
    if (*fraction >= 1)
        return std::max(track, minimum);
    return std::max(*fraction * track, minimum);
}

void SystemWidget::drawBar(const WidgetCanvas& canvas, Surface& surface, const RectF& track,
    std::optional<double> fraction, const QColor& color) const
{
    const double radius = track.height / 2;
    canvas.fill(surface, track, DS::track(), radius);
    // The track's height is the minimum, so the smallest fill is as wide as it is high and its
    // round ends stay whole: 0.01 of a 272 × 4 track would be 2.72 wide and becomes 4.
    double w = fillWidth(fraction, track.width, track.height);
    if (w > 0)
        canvas.fill(surface, { track.x, track.y, w, track.height }, color, radius);
}

void SystemWidget::draw(
    Surface& surface, const WidgetCanvas& canvas, Placement placement, SizeF size, const WidgetContext& ctx)
{
    if (placement != Placement::body) {
        drawEar(surface, canvas, size, ctx);
        return;
    }
    switch (layout(size)) {
    case Layout::large:
        drawLarge(surface, canvas, size);
        break;
    case Layout::columns:
        drawColumns(surface, canvas, size);
        break;
    case Layout::small:
        drawSmall(surface, canvas, size);
        break;
    }
}

void SystemWidget::drawLarge(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const double w = size.width;
    const double pad = w < 120 ? 12 : 14;
    // Drawn before the test for an empty selection, so a card without metrics still shows its
    // header.
    canvas.header(surface, symbol(), L(QStringLiteral("系统")), headerAccent(), size);
    const std::vector<SystemMetric> metrics = m_stats.metrics();
    if (metrics.empty())
        return;
    const double r = largeRowHeight(size, int(metrics.size()));
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const SystemMetric m = metrics[i];
        // In a card 180 high, four rows of 31.5 start at 38, 69.5, 101 and 132.5; the last ends at
        // 164, 16 points above the edge.
        const double top = 38 + double(i) * r;
        canvas.text(surface, SystemMetrics::label(m), DS::bodyStrong(), DS::ink1(), pad, top + 8, std::nullopt, 1);
        // percent() has nothing for network, so this row writes both speeds and goes without a
        // bar.
        if (isNetwork(m)) {
            QString text = QStringLiteral("↓ ") + SystemStats::speed(m_stats.down(), true) + QStringLiteral("  ↑ ")
                + SystemStats::speed(m_stats.up(), true);
            canvas.line(
                surface, text, valueFont(12), DS::ink2(), w - pad, top + 8, std::nullopt, WidgetCanvas::Align::right);
            continue;
        }
        std::optional<double> f = m_stats.percent(m);
        const QColor color = loadColor(f);
        canvas.line(
            surface, valueText(m), valueFont(13), color, w - pad, top + 8, std::nullopt, WidgetCanvas::Align::right);
        drawBar(canvas, surface, { pad, top + 18, w - 2 * pad, 4 }, f, color);
    }
}

namespace {

// Goes down in half points and takes the first size that fits; from a base of 10 it tries 10, 9.5,
// 9 and 8.5. Size 8 is returned unmeasured, so the label can still be too wide and the caller has
// to limit it.
QFont fittingLabelFont(const QString& label, double width)
{
    const QFont base = DS::micro();
    for (double size = base.pointSizeF(); size > 8; size -= 0.5) {
        QFont font = scaledFont(base, size);
        if (measureText(label, font).width <= width)
            return font;
    }
    return scaledFont(base, 8);
}

}

void SystemWidget::drawColumns(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    for (const Column& c : columns(size.width, m_stats.metrics())) {
        if (isNetwork(c.metric)) {
            // The arrows' middles, 27 + 4 and 42 + 4, are the heights 31 and 46 given to the
            // speeds beside them.
            drawSymbol(surface, QStringLiteral("arrow.down"), canvas.rect({ c.start + 4, 27, 8, 8 }), DS::ink3(),
                canvas.alpha, FontWeight::semibold);
            drawSymbol(surface, QStringLiteral("arrow.up"), canvas.rect({ c.start + 4, 42, 8, 8 }), DS::ink3(),
                canvas.alpha, FontWeight::semibold);
            const QFont font = valueFont(11);
            canvas.text(
                surface, SystemStats::speed(m_stats.down(), true), font, DS::ink1(), c.start + 15, 31, c.width - 15, 1);
            canvas.text(
                surface, SystemStats::speed(m_stats.up(), true), font, DS::ink2(), c.start + 15, 46, c.width - 15, 1);
        } else {
            std::optional<double> f = m_stats.percent(c.metric);
            // Leaves 4 points on either side of the ring in a narrow column: 40 wide gives radius
            // 16, and from 44 on it stays 18.
            const double radius = std::min(c.width / 2 - 4, 18.0);
            drawRingGauge(surface, canvas, { c.center, 38 }, radius, 4, f, loadColor(f));
            const QString number
                = f && std::isfinite(*f) ? QString::number(std::lround(*f * 100)) : QStringLiteral("—");
            const QFont font = valueFont(12);
            canvas.text(surface, number, font, DS::ink1(), c.center - ceilWidth(number, font) / 2, 38, std::nullopt, 1);
        }
        // Four columns leave a label about 40 points: a longer name ("Memory", "Speicher") takes a
        // smaller step of the caption font instead of losing its end.
        const QString label = SystemMetrics::label(c.metric);
        const QFont labelFont = fittingLabelFont(label, c.width - 2);
        // Capped so that a label too wide even at size 8 starts inside its column: with start 50,
        // width 40 and a label of 45, it begins at 70 - 19 = 51 instead of 47.5.
        const double labelWidth = std::min(c.width - 2, ceilWidth(label, labelFont));
        canvas.text(surface, label, labelFont, DS::ink3(), c.center - labelWidth / 2, 71, c.width - 2, 1);
    }
}

void SystemWidget::drawSmall(Surface& surface, const WidgetCanvas& canvas, SizeF size) const
{
    const double w = size.width, h = size.height;
    std::vector<SystemMetric> shown;
    // This list leaves network out and takes the first three other metrics in the sampler's order.
    for (SystemMetric m : m_stats.metrics())
        if (!isNetwork(m) && shown.size() < 3)
            shown.push_back(m);
    const double pad = w < 120 ? 12 : 14;
    // Always a third of the inner height, so one or two metrics keep their places at the top: a
    // 136 × 136 card has rows at 14, 50 and 86.
    const double r = (h - 2 * pad) / 3;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const SystemMetric m = shown[i];
        const double top = pad + double(i) * r;
        std::optional<double> f = m_stats.percent(m);
        const QColor color = loadColor(f);
        canvas.text(surface, SystemMetrics::label(m), DS::micro(), DS::ink2(), pad, top + 7, std::nullopt, 1);
        canvas.line(
            surface, valueText(m), valueFont(12), color, w - pad, top + 7, std::nullopt, WidgetCanvas::Align::right);
        drawBar(canvas, surface, { pad, top + 15, w - 2 * pad, 3 }, f, color);
    }
}

void SystemWidget::drawEar(Surface& surface, const WidgetCanvas& canvas, SizeF size, const WidgetContext& ctx) const
{
    const std::vector<SystemMetric> metrics = m_stats.metrics();
    const int n = int(metrics.size());
    if (n == 0)
        return;
    const double w = size.width;
    const double slot = earSlot(w, n);
    if (slot >= wideEarSlot) {
        const Pill pill = earPill(ctx.menuBar);
        // Centres the text in the pill less the 6 points its bar takes up: for a menu bar of 32
        // that is 3.5 + 19 / 2 + 0.5 = 13.5, with the bar at 22.5.
        const double ty = pill.top + (pill.height - 6) / 2 + 0.5;
        for (int i = 0; i < n; ++i) {
            const SystemMetric m = metrics[std::size_t(i)];
            const double x = 4 + i * (slot + 6);
            canvas.fill(surface, { x, pill.top, slot, pill.height }, whiteAt(0.07), 8);
            const RectF bar { x + 9, pill.top + pill.height - 6, slot - 18, 2.5 };
            if (isNetwork(m)) {
                canvas.text(surface, QStringLiteral("↓ ") + SystemStats::speed(m_stats.down(), true), earFont(),
                    DS::ink1(), x + 9, ty, (slot - 18) / 2 + 6, 1);
                canvas.line(surface, QStringLiteral("↑ ") + SystemStats::speed(m_stats.up(), true), earFont(),
                    DS::ink2(), x + slot - 9, ty, (slot - 18) / 2, WidgetCanvas::Align::right);
                const double down = m_stats.down().value_or(0), up = m_stats.up().value_or(0);
                const double sum = down + up;
                // This bar shows the part of the traffic that comes down, not a load: 300 K down
                // and 100 K up fill 0.75 of it. A missing speed counts as 0, and without traffic
                // the share is set to 0 rather than dividing 0 by 0.
                std::optional<double> share = sum > 0 ? std::optional(down / sum) : std::optional(0.0);
                drawBar(canvas, surface, bar, share, DS::running());
                continue;
            }
            std::optional<double> f = m_stats.percent(m);
            const QColor color = loadColor(f);
            // Keeps 34 points at the right for the value; in the narrowest wide slot, 74, the
            // label gets 22.
            canvas.text(surface, SystemMetrics::label(m), DS::micro(), DS::ink2(), x + 9, ty, slot - 18 - 34, 1);
            canvas.line(
                surface, valueText(m), earFont(), color, x + slot - 9, ty, std::nullopt, WidgetCanvas::Align::right);
            drawBar(canvas, surface, bar, f, color);
        }
        return;
    }
    // Compact cells touch, and each text stays 4 points inside its own: 200 points for four
    // metrics give cells of 50, the second one's text running from 54 to 96.
    const double cell = w / n;
    const double y = ctx.menuBar / 2;
    for (int i = 0; i < n; ++i) {
        const SystemMetric m = metrics[std::size_t(i)];
        const double x = 4 + i * cell;
        if (isNetwork(m)) {
            canvas.text(surface, valueText(m), earFont(), DS::ink1(), x, y, cell - 8, 1);
            continue;
        }
        const QString label = SystemMetrics::label(m);
        const double lw = ceilWidth(label, DS::micro());
        canvas.text(surface, label, DS::micro(), DS::ink3(), x, y, std::nullopt, 1);
        // The value gets what the label and a gap of 4 leave: a cell of 60 with a label of 20
        // leaves 28. A label longer than the cell would make that negative, hence the floor of 0.
        canvas.text(surface, valueText(m), earFont(), loadColor(m_stats.percent(m)), x + lw + 4, y,
            std::max(cell - 8 - lw - 4, 0.0), 1);
    }
}
