#pragma once

#include "foundation/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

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

    // Calls `onActivity` whenever the source learns that the pointer moved or a button changed, on the
    // main thread and before the next query sees it; the returned number stops it with unwatch(). A
    // source that learns nothing by itself never calls it.
    int watchActivity(std::function<void()> onActivity);
    void unwatch(int watch);
    // Whether the watchers hear of the moves and buttons that matter: false for a display that gives no
    // raw pointer events, whose pointer must be read again and again to be followed at all.
    virtual bool hearsMoves() const { return true; }

protected:
    // Tells every watcher that the pointer moved or a button changed.
    void noteActivity();

private:
    struct Watch {
        int id = 0;
        std::function<void()> onActivity;
    };
    std::vector<Watch> m_watches;
    int m_lastWatch = 0;

public:

    // The pointer of the running display: the X11 server's when the program runs on xcb, otherwise
    // Qt's cursor position with no button known.
    static std::shared_ptr<PointerSource> system();
};

// A pointer that stays where a test puts it. A test that moves it through set() is heard as a real
// pointer's move would be; one that writes `state` moves it unheard, as a warp does.
class FakePointerSource final : public PointerSource {
public:
    PointerState state;
    PointerState query() override { return state; }
    void set(PointerState to)
    {
        state = to;
        noteActivity();
    }
};
