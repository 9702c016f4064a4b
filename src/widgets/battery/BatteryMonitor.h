#pragma once

#include "widgets/WidgetContext.h"

#include <optional>

class PowerSupplies;

// Reads the internal battery from the machine's power sources. No state of its own.
//
// The internal battery is the first source, in the list's order, that is a battery of the system (not
// a mouse's or a headset's), is present and gives a usable charge. It counts as charging while it
// charges, and also while it is full or held back from charging with external power connected: a
// laptop on power at 100 % reports "Full", and that is the state the card calls fully charged.
namespace BatteryMonitor {

// One pass over the sources: the reading and, from the same source, its time estimates.
struct Sample {
    std::optional<BatteryStatus> status;
    BatteryTimes times;
};

Sample sample(PowerSupplies& supplies);
std::optional<BatteryStatus> read(PowerSupplies& supplies);

// The machine's own power sources (/sys/class/power_supply).
PowerSupplies& systemSupplies();
// read() over systemSupplies(). The files may take tens of milliseconds to answer: prefer a queue.
std::optional<BatteryStatus> read();

}
