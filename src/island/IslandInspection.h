#pragma once

class IslandBand;
class IslandInput;
class OpenState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const IslandInput& input)
        : m_open(open)
        , m_band(band)
        , m_input(input)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The pointer, the presses, the hover highlight, the menu and the sideways offset.
    const IslandInput& input() const { return m_input; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const IslandInput& m_input;
};
