#include "widgets/system/SystemMetric.h"

#include "foundation/L10n.h"

namespace SystemMetrics {

QString rawValue(SystemMetric metric)
{
    switch (metric) {
    case SystemMetric::cpu:
        return QStringLiteral("cpu");
    case SystemMetric::memory:
        return QStringLiteral("memory");
    case SystemMetric::disk:
        return QStringLiteral("disk");
    case SystemMetric::network:
        return QStringLiteral("network");
    }
    return {};
}

std::optional<SystemMetric> fromRawValue(const QString& raw)
{
    for (SystemMetric m : allCases)
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QString label(SystemMetric metric)
{
    switch (metric) {
    case SystemMetric::cpu:
        return QStringLiteral("CPU");
    case SystemMetric::memory:
        return L(QStringLiteral("内存"));
    case SystemMetric::disk:
        return L(QStringLiteral("磁盘"));
    case SystemMetric::network:
        return L(QStringLiteral("网络"));
    }
    return {};
}

}
