#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A window's rectangle in the window server's coordinates: points, origin at the top-left of the
// screen area, y growing downward, frame included. A part the server did not give is absent.
struct WindowBounds {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;

    bool operator==(const WindowBounds&) const = default;
};

// One entry of the window server's list. What the server could not say, or said in the wrong form, is
// absent, so each reader decides for itself what it can do without.
struct ServerWindow {
    std::int64_t number = 0;
    std::optional<std::int64_t> ownerPID;
    // 0 for an ordinary application window; another value for docks, dialogs, menus and the like.
    std::optional<int> layer;
    std::optional<WindowBounds> bounds;
    bool onScreen = false;
    std::optional<QString> name;
    // The name was longer than the server's reader takes and is only its beginning.
    bool nameCut = false;

    bool operator==(const ServerWindow&) const = default;
};

// The managed windows of the desktop, on screen or not (minimised ones included), in the server's own
// order. Callable from any thread.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // Nothing when there is no window server to ask (no display, or no window manager keeping a list).
    virtual std::optional<std::vector<ServerWindow>> windows() const = 0;
};
