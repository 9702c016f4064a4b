#pragma once

#include "foundation/Geometry.h"
#include "island/TerminalWindows.h"
#include "island/Tween.h"
#include "records/AgentSession.h"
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
// the rows built from it, with the values a fresh island starts from. Plain data, private to the island's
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
    // The frames the area has stepped: a further island polls the approvals on every 15th, the cat takes
    // its full mood step on every 30th.
    double sessionTick = 0;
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
};
