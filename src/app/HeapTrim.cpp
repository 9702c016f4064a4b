#include "app/HeapTrim.h"

#include <QTimer>
#include <malloc.h>

namespace HeapTrim {

void trim()
{
    malloc_trim(0);
}

void start(QObject* parent)
{
    auto* timer = new QTimer(parent);
    timer->setTimerType(Qt::VeryCoarseTimer);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [] { trim(); });
    timer->start();
    QTimer::singleShot(firstAfterMs, Qt::VeryCoarseTimer, timer, [] { trim(); });
}

}
