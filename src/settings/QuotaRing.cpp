#include "settings/QuotaRing.h"

#include "foundation/SystemFont.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"

#include <QConicalGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

QuotaRing::QuotaRing(int percent, double size, QWidget* parent)
    : QWidget(parent)
    , m_percent(percent)
    , m_size(size)
{
    setFixedSize(sizeHint());
    setAccessibleName(label(percent));
}

void QuotaRing::setPercent(int percent)
{
    if (percent == m_percent)
        return;
    m_percent = percent;
    setAccessibleName(label(percent));
    update();
}

QSize QuotaRing::sizeHint() const
{
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

QColor QuotaRing::color(int percent)
{
    if (percent >= 85)
        return QColor(255, 69, 58);
    if (percent >= 60)
        return QColor(255, 204, 0);
    return QColor(50, 215, 75);
}

QString QuotaRing::label(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

void QuotaRing::paint(QPainter& painter, int percent, double size, const QColor& primary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = 0.11 * size;
    // The stroke stays inside the square: the circle runs through the middle of the line.
    const QRectF circle(line / 2, line / 2, size - line, size - line);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(primary, 0.1), line, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);

    const double share = std::clamp(percent, 0, 100) / 100.0;
    if (share > 0) {
        const QColor level = color(percent);
        // Qt's gradient runs anticlockwise from its start angle; started at twelve, its position p lies
        // at the clockwise share 1 - p, so the colour deepens along the arc as it grows.
        QConicalGradient gradient(circle.center(), 90);
        gradient.setColorAt(0, level);
        gradient.setColorAt(1, withAlpha(level, 0.7));
        painter.setPen(QPen(QBrush(gradient), line, Qt::SolidLine, share >= 1 ? Qt::FlatCap : Qt::RoundCap));
        // Angles in sixteenths of a degree, anticlockwise from three o'clock: a negative span is clockwise.
        if (share >= 1)
            painter.drawEllipse(circle);
        else
            painter.drawArc(circle, 90 * 16, -int(std::lround(share * 360 * 16)));
    }

    QFont font = systemFont(0.24 * size, FontWeight::bold);
    painter.setFont(font);
    painter.setPen(primary);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, label(percent));
    painter.restore();
}

void QuotaRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_percent, m_size, Foreground::primary(settingsContext(this).scheme));
}
