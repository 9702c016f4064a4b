#include "settings/kit/KitButton.h"

#include "settings/kit/Brand.h"
#include "settings/kit/KitTween.h"

#include <QKeyEvent>
#include <QPainter>

KitButton::KitButton(QWidget* parent, double hoverSeconds)
    : QAbstractButton(parent)
    , m_hoverTween(new KitTween(this,
          [this] {
              update();
              hoverChanged();
          }))
    , m_hoverSeconds(hoverSeconds)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

double KitButton::hoverAmount() const
{
    return m_hoverTween->value();
}

bool KitButton::event(QEvent* event)
{
    // Enter and leave are handled here, ahead of the disabled check, so a disabled control still follows
    // the pointer.
    if (event->type() == QEvent::Enter)
        setHover(acceptsHover());
    else if (event->type() == QEvent::Leave)
        setHover(false);
    return QAbstractButton::event(event);
}

void KitButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    m_hoverTween->animateTo(hover ? 1 : 0, hoverDuration(hover));
    hoverChanged();
    update();
}

void KitButton::paintFocusRing(QPainter& painter, const QPainterPath& shape) const
{
    if (!hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::orange(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}
