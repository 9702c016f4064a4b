#include "quota/PromoQuota.h"

namespace Promo {

namespace {

std::optional<std::vector<QuotaReading>>& stored()
{
    static std::optional<std::vector<QuotaReading>> lines;
    return lines;
}

}

const std::optional<std::vector<QuotaReading>>& quotaOverride()
{
    return stored();
}

void setQuotaOverride(std::optional<std::vector<QuotaReading>> lines)
{
    stored() = std::move(lines);
}

}
