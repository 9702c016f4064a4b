#pragma once

class IslandBand;
class IslandLayout;
class OpenState;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const IslandLayout& layout)
        : m_open(open)
        , m_band(band)
        , m_layout(layout)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The widget area: the stored model, the shown layout, the context and the widgets' frames.
    const IslandLayout& layout() const { return m_layout; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const IslandLayout& m_layout;
};
