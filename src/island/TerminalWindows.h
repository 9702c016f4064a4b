#pragma once

#include "foundation/Geometry.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One source of a session row: a terminal window with its number and title, or (id with bit 31 set) a
// synthetic row standing for a session without a listed window.
struct TerminalWindow {
    std::uint32_t id = 0;
    QString title;

    bool operator==(const TerminalWindow&) const = default;
};

// How an island reaches the terminal window list, which lives with the agent sessions above it: a
// synchronous read when the island starts, a read every second from the session poll that answers
// later on the main thread, and the bounds of one window for sizing the detail page. Until the real
// list is installed there are no terminal windows.
class TerminalWindowSource {
public:
    using Done = std::function<void(std::vector<TerminalWindow>)>;

    virtual ~TerminalWindowSource() = default;

    // Main thread only. `done` may never be called (a read is already in flight).
    virtual void request(double /*screenWidth*/, Done /*done*/) { }
    virtual std::vector<TerminalWindow> current(double /*screenWidth*/, const QString& /*untitled*/) const
    {
        return {};
    }
    // In the window server's coordinates: points, origin top-left, y down.
    virtual std::optional<RectF> bounds(std::uint32_t /*rowID*/) const { return std::nullopt; }
};
