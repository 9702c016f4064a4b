#pragma once

class IslandBand;
class IslandMotion;
class OpenState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const IslandMotion& motion)
        : m_open(open)
        , m_band(band)
        , m_motion(motion)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The open island's shape springs, the runtime display and the highlight's light.
    const IslandMotion& motion() const { return m_motion; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const IslandMotion& m_motion;
};
