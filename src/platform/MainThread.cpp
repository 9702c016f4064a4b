#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

bool runOnMain(QObject* context, std::function<void()> work)
{
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target || !work)
        return false;
    return QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}
