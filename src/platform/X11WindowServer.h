#pragma once

#include "platform/WindowControl.h"
#include "platform/WindowServer.h"

#include <atomic>
#include <string>

// One client window as a taskbar sees it.
struct AppWindow {
    std::uint32_t id = 0;
    std::optional<std::int64_t> ownerPID;
    // A normal (or untyped) window without _NET_WM_STATE_SKIP_TASKBAR: dialogs, docks and the like are not.
    bool ordinary = false;
    // WM_CLASS: instance name and class name.
    QString instance;
    QString wmClass;

    bool operator==(const AppWindow&) const = default;
};

// The clients in _NET_CLIENT_LIST order, and the active window.
struct AppWindows {
    std::vector<AppWindow> clients;
    std::optional<std::uint32_t> active;

    bool operator==(const AppWindows&) const = default;
};

// The window list of an X11 desktop, read over EWMH: the window manager's _NET_CLIENT_LIST (managed
// windows, mapped or not). For each client: the owner from _NET_WM_PID; layer 0 when
// _NET_WM_WINDOW_TYPE is absent or NORMAL; the number is the client window's id (X11 ids never use
// bit 31); the bounds are the client in root coordinates grown by _NET_FRAME_EXTENTS, in points; on
// screen when viewable and not _NET_WM_STATE_HIDDEN; full screen with _NET_WM_STATE_FULLSCREEN; the name
// from _NET_WM_NAME, else WM_NAME.
//
// Each thread that reads gets its own xcb connection, kept for the life of the thread, so worker
// queues and the main thread never share one and no read waits on another thread's.
//
// It also brings windows forward: the stacking order from _NET_CLIENT_LIST_STACKING, activation through
// a _NET_ACTIVE_WINDOW request with the source of a pager (2), which window managers honour without
// their focus-stealing checks and which restores a minimised window. Every reply is awaited at most
// five seconds.
class X11WindowServer : public WindowServer, public WindowControl {
public:
    enum class Order {
        clientList, // the order of _NET_CLIENT_LIST: oldest mapped first
        frontFirst, // _NET_CLIENT_LIST_STACKING from the top down, as a "which window is in front" reader needs
    };

    enum class Detail {
        full, // owner, kind, bounds, visibility and name
        names, // owner, kind and name only: four requests a window instead of nine; no bounds, never on screen
    };

    // `display` as in DISPLAY; empty means the environment's DISPLAY. Without a fixed `pixelRatio`
    // (device pixels per point) the primary screen's is used: Qt's screens belong to the main thread,
    // so a read there takes it afresh and reads on other threads use the last one taken (1 until then).
    explicit X11WindowServer(
        std::string display = {}, std::optional<double> pixelRatio = std::nullopt, Order order = Order::clientList,
        Detail detail = Detail::full);

    std::optional<std::vector<ServerWindow>> windows() const override;
    // The same per window, from _NET_CLIENT_LIST_STACKING.
    std::optional<std::vector<ServerWindow>> stackedWindows() const override;
    // _NET_ACTIVE_WINDOW of the root, with its _NET_WM_PID.
    std::optional<ActiveWindow> activeWindow() const override;
    // The stacking read above, reduced to windows and owners.
    std::optional<std::vector<StackedWindow>> stacking() const override;
    // The clients with their WM_CLASS and taskbar standing, and the active window, for the launcher.
    std::optional<AppWindows> appWindows() const;
    // Both ask the window manager the same way (below); a number that is no X11 id, or a window
    // the window manager does not manage, is refused. A literal needs its type spelt out, as both
    // take an integer.
    bool activate(std::uint32_t window) const override;
    bool activate(std::int64_t number) const override;

    double pixelRatio() const { return m_pixelRatio.load(); }

    // The desktop the program runs on.
    static const X11WindowServer& system();

private:
    void refreshPixelRatio() const;

    std::string m_display;
    Order m_order = Order::clientList;
    Detail m_detail = Detail::full;
    bool m_fixedRatio = false;
    mutable std::atomic<double> m_pixelRatio { 1 };
};
