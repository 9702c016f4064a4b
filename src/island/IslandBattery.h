#pragma once

#include "island/IslandParts.h"
#include "widgets/battery/BatteryMonitor.h"

#include <functional>
#include <memory>

class PowerSupplies;
class SerialQueue;
class SoundCenter;

// The primary island's battery: the reading it keeps in the island's readings, its 30 s refresh and the
// low-battery sound. The files are read off the main thread; the result is applied on it.
//
// A refresh takes the simulated reading (batteryOverride) instead of the battery's while one is set.
// The sound plays once when a discharging battery falls to or below 20 % or 10 %, never for the first
// reading after none, never while the old or the new reading charges and never while mains is online. An unchanged reading leaves
// the island alone; any other change is stored and redrawn.
class IslandBattery : public BatteryAreaPart {
public:
    struct Environment {
        std::shared_ptr<PowerSupplies> supplies;
        SoundCenter* sounds = nullptr;
        // Runs a read away from the main thread: the "tarnlight.battery" queue unless a test runs it
        // itself.
        std::function<void(std::function<void()>)> offMain;

        // The machine's power sources, the shared sound centre and the queue.
        static Environment standard();
    };

    IslandBattery();
    explicit IslandBattery(Environment environment);
    ~IslandBattery() override;

    // The first reading when the primary island starts: stored as it is, no simulated reading, no sound.
    void startBattery(IslandController& island) override;
    void refreshBattery(IslandController& island) override;

    // The main-thread half of a refresh, with the sample the read produced.
    enum class Refresh { startup, timed };
    static void apply(
        IslandController& island, const BatteryMonitor::Sample& sample, Refresh kind, SoundCenter& sounds);

private:
    void read(IslandController& island, Refresh kind);

    Environment m_env;
    std::unique_ptr<SerialQueue> m_queue;
    // Main thread only: a read is on its way, so a slow battery never piles reads up behind it.
    std::shared_ptr<bool> m_reading = std::make_shared<bool>(false);
};
