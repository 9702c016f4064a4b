#pragma once

#include <QString>
#include <array>
#include <optional>

// What the system monitor measures, in its canonical order. Stored by raw value.
enum class SystemMetric { cpu, memory, disk, network };

namespace SystemMetrics {
inline constexpr std::array<SystemMetric, 4> allCases { SystemMetric::cpu, SystemMetric::memory, SystemMetric::disk,
    SystemMetric::network };

QString rawValue(SystemMetric metric);
std::optional<SystemMetric> fromRawValue(const QString& raw);
// "CPU" in every language, the others in the interface language.
QString label(SystemMetric metric);
}
