#pragma once

#include "foundation/Geometry.h"
#include "foundation/IslandBehavior.h"
#include "foundation/RuntimePrefs.h"
#include "island/IslandHover.h"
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

// What the motion alone keeps of an island: the springs of the open island's shape (its left edge,
// width and height with their velocities, and whether they were ever placed), the runtime display
// (when its rules last ran, the layout revision a further island last loaded, why the panel is hidden,
// the full-screen query, the last interaction near the island and the preview state being drawn) and
// the highlight's light with its target. Times are island time.
// What the runtime display's rules read, compared between their checks.
struct RuntimeRulesInputs {
    bool hideWhenIdle = false;
    bool hiddenByUser = false;
    bool hideInFullscreen = false;
    bool hiddenByDisplayPolicy = false;
    bool fullscreenOnDisplay = false;
    bool shown = false;
    bool near = false;
    bool openAsked = false;
    bool notice = false;
    bool shelfUnder = false;
    bool busy = false;
    bool screenUnavailable = false;
    // Some shown island is closed, so the compact readouts read.
    bool compact = false;

    bool operator==(const RuntimeRulesInputs&) const = default;
};

struct MotionState {
    // Shape springs of the open island.
    double animX = 0;
    double animW = 0;
    double animH = 0;
    double xVel = 0;
    double wVel = 0;
    double hVel = 0;
    bool layoutReady = false;

    // Runtime display.
    double runtimeVisibilityCheck = 0;
    // What the rules read at their last check.
    std::optional<RuntimeRulesInputs> rulesInputs;
    double runtimeModelCheck = 0;
    int layoutRevisionSeen = 0;
    bool hiddenByRuntime = false;
    bool hiddenByDisplayPolicy = false;
    bool fullscreenOnDisplay = false;
    bool fullscreenQueryRunning = false;
    double lastRuntimeInteraction = 0;
    std::optional<int> previewDrawState;

    // The highlight's light.
    double light = 0;
    double lightTarget = 0;
};

// The island's per-frame motion (open and close, the split of the activity drops, the widget springs),
// its hover (hover-to-open and the highlight under the pointer) and its runtime display (hiding by
// choice, in full screen and when idle). It owns the open island's shape springs, the runtime display's
// state and the highlight's light (`MotionState`): its readers are const and serve the geometry, the
// drawing and the developer tools; each verb that changes a value asks the island's frame requests for
// the stage it affects. The frame loop steps it; the layout and the geometry move the shape through its
// verbs, the presses, scrolls and drags note interactions, the mounter hides an island without a
// screen, the preview snapshots draw it in a preview state and the promo film jumps its shape. Main
// thread, once per frame, in the frame loop's order.
class IslandMotion {
public:
    // `sources` must not be null.
    explicit IslandMotion(std::shared_ptr<IslandMotionSources> sources);
    ~IslandMotion();

    IslandMotionSources& sources() { return *m_sources; }

    void stepMotion(IslandController& c, double dt);
    void stepSplit(IslandController& c, double now);
    void stepWidgets(IslandController& c, double dt);
    AnimationFrame animationFrame(IslandController& c);
    // The music drop's progress step, 0 to 240, while the drop is split out; −1 otherwise.
    int dropProgressStep(IslandController& c);

    void updateHover(IslandController& c, bool inside, double now);
    void stepIslandHover(IslandController& c, PointF mouse);

    void stepRuntimeDisplay(IslandController& c, double now);
    // Starts a full-screen query unless one is running for this island.
    void refreshFullscreenAsync(IslandController& c);
    // The island's full-screen timer: a query while the setting hides the island in full screen.
    void pollFullscreen(IslandController& c);

    // The open island's shape as its springs hold it: left edge, width and height in view points, the
    // sum of the three speeds, the height's own speed, and whether the shape was ever placed.
    double shapeX() const { return m_state.animX; }
    double shapeWidth() const { return m_state.animW; }
    double shapeHeight() const { return m_state.animH; }
    double shapeSpeed() const;
    double heightSpeed() const { return m_state.hVel; }
    bool shapeReady() const { return m_state.layoutReady; }
    // Moves the shape toward `target`: a spring step of `response` seconds over `dt`, or at once when
    // `jump`. The width stays at least 40 points and the height at least the notch's safe top.
    void stepShape(IslandController& c, const RectF& target, bool jump, double response, double dt);
    // Puts the shape at `r` at rest, and marks it placed.
    void jumpShape(IslandController& c, const RectF& r);
    // Puts the height at `height` at rest, leaving the edge and width springing (a page opening at its
    // full height).
    void jumpHeight(IslandController& c, double height);

    // The runtime display: whether its rules hide the panel, and whether the island has no screen to
    // show on (the display policy), the last full-screen answer and whether a query runs.
    bool hiddenByRuntime() const { return m_state.hiddenByRuntime; }
    bool hiddenByDisplayPolicy() const { return m_state.hiddenByDisplayPolicy; }
    bool fullscreenOnDisplay() const { return m_state.fullscreenOnDisplay; }
    bool fullscreenQueryRunning() const { return m_state.fullscreenQueryRunning; }
    // When the rules that hide the panel last ran (island time).
    double rulesCheckedAt() const { return m_state.runtimeVisibilityCheck; }
    // The stored layout's revision a further island last loaded.
    int layoutRevisionSeen() const { return m_state.layoutRevisionSeen; }
    // When the pointer or a press last came near the island, for hiding when idle.
    double lastInteraction() const { return m_state.lastRuntimeInteraction; }
    void setHiddenByDisplayPolicy(IslandController& c, bool hidden);
    // A press, scroll or drag on the island at island time `now` keeps it from hiding as idle.
    void noteInteraction(IslandController& c, double now);

    // The preview state the island is drawn in (0 collapsed, 1 hover, 2 expanded); nothing while it
    // draws itself as it is.
    std::optional<int> previewDrawState() const { return m_state.previewDrawState; }
    void drawAsPreview(IslandController& c, std::optional<int> state);

    // The highlight's light, 0 to 1, easing toward its target every frame.
    double light() const { return m_state.light; }
    void aimLight(IslandController& c, double target);
    void easeLight(IslandController& c, double dt);

    // One critically damped spring step of `response` seconds toward `target` over `dt` (at most 0.05 s);
    // lands exactly on the target once it crosses it or comes to rest within 0.4 points below 8 a second.
    static void springStep(double& value, double& velocity, double target, double response, double dt);
    // Seconds per unit of travel of the open and close motion.
    static double durationFactor(ExpandSpeed speed, bool opening, bool reduceMotion);
    // The pointer is near the closed island `closed`: 22 points beside it, 24 below, up to the top.
    static bool nearClosedIsland(const RectF& closed, PointF pointer);

private:
    std::optional<IslandHover> hoverCandidate(IslandController& c, PointF mouse);
    bool busy(IslandController& c);
    RuntimeRulesInputs rulesInputs(IslandController& c);
    // Whether some shown island is closed, so the compact readouts read.
    bool compactShown();

    std::shared_ptr<IslandMotionSources> m_sources;
    KeptDefault<RuntimePrefs::CloseMode> m_closeMode;
    MotionState m_state;
};

// The motion an island gets when its assembly names none: no music, no pomodoro, the shared screen
// state and a desktop with no windows.
class LoneMotionSources : public IslandMotionSources {
public:
    const WindowServer& windowServer() override;
};
