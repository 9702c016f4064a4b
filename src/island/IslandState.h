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


// Every piece of per-island state the frame loop and the island's parts read and write each frame,
// with the values a fresh island starts from. Plain data: behaviour lives in the controller's parts.
// Times are island time (seconds of uptime) unless named otherwise.
struct IslandState {
    // Agent sessions, asking and approvals.
    std::optional<std::uint32_t> shownID;
    std::map<std::uint32_t, Tween> rowHover;
    Tween rowPress;
    std::optional<std::uint32_t> rowPressID;
    std::optional<QString> justAnsweredID;
    double termScroll = 0;
    double approvalScroll = 0;
    std::optional<IslandButton> hoverButton;
    std::optional<IslandButton> pressedButton;
    std::optional<IslandButton> pressedVisual;
    // The approval request shown when an Approve or Reject press began: the release decides only that one.
    std::optional<std::string> pressedRequestID;
    // Where the row press began, for telling a click from a drag.
    std::optional<PointF> rowPressStart;
    Tween buttonPress = Tween::resting(1);
    std::optional<ApprovalView> approvalShown;
    std::optional<ApprovalRequest> approvalRequest;
    int approvalCount = 0;
    Tween approvalFade;
};
