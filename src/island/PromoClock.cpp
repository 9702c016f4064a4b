#include "island/PromoClock.h"

#include <QTimeZone>
#include <cmath>

PromoClock& PromoClock::shared()
{
    static PromoClock clock;
    return clock;
}

QDateTime PromoClock::origin()
{
    static const QDateTime origin = [] {
        // The same instant when the zone database lacks the zone.
        constexpr qint64 fallback = 1792071000;
        QTimeZone zone("Asia/Shanghai");
        if (!zone.isValid())
            return QDateTime::fromSecsSinceEpoch(fallback, Qt::UTC);
        QDateTime at(QDate(2026, 10, 15), QTime(21, 30), zone);
        return at.isValid() ? at : QDateTime::fromSecsSinceEpoch(fallback, Qt::UTC);
    }();
    return origin;
}

std::optional<QDateTime> PromoClock::date() const
{
    if (!active)
        return std::nullopt;
    return origin().addMSecs(std::llround(film * 1000));
}
