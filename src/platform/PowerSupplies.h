#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// One power source as the kernel lists it: a battery, the mains adapter, a USB port, a UPS, or the
// battery of a mouse or headset. Holds the attribute files read once, raw; what they mean is decided
// by whoever reads them.
struct PowerSupply {
    std::string name;
    // Attribute name → its text with surrounding whitespace removed. An attribute whose file exists
    // but could not be read (too large, not a regular file, a read error) is present as nothing, so a
    // reader can tell a damaged value from a missing one.
    std::map<std::string, std::optional<std::string>> attributes;

    bool has(const std::string& attribute) const { return attributes.count(attribute) != 0; }
    // The text of an attribute; nothing when it is missing or unreadable.
    std::optional<std::string> text(const std::string& attribute) const
    {
        auto it = attributes.find(attribute);
        return it == attributes.end() ? std::nullopt : it->second;
    }
};

// The machine's power sources. Reads may take tens of milliseconds (ACPI batteries answer slowly
// once the kernel's cache has expired), so callers read off the main thread where they can.
class PowerSupplies {
public:
    virtual ~PowerSupplies() = default;
    // Every source, sorted by name; empty when there is no power-supply class at all.
    virtual std::vector<PowerSupply> supplies() = 0;
};
