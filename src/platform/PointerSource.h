#pragma once

#include "foundation/Geometry.h"

#include <memory>

// The pointer as the island reads it every frame: its place in screen points, y up from the primary
// screen's bottom edge, and whether the primary button is held.
struct PointerState {
    PointF location;
    bool primaryButtonDown = false;

    bool operator==(const PointerState&) const = default;
};

class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual PointerState query() = 0;

    // The pointer of the running display: the X11 server's when the program runs on xcb, otherwise
    // Qt's cursor position with no button known.
    static std::shared_ptr<PointerSource> system();
};

// A pointer that stays where a test puts it.
class FakePointerSource final : public PointerSource {
public:
    PointerState state;
    PointerState query() override { return state; }
};
