/*
 * Paints the stacked token bars with their axis, date labels and hover read-out, and turns pointer
 * moves into a hovered slot. The geometry is built on demand from the series, the colours and the
 * widget's size, and dropped when the series or the size changes, so painting and hit testing
 * share one copy. A hover change runs a tween that repaints the widget, and each bar's opacity is
 * blended between the old and the new hover state by the tween's value.
 */
#include "settings/TokenChartView.h"

#include "quota/QuotaLook.h"
#include "quota/TokenStats.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitTween.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// The kit has no caption 2; on the platform it stands for, caption and caption 2 share their size.
const QFont& caption2()
{
    return TextStyle::caption();
}

constexpr double readoutPadX = 6;
constexpr double readoutPadY = 2;
constexpr double readoutGap = 2;
constexpr double axisGap = 4;
constexpr double labelGap = 3;

double lineHeight()
{
    return QFontMetricsF(caption2()).height();
}

}

TokenChartView::TokenChartView(QWidget* parent)
    : QWidget(parent)
    , m_fade(new KitTween(
          this, [this] { update(); }, 1))
{
    setObjectName(QStringLiteral("tokenChart"));
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // select no slot.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TokenChartView::slotTemplate(TokenRange range)
{
    switch (range) {
    case TokenRange::day:
        return QStringLiteral("HHmm");
    case TokenRange::week:
        return QStringLiteral("EEEHH");
    case TokenRange::month:
        return QStringLiteral("Md");
    }
    return QStringLiteral("Md");
}

void TokenChartView::setSeries(TokenSeries series, std::map<std::string, QColor> colors, TokenRange range)
{
    m_series = std::move(series);
    m_colors = std::move(colors);
    m_range = range;
    // The next call to model() builds the geometry again from the new series.
    m_model.reset();
    update();
}

void TokenChartView::setHoverIndex(std::optional<int> hover)
{
    if (hover == m_hover)
        return;
    // The old slot has to be saved before it is overwritten: it is the state the fade starts from.
    // The early return above keeps a repeated slot from starting the fade again.
    m_fromHover = m_hover;
    m_hover = hover;
    m_fade->jumpTo(0);
    m_fade->animateTo(1, hoverSeconds, KitCurve::easeOut);
    update();
}

double TokenChartView::opacity(int slot) const
{
    // Halfway through a move from slot 2 to slot 3, both stand at 0.725: one on its way from 1 to
    // 0.45, the other from 0.45 to 1. Other slots stay at 0.45 throughout.
    const double t = m_fade->value();
    const double from = TokenChartModel::opacity(slot, m_fromHover);
    const double to = TokenChartModel::opacity(slot, m_hover);
    return from + (to - from) * t;
}

QRectF TokenChartView::plotRect() const
{
    // Room above for the read-out, to the right for the top's count, below for the slot labels.
    const double top = lineHeight() + 2 * readoutPadY + readoutGap;
    const double bottom = lineHeight() + labelGap;
    const QFontMetricsF metrics(caption2());
    // Measured on a fixed sample text, so the plot's width does not jump when the top count
    // changes its length.
    const double axis = metrics.horizontalAdvance(QStringLiteral("1000k")) + axisGap;
    return QRectF(0, top, std::max(0.0, width() - axis), std::max(0.0, height() - top - bottom));
}

const TokenChartModel& TokenChartView::model()
{
    // The returned reference holds until setSeries() or a resize drops the model.
    if (!m_model)
        m_model.emplace(m_series, m_colors, plotRect());
    return *m_model;
}

QString TokenChartView::readout(int slot) const
{
    if (slot < 0 || slot >= int(m_series.starts.size()))
        return {};
    // Summed from the series itself, because model() is not const and cannot be called from here.
    std::int64_t sum = 0;
    for (const TokenBar& bar : m_series.bars)
        if (bar.index == slot)
            sum = TokenCounts::saturatingAdd(sum, bar.tokens);
    return QuotaLook::date(m_series.starts[slot], slotTemplate(m_range)) + QStringLiteral(" · ")
        + TokenStats::shortForm(sum);
}

QSize TokenChartView::sizeHint() const
{
    return QSize(400, int(chartHeight));
}

QSize TokenChartView::minimumSizeHint() const
{
    return QSize(120, int(chartHeight));
}

void TokenChartView::resizeEvent(QResizeEvent*)
{
    m_model.reset();
}

void TokenChartView::mouseMoveEvent(QMouseEvent* event)
{
    // Only a new slot changes anything: a move within the slot repaints nothing.
    const std::optional<int> slot = model().slotAt(event->position().x());
    // Over the axis margin there is no slot, and the last hovered one stays until the pointer
    // leaves the widget.
    if (!slot)
        return;
    const std::optional<int> read = TokenChartModel::slotIndex(TokenChartModel::slotKey(*slot));
    if (read && read != m_hover)
        setHoverIndex(read);
}

void TokenChartView::leaveEvent(QEvent*)
{
    setHoverIndex(std::nullopt);
}

void TokenChartView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    const TokenChartModel& chart = model();
    const ColorScheme scheme = settingsContext(this).scheme;
    const QColor primary = Foreground::primary(scheme);
    const QRectF plot = chart.plot();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The trailing axis: grid lines at 0 and at the top, the top's count beside it.
    p.setPen(QPen(withAlpha(primary, 0.08), 1));
    // A pen 1 wide is centred on its line; the half-point inset keeps the whole stroke inside the
    // plot.
    p.drawLine(QPointF(plot.left(), plot.bottom() - 0.5), QPointF(plot.right(), plot.bottom() - 0.5));
    p.drawLine(QPointF(plot.left(), plot.top() + 0.5), QPointF(plot.right(), plot.top() + 0.5));
    p.setFont(caption2());
    const QFontMetricsF metrics(caption2());
    if (chart.top() >= 1) {
        p.setPen(Foreground::secondary(scheme));
        const double h = metrics.height();
        p.drawText(QRectF(plot.right() + axisGap, plot.top() - h / 2, width() - plot.right() - axisGap, h),
            Qt::AlignLeft | Qt::AlignVCenter, TokenStats::shortForm(chart.top()));
    }

    // Date labels under every few slots.
    p.setPen(Foreground::secondary(scheme));
    const QString dateTemplate = slotTemplate(m_range);
    for (int slot : TokenChartModel::labelSlots(chart.slotCount())) {
        if (slot >= int(m_series.starts.size()))
            continue;
        const QString text = QuotaLook::date(m_series.starts[slot], dateTemplate);
        const QRectF column = chart.slotRect(slot);
        const double w = metrics.horizontalAdvance(text) + 2;
        QRectF box(column.center().x() - w / 2, plot.bottom() + labelGap, w, metrics.height());
        // Labels near the edges slide inward: one 40 wide centred at x 10 would start at -10 and
        // is moved to 0. The inner max keeps the upper bound at 0 or more when the text is wider
        // than the widget, since std::clamp needs its bounds in order.
        box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - w)));
        p.drawText(box, Qt::AlignCenter, text);
    }

    // The bars.
    p.setPen(Qt::NoPen);
    // Bar edges fall on fractions of a pixel; smoothing would blend them and leave faint seams
    // between stacked bars.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const TokenChartModel::Bar& bar : chart.bars())
        p.fillRect(bar.rect, withAlpha(bar.color, opacity(bar.slot)));
    p.setRenderHint(QPainter::Antialiasing);

    // The rule and its read-out over the hovered slot.
    if (std::optional<int> slot = chart.ruleSlot(m_hover)) {
        const double x = chart.slotRect(*slot).center().x();
        p.setPen(QPen(withAlpha(primary, 0.18), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QString text = readout(*slot);
        const double w = metrics.horizontalAdvance(text) + 2 * readoutPadX;
        const double h = metrics.height() + 2 * readoutPadY;
        // Fills the band plotRect() leaves free above the plot: text height, padding and gap are
        // the same sums there, so the capsule's top lands at 0. Changing one place means changing
        // the other.
        QRectF capsule(x - w / 2, plot.top() - readoutGap - h, w, h);
        capsule.moveLeft(std::clamp(capsule.left(), 0.0, std::max(0.0, width() - w)));
        p.setPen(QPen(withAlpha(primary, 0.08), 0.5));
        p.setBrush(scheme == ColorScheme::dark ? QColor(40, 40, 44, 215) : QColor(255, 255, 255, 215));
        p.drawRoundedRect(capsule, h / 2, h / 2);
        p.setPen(primary);
        p.drawText(capsule, Qt::AlignCenter, text);
    }
}
