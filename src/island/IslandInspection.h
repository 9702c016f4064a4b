#pragma once

class IslandBand;
class OpenState;
class SessionAreaPort;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const SessionAreaPort& sessions)
        : m_open(open)
        , m_band(band)
        , m_sessions(sessions)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The session area: its rows and what it keeps of the sessions.
    const SessionAreaPort& sessions() const { return m_sessions; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const SessionAreaPort& m_sessions;
};
