#pragma once

#include "cat/CatState.h"
#include "foundation/ChatApp.h"
#include "foundation/Geometry.h"
#include "foundation/IslandOpenIntent.h"
#include "island/FrameState.h"
#include "island/IslandHover.h"
#include "island/SnapshotImage.h"
#include "island/TerminalWindows.h"
#include "island/Tween.h"
#include "records/AgentSession.h"
#include "records/ApprovalRequest.h"
#include "records/SessionState.h"
#include "sessions/Notice.h"
#include "widgets/DampedRect.h"
#include "widgets/IslandButton.h"
#include "widgets/LayoutModel.h"
#include "widgets/LayoutResult.h"
#include "widgets/PaintKey.h"
#include "widgets/WidgetContext.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <memory>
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

// Every piece of per-island state the frame loop and the island's parts read and write each frame,
// with the values a fresh island starts from. Plain data: behaviour lives in the controller's parts.
// Times are island time (seconds of uptime) unless named otherwise.
struct IslandState {
    // Agent sessions, asking and approvals.
    std::optional<std::uint32_t> detailID;
    Tween detailT;
    std::optional<SizeF> detailPage;
    bool detailPageOn = false;
    double detailScroll = 0;
    Tween detailBackHover;
    Tween detailBottomHover;
    double detailShownAt = 0;
    std::optional<double> detailEndedAt;
    // The last view model seen for the detail page's row, shown while that row is gone.
    std::optional<Piece> detailSnap;
    bool detailJumpArmed = false;
    bool detailJumpCollapse = false;
    double copiedUntil = 0;
    std::optional<IslandButton> copiedButton;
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
