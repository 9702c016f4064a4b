#pragma once

#include "widgets/battery/BatteryMonitor.h"

#include <functional>
#include <memory>
#include <optional>

class IslandController;
class PowerSupplies;
class SerialQueue;
class SoundCenter;

// The primary island's battery: the reading it keeps in the island's readings, its 30 s refresh and the
// low-battery sound. The files are read off the main thread; the result is applied on it. The primary's
// start and its battery timer read it; the self-test sets and clears the simulated reading, which it
// owns. Main thread only.
//
// A refresh takes the simulated reading instead of the battery's while one is set.
// The sound plays once when a discharging battery falls to or below 20 % or 10 %, never for the first
// reading after none, never while the old or the new reading charges and never while mains is online. An unchanged reading leaves
// the island alone; any other change is stored and redrawn.
class IslandBattery {
public:
    struct Environment {
        std::shared_ptr<PowerSupplies> supplies;
        // The shared sound centre when none is given.
        SoundCenter* sounds = nullptr;
        // Runs a read away from the main thread: the "tarnlight.battery" queue unless a test runs it
        // itself.
        std::function<void(std::function<void()>)> offMain;

        // The machine's power sources, the shared sound centre and the queue.
        static Environment standard();
        // No power sources, read in place: the battery of an island whose assembly names none, which
        // never reads a battery and never sounds.
        static Environment none();
    };

    IslandBattery();
    explicit IslandBattery(Environment environment);
    ~IslandBattery();

    // The simulated reading a timed refresh takes in place of the battery's; nothing while none is set.
    const std::optional<BatteryStatus>& simulated() const { return *m_simulated; }

    // The first reading when the primary island starts: stored as it is, no simulated reading, no sound.
    void startBattery(IslandController& island);
    // A new reading: every 30 s, and after the self-test sets or clears the simulated one.
    void refreshBattery(IslandController& island);
    // Sets or clears the simulated reading; the next timed refresh shows it (or the battery's again),
    // and asks the readings' frames when that changes what the island shows.
    void simulate(std::optional<BatteryStatus> reading) { *m_simulated = reading; }

    // The main-thread half of a refresh, with the sample the read produced and the simulated reading;
    // the sound goes to `sounds`, or to the shared sound centre when that is null.
    enum class Refresh { startup, timed };
    static void apply(IslandController& island, const BatteryMonitor::Sample& sample, Refresh kind,
        const std::optional<BatteryStatus>& simulatedReading, SoundCenter* sounds);

private:
    void read(IslandController& island, Refresh kind);

    Environment m_env;
    // Shared with the reads on their way: a read applies the simulated reading as it is when it lands.
    std::shared_ptr<std::optional<BatteryStatus>> m_simulated = std::make_shared<std::optional<BatteryStatus>>();
    std::unique_ptr<SerialQueue> m_queue;
    // Main thread only: a read is on its way, so a slow battery never piles reads up behind it.
    std::shared_ptr<bool> m_reading = std::make_shared<bool>(false);
};
