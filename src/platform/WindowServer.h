#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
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
    // The window manager shows it in full screen (_NET_WM_STATE_FULLSCREEN): over its whole screen, above
    // any desktop bar, whatever its bounds say.
    bool fullScreen = false;
    // The window manager shows it maximised both ways (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ): it fills
    // the work area, which on a desktop without bars is the whole screen.
    bool maximised = false;
    std::optional<QString> name;
    // The name was longer than the server's reader takes and is only its beginning.
    bool nameCut = false;

    bool operator==(const ServerWindow&) const = default;
};

// The window that has the keyboard focus, as the window manager announces it.
struct ActiveWindow {
    std::int64_t number = 0;
    // Absent when the window does not say which process owns it.
    std::optional<std::int64_t> ownerPID;

    bool operator==(const ActiveWindow&) const = default;
};

// The managed windows of the desktop, on screen or not (minimised ones included), in the server's own
// order. Callable from any thread.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // Nothing when there is no window server to ask (no display, or no window manager keeping a list).
    virtual std::optional<std::vector<ServerWindow>> windows() const = 0;
    // The same windows in stacking order, bottom first. A server without a stacking order gives its
    // own order.
    virtual std::optional<std::vector<ServerWindow>> stackedWindows() const { return windows(); }
    // Nothing when no window is active or there is no server to ask.
    virtual std::optional<ActiveWindow> activeWindow() const { return std::nullopt; }
    // Asks the window manager to activate the window, as a pager would (so no focus-stealing rule
    // refuses it). Whether the request reached the server; false for a window it does not manage.
    virtual bool activate(std::int64_t /*number*/) const { return false; }
};

// Remembers the active window before the program takes the focus (text entry, the detail page, the
// widget editor) and gives the focus back to it afterwards.
class RememberedWindow {
public:
    explicit RememberedWindow(const WindowServer& server)
        : m_server(server)
    {
    }

    // Forgets any earlier one. Windows of the program itself (`ownPID`) are not remembered: giving the
    // focus back to them would keep it.
    void remember(std::int64_t ownPID)
    {
        m_window.reset();
        std::optional<ActiveWindow> active = m_server.activeWindow();
        if (active && active->ownerPID != ownPID)
            m_window = active->number;
    }
    // Activates the remembered window once; false when none was remembered or the request failed.
    bool giveBack()
    {
        std::optional<std::int64_t> window = std::exchange(m_window, std::nullopt);
        return window && m_server.activate(*window);
    }
    std::optional<std::int64_t> remembered() const { return m_window; }

private:
    const WindowServer& m_server;
    std::optional<std::int64_t> m_window;
};
