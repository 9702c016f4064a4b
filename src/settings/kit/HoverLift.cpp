#include "settings/kit/HoverLift.h"

#include "settings/kit/Brand.h"
#include "settings/kit/CardSurface.h"
#include "settings/kit/KitContext.h"
#include "settings/kit/KitServices.h"
#include "settings/kit/KitTween.h"

#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double arriveSeconds = 0.18;
constexpr double leaveSeconds = 0.25;

} // namespace

HoverLift::HoverLift(QWidget* card, double radius, QWidget* parent)
    : QWidget(parent)
    , m_card(card)
    , m_radius(radius)
    , m_fade(new KitTween(this, [this] { update(); }))
    , m_lift(new KitTween(this, [this] { place(); }))
{
    setAttribute(Qt::WA_Hover);
    card->setParent(this);
    QSizePolicy policy = card->sizePolicy();
    setSizePolicy(policy);
}

HoverLift::Glow HoverLift::glow(std::optional<QPointF> point, QSizeF size)
{
    Glow g;
    const double w = size.width();
    const double h = size.height();
    g.center.setX(point && w > 0 ? point->x() / w : 0.5);
    g.center.setY(!point ? 0 : h > 0 ? point->y() / h : 0.5);
    g.radius = std::max(std::max(w, h) * 0.7, 80.0);
    return g;
}

QSize HoverLift::sizeHint() const
{
    return m_card->sizeHint() + QSize(2 * bleedAcross, 2 * bleedDown);
}

QSize HoverLift::minimumSizeHint() const
{
    return m_card->minimumSizeHint() + QSize(2 * bleedAcross, 2 * bleedDown);
}

bool HoverLift::hasHeightForWidth() const
{
    return m_card->hasHeightForWidth();
}

int HoverLift::heightForWidth(int width) const
{
    const int h = m_card->heightForWidth(width - 2 * bleedAcross);
    return h < 0 ? -1 : h + 2 * bleedDown;
}

double HoverLift::amount() const
{
    return m_fade->value();
}

double HoverLift::lift() const
{
    return m_lift->value();
}

void HoverLift::setPointer(std::optional<QPointF> point)
{
    const bool was = m_point.has_value();
    m_point = point;
    if (point.has_value() != was) {
        const double seconds = point ? arriveSeconds : leaveSeconds;
        m_fade->animateTo(point ? 1 : 0, seconds);
        if (KitServices::current().reduceMotion())
            m_lift->jumpTo(0);
        else
            m_lift->animateTo(point ? 1 : 0, seconds);
    }
    // Only this card's own rectangle is painted again.
    update();
}

bool HoverLift::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPointF at = static_cast<QHoverEvent*>(event)->position() - QPointF(m_card->pos());
        setPointer(at);
        break;
    }
    case QEvent::HoverLeave:
        setPointer(std::nullopt);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void HoverLift::resizeEvent(QResizeEvent*)
{
    place();
}

void HoverLift::place()
{
    // The card moves in whole points; the highlight follows the card's place.
    m_placedLift = int(std::lround(m_lift->value()));
    m_card->setGeometry(QRect(bleedAcross, bleedDown - m_placedLift, width() - 2 * bleedAcross, height() - 2 * bleedDown));
    update();
}

void HoverLift::paintEvent(QPaintEvent*)
{
    const double a = m_fade->value();
    if (a <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(a);
    const bool dark = settingsContext(this).dark();
    const QRectF highlight = QRectF(rect()).translated(0, -m_placedLift);
    const Glow g = glow(m_point, m_card->size());
    QRadialGradient gradient(highlight.left() + g.center.x() * highlight.width(),
        highlight.top() + g.center.y() * highlight.height(), g.radius);
    gradient.setColorAt(0, dark ? QColor::fromRgbF(1, 1, 1, 0.11f) : QColor::fromRgbF(0, 0, 0, 0.05f));
    gradient.setColorAt(1, dark ? QColor::fromRgbF(1, 1, 1, 0.025f) : QColor::fromRgbF(0, 0, 0, 0.015f));
    p.fillPath(roundedPath(highlight, m_radius), gradient);
    p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.06f), 0.5));
    p.drawPath(roundedPath(highlight, m_radius, 0.25));
}
