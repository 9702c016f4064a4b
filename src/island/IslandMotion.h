#pragma once

#include "foundation/Geometry.h"
#include "foundation/RuntimePrefs.h"
#include "island/IslandParts.h"
#include "island/KeptDefault.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class IslandController;
class NowPlayingSource;
class ScreenState;
class SerialQueue;
class WidgetSet;
class WindowServer;

// What the island's motion and runtime display read of subsystems that have no seam in the island's
// parts: music, the pomodoro, the compact readouts, the screen's lock state, the window list, the
// widget objects and the clocks. Every default is "nothing there", except the widget objects (the
// registry's), the screen state (the shared one), this process and the clocks. The window list has
// none: whoever builds an island says which desktop it hides from in full screen.
class IslandMotionSources {
public:
    virtual ~IslandMotionSources() = default;
    // The music state; nothing means no music.
    virtual NowPlayingSource* music() { return nullptr; }
    // A pomodoro block runs: a phase other than idle with its end time set (a paused block has none).
    virtual bool pomodoroRunning() { return false; }
    // Tells the compact readouts whether any island shows them, so they start or stop their readers.
    virtual void setCompactVisible(bool visible);
    virtual const ScreenState& screenState();
    // The desktop's window list, which the full-screen test reads off the main thread.
    virtual const WindowServer& windowServer() = 0;
    virtual const WidgetSet& widgets();
    // This program's process id: its own windows never count as another application's. The default,
    // this process, is the running program's answer as well, so it stays.
    virtual std::int64_t ownPID();
    // Seconds of system uptime, the clock of now-playing records.
    virtual double systemUptime();
};

// The island's per-frame motion (open and close, the split of the activity drops, the widget springs),
// its hover (hover-to-open and the highlight under the pointer) and its runtime display (hiding by
// choice, in full screen and when idle). Main thread, once per frame, in the frame loop's order.
class IslandMotion : public IslandMotionPart {
public:
    // `sources` must not be null.
    explicit IslandMotion(std::shared_ptr<IslandMotionSources> sources);
    ~IslandMotion() override;

    IslandMotionSources& sources() { return *m_sources; }

    void stepMotion(IslandController& c, double dt) override;
    void stepSplit(IslandController& c, double now) override;
    void stepWidgets(IslandController& c, double dt) override;
    AnimationFrame animationFrame(IslandController& c) override;
    // The music drop's progress step, 0 to 240, while the drop is split out; −1 otherwise.
    int dropProgressStep(IslandController& c) override;

    void updateHover(IslandController& c, bool inside, double now) override;
    void stepIslandHover(IslandController& c, PointF mouse) override;

    void stepRuntimeDisplay(IslandController& c, double now) override;
    // Starts a full-screen query unless one is running for this island.
    void refreshFullscreenAsync(IslandController& c);

    // Seconds per unit of travel of the open and close motion.
    static double durationFactor(ExpandSpeed speed, bool opening, bool reduceMotion);
    // The pointer is near the closed island `closed`: 22 points beside it, 24 below, up to the top.
    static bool nearClosedIsland(const RectF& closed, PointF pointer);

private:
    std::optional<IslandHover> hoverCandidate(IslandController& c, PointF mouse);
    bool busy(IslandController& c);

    std::shared_ptr<IslandMotionSources> m_sources;
    KeptDefault<RuntimePrefs::CloseMode> m_closeMode;
};
