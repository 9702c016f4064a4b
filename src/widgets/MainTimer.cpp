#include "widgets/MainTimer.h"

#include <QObject>
#include <QTimer>
#include <cmath>
#include <memory>

MainTimer MainTimer::make()
{
    // One timer for the owner's life: restarting it is what cancels the work that was waiting.
    auto timer = std::shared_ptr<QTimer>(new QTimer, [](QTimer* t) {
        t->stop();
        t->deleteLater();
    });
    timer->setSingleShot(true);
    auto work = std::make_shared<std::function<void()>>();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [work] {
        if (*work)
            (*work)();
    });
    MainTimer result;
    result.later = [timer, work](double seconds, std::function<void()> next) {
        *work = std::move(next);
        timer->start(static_cast<int>(std::lround(seconds * 1000)));
    };
    result.cancel = [timer] { timer->stop(); };
    return result;
}
