#pragma once

#include "foundation/IslandBehavior.h"
#include "foundation/IslandOpenIntent.h"
#include "foundation/RuntimePrefs.h"
#include "island/Tween.h"

#include <QString>
#include <functional>
#include <optional>

class FrameRequests;

// Why the island closes.
enum class CloseReason {
    // The user closed it: a click elsewhere, a jump away from a session's page, a close command. What held
    // the island open lets go, and the pointer must leave once before hovering opens it again.
    user,
    // A script closes it (the promo film between its shots): only a preview hold ends with it; the
    // reason it was opened for and the hover clocks stay as they are.
    scripted,
};

// What keeps the island open up to a time.
enum class OpenHold {
    // A scroll over the island, which keeps it open a moment after the pointer left.
    interaction,
    // A preview of the open island (a settings change, a command).
    preview,
};

// What one frame's hover step reads besides the time: whether something beyond the open state holds the
// island open (an edit, a press, an approval, a session's page…), whether the pointer counts as over the
// island, whether a sideways drag moves the island under it, and how a clicked-open island closes.
struct OpenHover {
    bool held = false;
    bool inside = false;
    bool sidewaysDrag = false;
    RuntimePrefs::CloseMode closeMode = RuntimePrefs::CloseMode::leave;
};

// How far the island is open and why: the open tween and its progress, whether the island wants to be open
// and what opened it, the holds that keep it open up to a time, the approval the user closed it over, and
// the hover clocks of hover-to-open. The island's controller owns one; the presses and scrolls, the session
// area, the editors, the notices, the frame loop, the settings preview and the developer tools (the promo
// film, the self-test commands) change it through its verbs, and each verb that changes something asks the
// island's frame requests for its stage. Main thread only.
class OpenState {
public:
    explicit OpenState(FrameRequests& requests);

    // 0 closed, 1 open; a springy opening passes 1 for a moment.
    double progress() const { return m_progress; }
    const Tween& openTween() const { return m_openTween; }
    double velocity() const { return m_velocity; }
    bool wantsOpen() const { return m_wantsOpen; }
    const IslandOpenIntent& openIntent() const { return m_openIntent; }
    double interactionUntil() const { return m_interactionUntil; }
    double previewUntil() const { return m_previewUntil; }
    // The approval shown when the user last closed the island: it no longer holds the island open.
    const std::optional<QString>& runtimeDismissedApprovalID() const { return m_runtimeDismissedApprovalID; }
    // Since when the pointer rests over the closed island, and since when it is away from the open one.
    std::optional<double> insideSince() const { return m_insideSince; }
    std::optional<double> outsideSince() const { return m_outsideSince; }

    // The open tween runs, or the island stands between closed and open.
    bool moving(double now) const;
    // A hold of the open state's own keeps the island open at `now`: a hold time not reached yet, or an
    // approval (`shownApprovalID`) other than the one the user closed the island over.
    bool holdsOpen(double now, const std::optional<QString>& shownApprovalID) const;

    // The island wants to be open for `intent`; pass openIntent() to keep the reason it has.
    void requestOpen(IslandOpenIntent intent, double now);
    void requestClose(CloseReason reason, double now);
    // Keeps the island open until island time `until`; a later call replaces the time, so 0 ends the hold.
    void holdUntil(double until, OpenHold hold = OpenHold::interaction);
    // The approval `id` no longer holds the island open; nothing lets every approval hold it again.
    void dismissApproval(std::optional<QString> id);
    // The frame's hover-to-open: a held island stays open; otherwise a pointer resting over the closed
    // island for the hover delay opens it, and one away from the open island for 0.1 s closes it. Answers
    // whether the pointer leaving closed the island on this step.
    bool step(double now, const OpenHover& hovered, const IslandBehavior& behavior);
    // Moves the open tween toward what is wanted at `now`. When the wanted state differs from where the
    // tween heads, `turn` is told first (whether the island opens, and the progress it turns at) and
    // answers how the new tween runs.
    void move(double now, const std::function<TweenMotion(bool opening, double from)>& turn);
    // Stands the island still at `progress`, with no tween running, wherever it was heading.
    void snapTo(double progress);

private:
    // The hover clocks start again: nothing counts toward a hover open or a leave close.
    void resetHover();
    // Asks for the open stage when a verb changed anything; see Change in OpenState.cpp.
    class Change;
    auto fields() const;

    FrameRequests& m_requests;
    double m_progress { 0 };
    Tween m_openTween;
    double m_velocity { 0 };
    bool m_wantsOpen { false };
    IslandOpenIntent m_openIntent;
    double m_interactionUntil { 0 };
    double m_previewUntil { 0 };
    std::optional<QString> m_runtimeDismissedApprovalID;
    std::optional<double> m_insideSince;
    std::optional<double> m_outsideSince;
};
