#include "settings/kit/Underlay.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

Underlay::Underlay(QWidget* owner, int reach, std::function<void(QPainter&)> paint)
    : QObject(owner)
    , m_owner(owner)
    , m_reach(reach)
    , m_paint(std::move(paint))
{
    owner->installEventFilter(this);
    watchParent();
}

void Underlay::refresh()
{
    if (m_parent)
        m_parent->update(m_owner->geometry().adjusted(-m_reach, -m_reach, m_reach, m_reach));
}

bool Underlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            refresh();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            refresh();
            break;
        default:
            break;
        }
    } else if (watched == m_parent && event->type() == QEvent::Paint && !m_owner->isHidden()) {
        QPainter painter(m_parent);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(m_owner->pos());
        m_paint(painter);
    }
    return false;
}

void Underlay::watchParent()
{
    if (m_parent == m_owner->parentWidget())
        return;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = m_owner->parentWidget();
    if (m_parent)
        m_parent->installEventFilter(this);
}
