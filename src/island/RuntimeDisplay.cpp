// The island's runtime display: the return animations of the sideways offset and the band scroll, the
// layout kept in step between islands, a further island mirroring the primary, and whether the panel
// shows at all (hidden by the user, in full screen, when idle).

#include "island/IslandEditorPart.h"
#include "island/IslandLayout.h"
#include "island/FullscreenRule.h"
#include "island/IslandBand.h"
#include "island/IslandCat.h"
#include "island/IslandController.h"
#include "island/IslandInput.h"
#include "island/IslandMotion.h"
#include "island/IslandNotices.h"
#include "island/IslandPanel.h"
#include "island/IslandShelf.h"
#include "island/IslandWidgetSnapshot.h"
#include "island/SessionAreaPort.h"
#include "platform/MainThread.h"
#include "platform/PointerSource.h"
#include "platform/ScreenState.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/WindowServer.h"
#include "sessions/SessionStore.h"
#include "widgets/music/NowPlayingSource.h"

#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {

bool flag(const IslandController& c, const char* key)
{
    return c.defaults().boolean(key).value_or(false);
}

// The front application is the owner of the active window. No active window, one that names no
// process, or a list that cannot be read: nothing counts as covered, so the island never stays hidden
// on a guess.
bool frontApplicationCovers(const WindowServer& server, std::int64_t ownPID, const RectF& screen)
{
    std::optional<ActiveWindow> active = server.activeWindow();
    if (!active || !active->ownerPID || *active->ownerPID == ownPID)
        return false;
    std::optional<std::vector<ServerWindow>> windows = server.stackedWindows();
    return windows && FullscreenRule::frontCovers(*windows, *active, screen);
}

// The island's frame is not the whole screen: under a desktop bar it starts at the bar's foot, just
// where a maximised window starts, while a full-screen window starts above it. A notch without a screen
// of Qt's (a test's, or one just unplugged) is its own whole screen.
RectF wholeScreen(const NotchScreen& notch)
{
    if (!notch.screen)
        return notch.frame;
    const QRect r = notch.screen->geometry();
    return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) };
}

// Every island's queries share one worker: at most one per island is in flight, and each queries one
// connection of its own.
SerialQueue& fullscreenQueue()
{
    static SerialQueue queue("tarnlight.fullscreen", SerialQueue::Priority::Utility);
    return queue;
}

}

bool IslandMotion::nearClosedIsland(const RectF& closed, PointF p)
{
    return p.x >= closed.minX() - 22 && p.x <= closed.maxX() + 22 && p.y >= closed.minY() - 24;
}

bool IslandMotion::busy(IslandController& c)
{
    if (NowPlayingSource* music = m_sources->music(); music && music->isPlaying())
        return true;
    if (m_sources->pomodoroRunning())
        return true;
    if (const auto& store = c.services().store) {
        for (const AgentSession& session : store->sessions()) {
            if (session.state == SessionState::running || session.state == SessionState::waiting)
                return true;
        }
    }
    return c.notices().notice().has_value();
}

void IslandMotion::stepRuntimeDisplay(IslandController& c, double now)
{
    MotionState& m = m_state;
    // 1–2. Return animations.
    c.input().stepOffset(c, now);
    c.band().stepScrollReturn(c, now);

    // 3. A layout saved on one island reaches the others, at most one reload per island every 0.5 s and
    // never under an editor or a drag.
    if (IslandController::liveCount() >= 2 && !c.editor().editing() && !c.editor().dragging()
        && now - m.runtimeModelCheck >= 0.5) {
        int revision = c.widgetArea().layoutRevision();
        if (revision != c.layout().layoutRevisionSeen()) {
            m.runtimeModelCheck = now;
            c.layout().reloadModel(c.requests(), revision, c.widgetArea().loadModel());
        }
    }

    // 4. A further island shows what the primary shows, in the same frame.
    if (IslandController* primary = c.primaryController(); primary && primary != &c) {
        c.notices().follow(c, primary->notices().state());
        c.cat().showState(c, primary->cat().catState());
        c.sessionArea().copyFromPrimary(c, *primary);
    }

    // 5. The rules read the defaults and the pointer, so they run at most every 0.4 s. Nothing polls
    // them: a frame between checks in which something they read moved asks for the next check's turn, the
    // full-screen answer comes from the island's own timer (`pollFullscreen`) and asks only when it
    // changed, and an idle countdown asks for the frame it ends at.
    const RuntimeRulesInputs inputs = rulesInputs(c);
    if (now - m.runtimeVisibilityCheck < 0.4) {
        if (inputs != m.rulesInputs)
            c.requests().requestAt(Need::look, m.runtimeVisibilityCheck + 0.4);
        return;
    }
    m.runtimeVisibilityCheck = now;
    m.rulesInputs = inputs;

    // 6.
    if (inputs.hideInFullscreen)
        refreshFullscreenAsync(c);
    else
        m.fullscreenOnDisplay = false;

    // 7. The global pointer, so the test works while the panel is hidden (read into the inputs).
    // 8–10.
    if (inputs.near || inputs.openAsked || inputs.notice || inputs.shelfUnder)
        m.lastRuntimeInteraction = now;
    const bool countsDown = inputs.hideWhenIdle && !inputs.busy && !inputs.near && !inputs.openAsked;
    bool idle = countsDown && now - m.lastRuntimeInteraction > 3;
    // The countdown's end is a check of its own: the first turn past it.
    if (countsDown && !idle)
        c.requests().requestAt(
            Need::look, std::max(now + 0.4, std::nextafter(m.lastRuntimeInteraction + 3, INFINITY)));

    // 11. First match wins.
    if (m.hiddenByDisplayPolicy || inputs.hiddenByUser || m.fullscreenOnDisplay)
        m.hiddenByRuntime = true;
    else
        m.hiddenByRuntime = idle;
    IslandPanel* panel = c.window();
    if (m.hiddenByRuntime && panel->isVisible())
        panel->orderOut();
    else if (!m.hiddenByRuntime && !panel->isVisible())
        panel->orderFront();

    // 12. The file shelf anchors only to islands that show.
    bool shelfVisible = !m.hiddenByRuntime && !inputs.screenUnavailable;
    if (c.shelf().setAnchorVisible(c, shelfVisible)) {
        if (!shelfVisible && c.shelf().ownedBy(c))
            c.shelf().closeShelf();
        c.shelf().applyPreferences();
    }

    // 13. The compact readouts read only while some closed island shows them.
    m_sources->setCompactVisible(compactShown());
}

