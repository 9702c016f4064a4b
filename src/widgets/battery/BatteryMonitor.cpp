#include "widgets/battery/BatteryMonitor.h"

#include "platform/SysfsPowerSupplies.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

// A whole number filling the attribute's text; nothing for a missing, unreadable or garbled one.
std::optional<double> number(const PowerSupply& supply, const char* attribute)
{
    std::optional<std::string> text = supply.text(attribute);
    if (!text || text->empty())
        return std::nullopt;
    long long value = 0;
    const char* end = text->data() + text->size();
    auto result = std::from_chars(text->data(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return static_cast<double>(value);
}

bool hasAny(const PowerSupply& supply, const char* a, const char* b)
{
    return supply.has(a) || supply.has(b);
}

// The charge as (now, full): energy in µWh, else charge in µAh, else the percentage over 100. The first
// pair with a file decides; a damaged value in it rules the source out rather than falling through to
// a pair the kernel did not mean.
std::optional<std::pair<double, double>> charge(const PowerSupply& supply)
{
    std::optional<double> now, full;
    if (hasAny(supply, "energy_now", "energy_full")) {
        now = number(supply, "energy_now");
        full = number(supply, "energy_full");
    } else if (hasAny(supply, "charge_now", "charge_full")) {
        now = number(supply, "charge_now");
        full = number(supply, "charge_full");
    } else if (supply.has("capacity")) {
        now = number(supply, "capacity");
        full = 100;
    }
    if (!now || !full || !(*full > 0) || *now < 0)
        return std::nullopt;
    return std::pair(*now, *full);
}

bool isInternalBattery(const PowerSupply& supply)
{
    if (supply.text("type") != std::optional<std::string>("Battery"))
        return false;
    // Mice, keyboards and headsets report their batteries with the scope "Device".
    if (supply.text("scope") == std::optional<std::string>("Device"))
        return false;
    return number(supply, "present") != std::optional<double>(0);
}

bool externalPower(const std::vector<PowerSupply>& supplies)
{
    for (const PowerSupply& s : supplies) {
        std::optional<std::string> type = s.text("type");
        if ((type == std::optional<std::string>("Mains") || type == std::optional<std::string>("USB"))
            && number(s, "online") == std::optional<double>(1))
            return true;
    }
    return false;
}

// Whole minutes above 0; an absurd figure (a rate near zero) is no estimate either.
std::optional<int> minutes(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    double rounded = std::round(value);
    if (!(rounded > 0) || rounded > 1e6)
        return std::nullopt;
    return static_cast<int>(rounded);
}

// The kernel's own figure in seconds when the driver gives one, else the amount left (or missing) over
// the present rate. Some drivers sign the rate by direction, so only its size counts.
std::optional<int> estimate(const PowerSupply& supply, bool charging)
{
    const char* given = charging ? "time_to_full_now" : "time_to_empty_now";
    if (supply.has(given)) {
        std::optional<double> seconds = number(supply, given);
        return seconds ? minutes(*seconds / 60) : std::nullopt;
    }
    struct Pair {
        const char* now;
        const char* full;
        const char* rate;
    };
    for (Pair p :
        { Pair { "energy_now", "energy_full", "power_now" }, Pair { "charge_now", "charge_full", "current_now" } }) {
        std::optional<double> now = number(supply, p.now);
        std::optional<double> rate = number(supply, p.rate);
        if (!now || !rate)
            continue;
        double r = std::fabs(*rate);
        if (!(r > 0))
            return std::nullopt;
        if (!charging)
            return minutes(*now / r * 60);
        std::optional<double> full = number(supply, p.full);
        if (!full)
            return std::nullopt;
        return minutes((*full - *now) / r * 60);
    }
    return std::nullopt;
}

}

namespace BatteryMonitor {

Sample sample(PowerSupplies& supplies)
{
    std::vector<PowerSupply> list = supplies.supplies();
    const bool mains = externalPower(list);
    for (const PowerSupply& supply : list) {
        if (!isInternalBattery(supply))
            continue;
        std::optional<std::pair<double, double>> level = charge(supply);
        if (!level)
            continue;
        std::optional<std::string> status = supply.text("status");
        const double fraction = std::clamp(level->first / level->second, 0.0, 1.0);
        // A charge limit shows as "Not charging" with most drivers and as "Full" at the limit with
        // some (UPower reads these as "pending-charge" and "fully-charged" below 100 %).
        const bool full = status == std::optional<std::string>("Full");
        const bool charging = status == std::optional<std::string>("Charging")
            || (full && mains && fraction >= BatteryStatus::fullFraction);
        const bool held = mains && !charging
            && (status == std::optional<std::string>("Not charging") || full);
        Sample out;
        out.externalPower = mains;
        out.status = BatteryStatus { fraction, charging, held };
        // Some drivers keep reporting a small draw while the limit holds the battery; that is no time
        // to empty.
        if (charging)
            out.times.toFull = estimate(supply, true);
        else if (!held)
            out.times.toEmpty = estimate(supply, false);
        return out;
    }
    Sample none;
    none.externalPower = mains;
    return none;
}

std::optional<BatteryStatus> read(PowerSupplies& supplies)
{
    return sample(supplies).status;
}

PowerSupplies& systemSupplies()
{
    static SysfsPowerSupplies supplies;
    return supplies;
}

std::optional<BatteryStatus> read()
{
    return read(systemSupplies());
}

}
