#pragma once

#include "foundation/QuotaRecords.h"

#include <optional>
#include <vector>

// The made-up quota lines the promotional recording shows while it films the board; set and cleared by the
// developer tooling, absent at all other times. Main thread only.
namespace Promo {

const std::optional<std::vector<QuotaReading>>& quotaOverride();
void setQuotaOverride(std::optional<std::vector<QuotaReading>> lines);

}
