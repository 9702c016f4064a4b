#include "settings/kit/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr char guardedWindow[] = "wheelGuarded";

// The value control a widget belongs to (itself, or a spin box around its editor), within its window.
QWidget* controlOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        // A page's own scroll bar is where the page's turns go.
        if (qobject_cast<QScrollBar*>(w))
            return nullptr;
        if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

QAbstractScrollArea* pageOf(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    }
    return nullptr;
}

bool guarded(QWidget* widget)
{
    return widget->window()->property(guardedWindow).toBool();
}

class Guard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Show)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !guarded(widget))
            return false;
        QWidget* control = controlOf(widget);
        if (!control)
            return false;
        if (event->type() == QEvent::Show) {
            // Shown in its window at last: a wheel turn must not hand it the focus.
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        QAbstractScrollArea* page = pageOf(control);
        if (!page || control->hasFocus())
            return false;
        // The page scrolls instead; the control never sees the turn.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at = page->viewport()->mapFromGlobal(wheel->globalPosition());
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
            wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(page->viewport(), &forwarded);
        return true;
    }
};

}

namespace WheelGuard {

void install(QWidget* window)
{
    static Guard* guard = [] {
        auto* g = new Guard(qApp);
        qApp->installEventFilter(g);
        return g;
    }();
    (void)guard;
    window->setProperty(guardedWindow, true);
}

}
