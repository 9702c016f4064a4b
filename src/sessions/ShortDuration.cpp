#include "sessions/ShortDuration.h"

#include "foundation/L10n.h"

#include <algorithm>
#include <cmath>

QString shortDuration(double seconds)
{
    // A notice file may carry any number; keep the conversion to an integer defined.
    double rounded = std::isfinite(seconds) ? std::round(std::min(seconds, 1e15)) : 0;
    long long total = rounded > 0 ? static_cast<long long>(rounded) : 0;
    if (total < 60)
        return L10n::format(QStringLiteral("%d 秒"), { total });
    if (total < 3600) {
        long long minutes = total / 60;
        long long rest = total % 60;
        if (rest == 0)
            return L10n::format(QStringLiteral("%d 分"), { minutes });
        return L10n::format(QStringLiteral("%d 分 %d 秒"), { minutes, rest });
    }
    long long hours = total / 3600;
    long long minutes = (total % 3600) / 60;
    if (minutes == 0)
        return L10n::format(QStringLiteral("%d 小时"), { hours });
    return L10n::format(QStringLiteral("%d 小时 %d 分"), { hours, minutes });
}
