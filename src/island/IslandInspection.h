#pragma once

class IslandBand;
class IslandBattery;
class IslandCat;
class OpenState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const IslandCat& cat, const IslandBattery& battery)
        : m_open(open)
        , m_band(band)
        , m_cat(cat)
        , m_battery(battery)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The cat's shown state, its holds, forced state and switch.
    const IslandCat& cat() const { return m_cat; }
    // The battery's simulated reading.
    const IslandBattery& battery() const { return m_battery; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const IslandCat& m_cat;
    const IslandBattery& m_battery;
};
