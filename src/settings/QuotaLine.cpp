/*
 * Paints a quota window as a single row with columns fixed from both ends: dot and label from the
 * left, percentage and reset text from the right, and the bar in whatever remains between. Size
 * hints, the reported text positions and the painting use the same constants and the same reset
 * column width, so a change to one column has to reach all of them. The reset text depends on a
 * clock shared by all lines and is worked out anew on each call.
 */
#include "settings/QuotaLine.h"

#include "foundation/DisplayText.h"
#include "settings/ResetLabel.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// A static inside a function is created on first use, so the clock does not depend on the order in
// which files initialise their globals.
std::function<QDateTime()>& clockSlot()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime currentTime()
{
    // An empty function tests false, so passing one to setClock() brings the wall clock back.
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

QFont percentFont()
{
    QFont font = TextStyle::callout();
    font.setWeight(QFont::DemiBold);
    return font;
}

// Room the dot's glow needs beside the row.
constexpr double glowPad = 3;

}

QuotaLine::QuotaLine(QString label, double percent, std::optional<QDateTime> reset, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_percent(percent)
    , m_reset(std::move(reset))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuotaLine::setClock(std::function<QDateTime()> clock)
{
    clockSlot() = std::move(clock);
}

std::optional<QColor> QuotaLine::levelColor(double percent)
{
    // NaN fails both comparisons below and would come out green, so it is turned away first, as
    // are infinities.
    if (!std::isfinite(percent))
        return std::nullopt;
    // Rounding comes first so the colour follows the whole number: 84.4 counts as 84 and is
    // yellow, 84.5 as 85 and is red.
    const double level = std::round(percent);
    if (level > 84)
        return QColor(255, 69, 58);
    if (level >= 60)
        return QColor(255, 204, 0);
    return QColor(50, 215, 75);
}

double QuotaLine::fillWidth(double track, double percent)
{
    // The negated comparisons also catch NaN, which `percent <= 0` would let through.
    if (!(percent > 0) || !(track > 0))
        return 0;
    double width = track * std::min(percent, 100.0) / 100;
    // On a track of 200, 1 percent gives 2 and is raised to 4, and 150 percent stops at 200. The
    // limit to the track comes last, so a track of 3 gets a fill of 3 and not 4.
    return std::min(track, std::max(minimumFill, width));
}

QColor QuotaLine::color() const
{
    if (std::optional<QColor> level = levelColor(m_percent))
        return *level;
    return Foreground::secondary(settingsContext(this).scheme);
}

QString QuotaLine::percentText() const
{
    return quotaPercentText(m_percent);
}

QString QuotaLine::resetText() const
{
    return resetLabel(m_reset, currentTime());
}

double QuotaLine::resetColumn() const
{
    // The frame holds a time within the day; a later day's weekday or date and time take the room
    // they need, so no reset is cut.
    return std::max(resetWidth, std::ceil(QFontMetricsF(TextStyle::callout()).horizontalAdvance(resetText())));
}

QRectF QuotaLine::trackRect() const
{
    // The left edge is 3 + 7 + 10 + 118 + 10 = 148. In a row 500 wide with a reset column of 96
    // the right edge is 332, leaving a bar of 184. A row too narrow for its columns gets a width
    // of 0, not a negative one.
    const double left = glowPad + dotSize + spacing + labelWidth + spacing;
    const double right = width() - (spacing + percentWidth + spacing + resetColumn());
    return QRectF(left, (height() - barHeight) / 2, std::max(0.0, right - left), barHeight);
}

QSize QuotaLine::sizeHint() const
{
    double line = std::max(QFontMetricsF(TextStyle::callout()).height(), QFontMetricsF(percentFont()).height());
    // The four gaps lie between the five columns, and 120 is the bar's preferred width. With a
    // reset column of 96 this asks for 436.
    return QSize(int(std::ceil(glowPad + dotSize + labelWidth + percentWidth + resetColumn() + 4 * spacing + 120)),
        int(std::ceil(line)));
}

QSize QuotaLine::minimumSizeHint() const
{
    QSize hint = sizeHint();
    // The same sum without the bar's share: at 316 wide the texts keep their columns and the bar
    // shrinks to 0.
    return QSize(
        int(std::ceil(glowPad + dotSize + labelWidth + percentWidth + resetColumn() + 4 * spacing)), hint.height());
}

std::vector<LayoutCheck::DrawnText> QuotaLine::drawnTexts() const
{
    const double x = glowPad + dotSize + spacing;
    const double percentAt = width() - (percentWidth + spacing + resetColumn());
    const double resetAt = percentAt + percentWidth + spacing;
    // These rectangles repeat the columns that paintEvent() works out for itself, so the two must
    // change together.
    return {
        { QRectF(x, 0, labelWidth, height()), m_label, TextStyle::callout(), true },
        { QRectF(percentAt, 0, percentWidth, height()), percentText(), percentFont() },
        { QRectF(resetAt, 0, resetColumn(), height()), resetText(), TextStyle::callout() },
    };
}

void QuotaLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = settingsContext(this).scheme;
    const QColor ink = color();
    const double mid = height() / 2.0;

    // The dot, with a soft glow of its own colour around it.
    const QPointF centre(glowPad + dotSize / 2, mid);
    p.setPen(Qt::NoPen);
    // The rings go from large and faint to small and stronger, and overlap so the glow thickens
    // toward the dot. The widest has radius 3.5 + 3 = 6.5, which is also the centre's x, so it
    // just touches the widget's left edge.
    for (int ring = 3; ring >= 1; --ring) {
        p.setBrush(withAlpha(ink, 0.7 * 0.18 * (4 - ring)));
        double r = dotSize / 2 + ring;
        p.drawEllipse(centre, r, r);
    }
    p.setBrush(ink);
    p.drawEllipse(centre, dotSize / 2, dotSize / 2);

    // The label, cut at its frame's end.
    double x = glowPad + dotSize + spacing;
    p.setFont(TextStyle::callout());
    p.setPen(Foreground::primary(scheme));
    QFontMetricsF metrics(TextStyle::callout());
    // Line breaks become spaces in a copy, which keeps the label on one line and leaves m_label as
    // it was.
    QString label = metrics.elidedText(QString(m_label).replace(u'\n', u' '), Qt::ElideRight, labelWidth);
    p.drawText(QRectF(x, 0, labelWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, label);

    // The bar: a faint track, then the used share with a gradient toward the full colour.
    const QRectF track = trackRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Foreground::primary(scheme), 0.1));
    p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    const double fill = fillWidth(track.width(), m_percent);
    if (fill > 0) {
        QRectF used(track.left(), track.top(), fill, track.height());
        // The gradient spans the fill and not the track, so the fill's right end has the full
        // colour at any percent.
        QLinearGradient gradient(used.topLeft(), used.topRight());
        gradient.setColorAt(0, withAlpha(ink, 0.75));
        gradient.setColorAt(1, ink);
        p.setBrush(gradient);
        p.drawRoundedRect(used, barHeight / 2, barHeight / 2);
    }

    // The percentage and the reset text, each right-aligned in its column.
    x = width() - (percentWidth + spacing + resetColumn());
    p.setFont(percentFont());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, percentWidth, height()), Qt::AlignRight | Qt::AlignVCenter, percentText());
    x += percentWidth + spacing;
    p.setFont(TextStyle::callout());
    p.setPen(Foreground::secondary(scheme));
    QString reset = metrics.elidedText(resetText(), Qt::ElideRight, resetColumn());
    p.drawText(QRectF(x, 0, resetColumn(), height()), Qt::AlignRight | Qt::AlignVCenter, reset);
}
