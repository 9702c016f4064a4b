#pragma once

#include "foundation/Geometry.h"
#include "island/TerminalWindows.h"
#include "island/Tween.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "records/SessionState.h"
#include "widgets/IslandButton.h"
#include "widgets/WidgetContext.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The colour fade of one row's jump button, from the state it showed to the row's current state.
struct JumpTint {
    SessionState from = SessionState::idle;
    SessionState to = SessionState::idle;
    // 0 → 1 while the colour moves; 1 is fully `to`.
    Tween fade;
};

// A jump from the detail page being watched for the terminal refusing automation.
struct JumpWatch {
    std::uint32_t id = 0;
    // Island time at which the watch ends.
    double until = 0;
    // The bridge already knew of a refusal when the jump started.
    bool wasDenied = false;

    bool operator==(const JumpWatch&) const = default;
};

// What one island's session area keeps between frames: the sessions' last states, the window list and
// the rows built from it, the approval card with its held button, and the rows' hover, press and scroll,
// with the values a fresh island starts from. Plain data, private to the island's
// SessionArea; its rows' round and builders (SessionRefresh, SessionRows, RowViewModels) are handed it.
// Main thread only.
struct SessionAreaState {
    // Session store and terminals.
    std::map<std::string, SessionState> sessionStates;
    // The last terminal window list, in window-number order.
    std::vector<TerminalWindow> rawTerminals;
    // The session rows in display order, and each row's sessions in store order (a window row without
    // sessions has no entry). Every id of rowSessions is a row.
    std::vector<TerminalWindow> terminals;
    std::map<std::uint32_t, std::vector<AgentSession>> rowSessions;
    QString terminalMapKey;
    // A round the terminal timer held back while the island moved, run once it rests.
    bool terminalsDue = false;
    // The island gave the keyboard back (and the window noted before it opened its focus) since it last
    // held the keys open.
    bool keysReleased = true;

    // The detail page: the row it shows (kept while it closes), its opening, size and scroll, the back
    // and bottom buttons' hover, when it was shown and when its row went, and the copy buttons' flash.
    // Times are island time.
    std::optional<std::uint32_t> detailID;
    Tween detailT;
    std::optional<SizeF> detailPage;
    // The island's shown layout has the page laid out.
    bool detailPageOn = false;
    double detailScroll = 0;
    Tween detailBackHover;
    Tween detailBottomHover;
    double detailShownAt = 0;
    std::optional<double> detailEndedAt;
    // The last view model seen for the detail page's row, shown while that row is gone.
    std::optional<Piece> detailSnap;
    // A jump from the page is being watched: a refusal shows longer.
    bool detailJumpArmed = false;
    // The island was closed (by the page's jump or the user): the page no longer holds it open.
    bool detailJumpCollapse = false;
    double copiedUntil = 0;
    std::optional<IslandButton> copiedButton;

    // The jump buttons: their hover, nudge, flight and colour fade by row, the row whose jump the terminal
    // refused (shown until `jumpErrorUntil`), and the watch for that refusal.
    std::map<std::uint32_t, Tween> jumpHover;
    Tween jumpNudge;
    std::optional<std::uint32_t> jumpNudgeID;
    Tween jumpFly;
    bool jumpFlyOut = false;
    bool jumpFlyBack = false;
    std::optional<std::uint32_t> jumpFlyID;
    std::map<std::uint32_t, JumpTint> jumpTint;
    std::optional<std::uint32_t> jumpErrorID;
    double jumpErrorUntil = 0;
    std::optional<JumpWatch> jumpWatch;
    // Approvals.
    // The card shown, built a moment after its request arrives (until then still the previous request's)
    // and kept while it fades out once no request waits; the request waiting for an answer, the first of
    // approvalCount; the card's fade and its diff's scroll.
    std::optional<ApprovalView> approvalShown;
    std::optional<ApprovalRequest> approvalRequest;
    int approvalCount = 0;
    Tween approvalFade;
    double approvalScroll = 0;
    // The answer shown for a row, done with once the pointer leaves and the island closes.
    std::optional<QString> justAnsweredID;
    // The approval request shown when an Approve or Reject press began: the release decides only that one.
    std::optional<std::string> pressedRequestID;
    // The button of the card or the page held down, the one drawn pressed (until its spring back has
    // run), and its press scale.
    std::optional<IslandButton> pressedButton;
    std::optional<IslandButton> pressedVisual;
    Tween buttonPress = Tween::resting(1);

    // Rows and their buttons.
    std::optional<std::uint32_t> shownID;
    // Each row's hover fade, and the pressed row with its press fade.
    std::map<std::uint32_t, Tween> rowHover;
    Tween rowPress;
    std::optional<std::uint32_t> rowPressID;
    // Where the row press began, for telling a click from a drag.
    std::optional<PointF> rowPressStart;
    // The button of the card or the page under the pointer.
    std::optional<IslandButton> hoverButton;
    // How far the rows are scrolled.
    double termScroll = 0;
};
