#pragma once

#include "foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

// What the shake detector reads of the desktop 30 times a second while it is armed: the left button,
// a press counter, the pointer and the drag generation. Linux has no drag pasteboard with a change
// count, so the generation counts new owners of the drag selection. Main thread only.
class DragProbe {
public:
    virtual ~DragProbe() = default;

    // False where the facilities are missing; the shake then stays disarmed.
    virtual bool available() const = 0;

    // Reads the button, the press counter and the pointer together, then whatever the desktop reported
    // since the last call. Everything below answers from that reading.
    virtual void refresh() = 0;
    virtual bool leftButtonHeld() const = 0;
    // Left-button presses seen so far; while the button is held it names the current press.
    virtual std::uint32_t pressNumber() const = 0;
    // Screen points, y up from the primary screen's bottom edge.
    virtual PointF pointer() const = 0;
    // Rises each time a new drag takes the drag selection.
    virtual std::int64_t generation() const = 0;
    // Whether the drag of `generation` offers files ("text/uri-list"); false once a newer drag began.
    virtual bool holdsFiles(std::int64_t generation) = 0;

    // The X11 probe when the program runs on xcb with XFixes and XInput 2.2; otherwise one that is not
    // available, after one log line.
    static std::shared_ptr<DragProbe> system();
};

// A probe a test drives by hand.
class FakeDragProbe final : public DragProbe {
public:
    bool isAvailable = true;
    bool held = false;
    std::uint32_t press = 0;
    PointF location;
    std::int64_t drag = 0;
    bool files = true;
    int refreshes = 0;
    int fileChecks = 0;

    bool available() const override { return isAvailable; }
    void refresh() override { ++refreshes; }
    bool leftButtonHeld() const override { return held; }
    std::uint32_t pressNumber() const override { return press; }
    PointF pointer() const override { return location; }
    std::int64_t generation() const override { return drag; }
    bool holdsFiles(std::int64_t generation) override
    {
        ++fileChecks;
        return files && generation == drag;
    }

    // A new press of the left button.
    void pressDown()
    {
        ++press;
        held = true;
    }
    void release() { held = false; }
};