RuntimeRulesInputs IslandMotion::rulesInputs(IslandController& c)
{
    const MotionState& m = m_state;
    RuntimeRulesInputs in;
    in.hideWhenIdle = flag(c, "island.hideWhenIdle");
    in.hiddenByUser = flag(c, "tarnlight.island.hidden");
    in.hideInFullscreen = flag(c, "island.hideInFullscreen");
    in.hiddenByDisplayPolicy = m.hiddenByDisplayPolicy;
    in.fullscreenOnDisplay = m.fullscreenOnDisplay;
    in.shown = c.window()->isVisible();

    const std::optional<PointerState> framed = c.framePointer();
    PointF screenPoint = (framed ? *framed : c.pointer().query()).location;
    const std::optional<PointF>& standIn = c.standInPointer().point();
    PointF mouse = standIn ? *standIn : c.canvasPoint(screenPoint);
    in.near = nearClosedIsland(c.geometry().collapsedRect(c), mouse);
    in.openAsked = c.open().wantsOpen();
    in.notice = c.notices().notice().has_value();
    in.shelfUnder = c.shelf().shelfUnder(screenPoint);
    // Only the idle rule reads whether the island is busy.
    in.busy = in.hideWhenIdle && busy(c);

    in.screenUnavailable = m_sources->screenState().unavailable();
    in.compact = compactShown();
    return in;
}

bool IslandMotion::compactShown()
{
    if (m_sources->screenState().unavailable())
        return false;
    for (IslandController* island : IslandController::liveControllers()) {
        const IslandMotion& motion = island->motion();
        if (!island->window()->isVisible() || motion.hiddenByRuntime())
            continue;
        const bool closed = motion.previewDrawState()
            ? *motion.previewDrawState() != 2
            : (!island->widgetSnapshot().rendering() && island->open().progress() < 0.15);
        if (closed)
            return true;
    }
    return false;
}

void IslandMotion::pollFullscreen(IslandController& c)
{
    if (flag(c, "island.hideInFullscreen"))
        refreshFullscreenAsync(c);
}

void IslandMotion::refreshFullscreenAsync(IslandController& c)
{
    MotionState& s = m_state;
    if (s.fullscreenQueryRunning)
        return;
    s.fullscreenQueryRunning = true;
    // Window-server coordinates are Qt's global ones on X11: points, origin top-left, y down.
    const RectF screen = wholeScreen(c.notch());
    const std::int64_t own = m_sources->ownPID();
    // The sources stay alive until the answer is in, whatever happens to the island meanwhile.
    std::shared_ptr<IslandMotionSources> sources = m_sources;
    QPointer<IslandController> island(&c);
    bool queued = fullscreenQueue().async([sources, island, screen, own] {
        bool covered = frontApplicationCovers(sources->windowServer(), own, screen);
        // The island may be gone by now; the application object carries the answer and the weak
        // pointer, read on the main thread, drops it.
        runOnMain(nullptr, [island, covered] {
            if (!island)
                return;
            MotionState& t = island->motion().m_state;
            t.fullscreenQueryRunning = false;
            // Read again: the setting may have changed while the query ran. Only a changed answer asks
            // for the rules, and they run at once.
            const bool was = t.fullscreenOnDisplay;
            t.fullscreenOnDisplay = covered && flag(*island, "island.hideInFullscreen");
            if (t.fullscreenOnDisplay != was) {
                t.runtimeVisibilityCheck = -INFINITY;
                island->requests().request(Need::look);
            }
        });
    });
    if (!queued)
        s.fullscreenQueryRunning = false;
}
