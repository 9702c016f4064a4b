#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace testsupport {

// The test's own connection to a private X server, for making windows and setting or reading their
// properties directly, apart from the code under test.
class X11Client {
public:
    explicit X11Client(const std::string& display);
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool connected() const;
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const std::string& name);
    // A plain top-level window, not yet mapped.
    xcb_window_t createWindow(int x, int y, int width, int height);
    void map(xcb_window_t window);
    void destroy(xcb_window_t window);
    void resize(xcb_window_t window, int width, int height);
    void setProperty(xcb_window_t window, const std::string& name, xcb_atom_t type, int format, const void* data,
        std::uint32_t count);
    void setCardinals(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values);
    void setText(xcb_window_t window, const std::string& name, const std::string& type, const std::string& bytes);
    // A list of atoms, named.
    void setAtoms(xcb_window_t window, const std::string& name, const std::vector<std::string>& atoms);
    void deleteProperty(xcb_window_t window, const std::string& name);
    // The 32-bit items of a property, whatever its type; nothing when unset.
    std::optional<std::vector<std::uint32_t>> items(xcb_window_t window, const std::string& name);

    // Requests to the window manager, as a client or a pager sends them (EWMH client messages to the
    // root window): add or remove a _NET_WM_STATE of a mapped window, and activate one.
    enum class StateChange : std::uint32_t { remove = 0, add = 1 };
    void requestState(xcb_window_t window, StateChange change, const std::string& state);
    void requestActivation(xcb_window_t window);

    // Takes a manager selection (say _NET_SYSTEM_TRAY_S0) for `window` and tells the clients on the root
    // window, as a tray or another manager does when it starts. False when the server kept another owner.
    bool acquireManagerSelection(xcb_window_t window, const std::string& selection);
    // The client messages of type `type` sent to this connection's windows since the last call, oldest
    // first; other events read meanwhile are dropped.
    std::vector<xcb_client_message_event_t> takeClientMessages(const std::string& type);

    // A client message of `type` about `window`, sent to `destination` alone, as one client tells
    // another (no event mask: the destination's own client receives it).
    void sendClientMessage(
        xcb_window_t destination, xcb_window_t window, const std::string& type, const std::vector<std::uint32_t>& data);

    // A RandR monitor of no output over this rectangle of the root window (pixels), as `xrandr
    // --setmonitor NAME WxH+X+Y none` makes one. The server drops it with this connection.
    bool addMonitor(const std::string& name, int x, int y, int width, int height);

    xcb_window_t parent(xcb_window_t window);
    // x and y relative to the parent, outside the border; width and height inside it.
    std::optional<xcb_get_geometry_reply_t> geometry(xcb_window_t window);
    void sync();

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The rectangles of a window's bounding or input shape as the server holds them (window pixels); none
// when the window is gone.
std::vector<xcb_rectangle_t> shapeRectangles(xcb_connection_t* c, xcb_window_t window, xcb_shape_kind_t kind);

// Polls `condition` for up to thirty seconds (a loaded machine starts programs slowly).
template <typename F> bool waitUntil(F condition)
{
    for (int i = 0; i < 1200; ++i) {
        if (condition())
            return true;
        struct timespec pause {
            0, 25'000'000
        };
        nanosleep(&pause, nullptr);
    }
    return condition();
}

}
