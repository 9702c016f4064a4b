#pragma once

#include "platform/PowerSupplies.h"

#include <string>

// The entries of /sys/class/power_supply (the root is an argument, so tests bring their own tree).
// Only the attributes the battery reading uses are read (of adapters and ports only "type" and
// "online"), each with a size cap, without blocking and only from regular files. Holds no state: every call lists and
// reads afresh. Any thread.
class SysfsPowerSupplies final : public PowerSupplies {
public:
    explicit SysfsPowerSupplies(std::string root = "/sys/class/power_supply");

    std::vector<PowerSupply> supplies() override;

    // The attributes read for every source.
    static const std::vector<std::string>& attributeNames();

private:
    std::string m_root;
};
