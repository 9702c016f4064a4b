#pragma once

#include "platform/PowerSupplies.h"

#include <atomic>

// Power sources held in memory; counts the reads.
class FakePowerSupplies final : public PowerSupplies {
public:
    std::vector<PowerSupply> list;
    std::atomic<int> reads = 0;

    std::vector<PowerSupply> supplies() override
    {
        ++reads;
        return list;
    }
};
