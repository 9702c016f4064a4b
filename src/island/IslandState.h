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
};
