#pragma once

#include "foundation/Geometry.h"
#include "widgets/PaintKey.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The animation frame of the widgets: the frame clock × 15 cut to an integer, or −1 when no widget
// animates, with the view rectangles of the animating widgets.
// Also the widgets' ticking texts (a session row's elapsed time), each a view rectangle and what it shows,
// which repaint on their own when only their text changed.
struct AnimationFrame {
    int frame = -1;
    std::vector<RectF> rects;
    struct Text {
        RectF rect;
        QString text;
        bool operator==(const Text&) const = default;
    };
    std::vector<Text> texts;
};

// What the frame loop keeps of its own between frames: the rate it asked the driver for, its clock, what
// the last repaint drew and where, and the area the paint in progress repaints. The controller alone
// writes it (IslandFrameLoop.cpp and the paint); the rest of the island reads it through
// IslandController::frame() and changes it only through the controller's repaint verbs. Main thread only.
struct FrameState {
    float frameRatePreferred = 60;
    // The driver's target time for the frame being stepped; 0 for a frame of the fallback timer.
    double frameTarget = 0;
    double lastTickTime = 0;
    // The clock step of the frame in progress, or of the last one: media time since the frame before,
    // kept within 1 ms and 50 ms.
    double lastStep = 0;
    int lastAnimTick = -1;
    // When the pointer last moved (island time), and whether the last repaint key's animated values
    // differed from the one before: with neither, a pointer resting over a still island needs no 60 Hz.
    std::optional<double> pointerMovedAt;
    bool pictureMoving = false;
    // The ticking texts as last drawn.
    std::vector<AnimationFrame::Text> lastTexts;
    std::optional<double> idleCacheSince;
    std::optional<PaintKey> lastPaintKey;
    RectF lastDirty;
    // The pieces of the last full repaint, whose bounds are `lastDirty` unless that was reset since.
    std::vector<RectF> lastAreas;
    // The last frame's started widget drag: the area of the widget under the pointer and the key of the
    // rest of what the drag changes in the picture.
    struct DragFrame {
        RectF preview;
        std::int64_t key = 0;
    };
    std::optional<DragFrame> lastDragFrame;
    // What the paint in progress repaints; everything while no paint said otherwise.
    RectF dirty = everything();

    static RectF everything()
    {
        return { -std::numeric_limits<double>::max() / 2, -std::numeric_limits<double>::max() / 2,
            std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
    }
};
