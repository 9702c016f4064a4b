#include "foundation/QuotaRecords.h"

#include <cmath>

std::optional<int> roundedQuotaPercent(double used)
{
    // The bound keeps the rounded value well inside int; no provider reports anything near it.
    if (!std::isfinite(used) || std::fabs(used) > 1e9)
        return std::nullopt;
    return static_cast<int>(std::lround(used));
}
