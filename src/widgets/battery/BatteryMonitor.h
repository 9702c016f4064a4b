#pragma once

#include "widgets/WidgetContext.h"

#include <optional>

class PowerSupplies;

// Reads the internal battery from the machine's power sources. No state of its own.
//
// The internal battery is the first source, in the list's order, that is a battery of the system (not
// a mouse's or a headset's), is present and gives a usable charge. It counts as charging while it
// charges, and also while it is full with external power connected: a laptop on power at 100 % reports
// "Full", and that is the state the card calls fully charged. A battery held at a charge limit reports
// "Not charging" on power for as long as the limit holds (some drivers "Full" at the limit); it is not
// charging, and it is not running down either, so it is held on power and has no time to empty.
namespace BatteryMonitor {

// One pass over the sources: the reading and, from the same source, its time estimates.
struct Sample {
    std::optional<BatteryStatus> status;
    BatteryTimes times;
    // Mains or a USB charger is online; the battery then does not run the machine down.
    bool externalPower = false;
};

Sample sample(PowerSupplies& supplies);
std::optional<BatteryStatus> read(PowerSupplies& supplies);

// The machine's own power sources (/sys/class/power_supply).
PowerSupplies& systemSupplies();
// read() over systemSupplies(). The files may take tens of milliseconds to answer: prefer a queue.
std::optional<BatteryStatus> read();

}
