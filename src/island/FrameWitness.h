#pragma once

#include "island/FrameState.h"
#include "widgets/LayoutResult.h"
#include "widgets/PaintKey.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

// Watches that a frame nothing asked for would have changed nothing. The frame loop skips such frames
// (nothing asked, no tween kept, no deadline due); under the witness it runs them in full instead, and each
// must produce the paint key, the animation frame and the layout result of the frame before. When it does
// not, some owner changed its state without asking, and the skipped frame would have left a stale picture:
// the witness reports which input group moved, in which stage. On with TARNLIGHT_FRAME_WITNESS=1 in the
// island's environment. Main thread only.
class FrameWitness {
public:
    // What a frame produced.
    struct Frame {
        PaintKey key;
        AnimationFrame animation;
        LayoutResult layout;
    };

    // `failed` hears each report; every distinct report is made once.
    explicit FrameWitness(std::function<void(const std::string&)> failed);

    // Whether the environment turns the witness on.
    static bool wanted(const std::function<std::optional<std::string>(const char*)>& environment);

    // This frame's result; `asked` whether the frame had any needs. A frame nothing asked for is
    // compared with the one before.
    void observe(bool asked, Frame frame);

    // What moved from `last` to `now`, as the report names it; nothing when they are the same.
    static std::optional<std::string> difference(const Frame& last, const Frame& now);

private:
    std::function<void(const std::string&)> m_failed;
    std::optional<Frame> m_last;
    std::set<std::string> m_reported;
};
