#pragma once

class IslandBand;
class OpenState;
struct FrameState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const FrameState& frame)
        : m_open(open)
        , m_band(band)
        , m_frame(frame)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The frame loop's rate, clock and last repaint (its preferred rate, its last paint key …).
    const FrameState& frame() const { return m_frame; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const FrameState& m_frame;
};
