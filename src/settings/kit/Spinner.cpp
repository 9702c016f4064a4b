#include "settings/kit/Spinner.h"

#include "foundation/ReduceMotion.h"
#include "settings/kit/Brand.h"
#include "settings/kit/KitContext.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

Spinner::Spinner(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("busy"));
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % spokes;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    int side = int(std::ceil(m_size));
    return { side, side };
}

bool Spinner::turning() const
{
    return m_timer->isActive();
}

void Spinner::showEvent(QShowEvent*)
{
    if (!ReduceMotion::on())
        m_timer->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    // A hidden spinner costs no timer.
    m_timer->stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Foreground::secondary(settingsContext(this).scheme);
    double radius = m_size / 2;
    double stroke = std::max(1.5, m_size / 9);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the phase is the darkest; the ones behind it fade out.
        int behind = (m_phase - i + spokes) % spokes;
        QColor color = withAlpha(ink, 1.0 - 0.75 * behind / (spokes - 1));
        painter.save();
        painter.rotate(360.0 * i / spokes);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + stroke / 2));
        painter.restore();
    }
}
