#include "island/IslandBattery.h"

#include "foundation/SoundCenter.h"
#include "island/IslandController.h"
#include "island/IslandView.h"
#include "platform/MainThread.h"
#include "platform/PowerSupplies.h"
#include "platform/SerialQueue.h"

#include <QPointer>

namespace {

// The levels the sound marks; one fall across both in one refresh still sounds once.
constexpr double thresholds[] = { 0.20, 0.10 };

bool fellAcross(const BatteryStatus& before, const BatteryStatus& after)
{
    if (before.charging || after.charging)
        return false;
    for (double t : thresholds) {
        if (before.fraction > t && after.fraction <= t)
            return true;
    }
    return false;
}

// The power sources of a machine without any.
class NoSupplies final : public PowerSupplies {
public:
    std::vector<PowerSupply> supplies() override { return {}; }
};

// The supplies stay shared with the reads still on the queue, which may outlive the component.
std::shared_ptr<PowerSupplies> systemSupplies()
{
    return std::shared_ptr<PowerSupplies>(&BatteryMonitor::systemSupplies(), [](PowerSupplies*) {});
}

}

IslandBattery::Environment IslandBattery::Environment::standard()
{
    Environment env;
    env.supplies = systemSupplies();
    env.sounds = &SoundCenter::shared();
    return env;
}

IslandBattery::Environment IslandBattery::Environment::none()
{
    Environment env;
    env.supplies = std::make_shared<NoSupplies>();
    env.offMain = [](std::function<void()> work) { work(); };
    return env;
}

IslandBattery::IslandBattery()
    : IslandBattery(Environment::standard())
{
}

IslandBattery::IslandBattery(Environment environment)
    : m_env(std::move(environment))
{
    if (!m_env.supplies)
        m_env.supplies = systemSupplies();
    if (!m_env.offMain) {
        m_queue = std::make_unique<SerialQueue>("tarnlight.battery", SerialQueue::Priority::Utility);
        m_env.offMain = [queue = m_queue.get()](std::function<void()> work) { queue->async(std::move(work)); };
    }
}

IslandBattery::~IslandBattery()
{
    if (m_queue)
        m_queue->stop();
}

void IslandBattery::startBattery(IslandController& island)
{
    read(island, Refresh::startup);
}

void IslandBattery::refreshBattery(IslandController& island)
{
    read(island, Refresh::timed);
}

void IslandBattery::read(IslandController& island, Refresh kind)
{
    if (*m_reading)
        return;
    *m_reading = true;
    QPointer<IslandController> target(&island);
    m_env.offMain(
        [supplies = m_env.supplies, sounds = m_env.sounds, reading = m_reading, target, kind, simulated = m_simulated] {
            BatteryMonitor::Sample sample = BatteryMonitor::sample(*supplies);
            // Dropped with the island: a result must not reach one that is gone.
            runOnMain(target.data(), [sample, sounds, reading, target, kind, simulated] {
                *reading = false;
                if (target)
                    apply(*target, sample, kind, *simulated, sounds);
            });
        });
}

void IslandBattery::apply(IslandController& island, const BatteryMonitor::Sample& sample, Refresh kind,
    const std::optional<BatteryStatus>& simulatedReading, SoundCenter* sounds)
{
    IslandReadings& readings = island.readings();
    readings.setBatteryTimes(sample.times);
    const std::optional<BatteryStatus>& stored = readings.battery();
    std::optional<BatteryStatus> reading = sample.status;
    const bool simulated = kind == Refresh::timed && simulatedReading;
    if (simulated)
        reading = simulatedReading;
    if (!stored && !reading)
        return;
    if (stored && reading) {
        // A battery held below a charge limit on mains is not charging, but nothing runs it down: a
        // level that drifts across a mark there is no reason to warn. A simulated reading stands for a
        // battery of its own and ignores the real mains.
        const bool onMains = sample.externalPower && !simulated;
        if (kind == Refresh::timed && !onMains && fellAcross(*stored, *reading)) {
            QString note = QString::number(reading->percent()) + QLatin1Char('%');
            if (simulatedReading)
                note += QStringLiteral(" simulated");
            (sounds ? *sounds : SoundCenter::shared()).event(SoundEvent::battery, note);
        }
        if (*stored == *reading)
            return;
    }
    readings.setBattery(reading);
    if (IslandView* view = island.canvas())
        view->setNeedsDisplay();
}
