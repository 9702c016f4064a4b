#pragma once

class IslandBand;
class IslandPreferences;
class IslandBattery;
class IslandCat;
class IslandLayout;
class IslandMotion;
class IslandInput;
class IslandChromeDriver;
class OpenState;
struct FrameState;
class StandInPointer;
class SessionAreaPort;

// A read-only look at one island's owners, for tests and developer tools. Whatever must change the island
// goes through the owners' verbs on the controller, never through this. Valid while the island lives.
class IslandInspection {
public:
    IslandInspection(const OpenState& open, const IslandBand& band, const FrameState& frame,
        const IslandPreferences& preferences, const StandInPointer& standIn, const IslandCat& cat,
        const IslandBattery& battery, const IslandLayout& layout, const SessionAreaPort& sessions, const IslandMotion& motion,
        const IslandInput& input, const IslandChromeDriver& chrome)
        : m_open(open)
        , m_band(band)
        , m_frame(frame)
        , m_preferences(preferences)
        , m_standIn(standIn)
        , m_cat(cat)
        , m_battery(battery)
        , m_layout(layout)
        , m_sessions(sessions)
        , m_motion(motion)
        , m_input(input)
        , m_chrome(chrome)
    {
    }

    const OpenState& open() const { return m_open; }
    // The band's swell, split, scroll and level display.
    const IslandBand& band() const { return m_band; }
    // The frame loop's rate, clock and last repaint (its preferred rate, its last paint key …).
    const FrameState& frame() const { return m_frame; }
    // The behaviour, settings signature and self-test width cap the island keeps.
    const IslandPreferences& preferences() const { return m_preferences; }
    // The self-test's and the promo film's pointer, when placed.
    const StandInPointer& standInPointer() const { return m_standIn; }
    // The cat's shown state, its holds, forced state and switch.
    const IslandCat& cat() const { return m_cat; }
    // The battery's simulated reading.
    const IslandBattery& battery() const { return m_battery; }
    // The widget area: the stored model, the shown layout, the context and the widgets' frames.
    const IslandLayout& layout() const { return m_layout; }
    // The session area: its rows and what it keeps of the sessions.
    const SessionAreaPort& sessions() const { return m_sessions; }
    // The open island's shape springs, the runtime display and the highlight's light.
    const IslandMotion& motion() const { return m_motion; }
    // The pointer, the presses, the hover highlight, the menu and the sideways offset.
    const IslandInput& input() const { return m_input; }
    // The layers around the island, the cat's rig and label, the backdrop, the hover fade and the pulse.
    const IslandChromeDriver& chrome() const { return m_chrome; }

private:
    const OpenState& m_open;
    const IslandBand& m_band;
    const FrameState& m_frame;
    const IslandPreferences& m_preferences;
    const StandInPointer& m_standIn;
    const IslandCat& m_cat;
    const IslandBattery& m_battery;
    const IslandLayout& m_layout;
    const SessionAreaPort& m_sessions;
    const IslandMotion& m_motion;
    const IslandInput& m_input;
    const IslandChromeDriver& m_chrome;
};
