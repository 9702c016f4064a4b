#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One managed window in stacking order, with the process that says it owns it.
struct StackedWindow {
    std::uint32_t id = 0;
    std::optional<std::int64_t> ownerPID;

    bool operator==(const StackedWindow&) const = default;
};

// Bringing a desktop window to the front, for jumps to the terminal that hosts a session. Callable from
// any thread; every call gives up after a few seconds when the server does not answer.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    // The managed windows from bottom to top; nothing when no window manager keeps a stacking list.
    virtual std::optional<std::vector<StackedWindow>> stacking() const = 0;

    // Asks the window manager to raise and focus `window`, restoring it when minimised. False when the
    // window is not managed or the request did not reach the server.
    virtual bool activate(std::uint32_t window) const = 0;

    // The topmost managed window owned by one of `pids` (sorted ascending); nothing when none is.
    std::optional<std::uint32_t> topmostOwnedBy(const std::vector<std::int64_t>& pids) const;
};
