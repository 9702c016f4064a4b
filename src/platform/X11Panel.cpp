#include "platform/X11Panel.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<xcb_rectangle_t> toXcb(const std::vector<QRect>& rects)
{
    std::vector<xcb_rectangle_t> out;
    out.reserve(rects.size());
    for (const QRect& r : rects) {
        if (r.isEmpty())
            continue;
        out.push_back(
            { std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()), std::uint16_t(r.height()) });
    }
    return out;
}

// Whether the window manager lists the atom in the root window's "_NET_SUPPORTED".
bool announced(xcb_connection_t* c, xcb_atom_t wanted)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return false;
    xcb_get_property_cookie_t cookie = xcb_get_property(
        c, 0, screens.data->root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Whether the default screen's root window holds a property named by the atom.
bool onRoot(xcb_connection_t* c, xcb_atom_t wanted)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem)
        return false;
    std::unique_ptr<xcb_list_properties_reply_t, decltype(&std::free)> reply(
        xcb_list_properties_reply(c, xcb_list_properties(c, screens.data->root), nullptr), &std::free);
    if (!reply)
        return false;
    const xcb_atom_t* atoms = xcb_list_properties_atoms(reply.get());
    const int count = xcb_list_properties_atoms_length(reply.get());
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

} // namespace

namespace X11Panel {

bool available()
{
    return connection() != nullptr;
}

namespace {

void keepAboveOnEveryDesktop(xcb_connection_t* c, xcb_window_t w)
{
    // On a window not yet mapped the state may be written directly; Qt adds its own states to it.
    xcb_atom_t states[] = {
        atom(c, "_NET_WM_STATE_ABOVE"),
        atom(c, "_NET_WM_STATE_STICKY"),
        atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(c, "_NET_WM_STATE_SKIP_PAGER"),
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    // Every desktop.
    std::uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
}

}

void makeDock(WId window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const auto w = xcb_window_t(window);
    xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &dock);
    keepAboveOnEveryDesktop(c, w);
    xcb_flush(c);
}

void makeFloating(WId window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    keepAboveOnEveryDesktop(c, xcb_window_t(window));
    xcb_flush(c);
}

void makeFloatingTool(WId window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const auto w = xcb_window_t(window);
    xcb_atom_t utility = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &utility);
    keepAboveOnEveryDesktop(c, w);
    xcb_flush(c);
}

void setInputShape(WId window, const std::vector<QRect>& rects)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    std::vector<xcb_rectangle_t> list = toXcb(rects);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window), 0,
        0, std::uint32_t(list.size()), list.data());
    xcb_flush(c);
}

void setBoundingShape(WId window, const std::optional<std::vector<QRect>>& rects)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    if (!rects) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window), 0, 0, XCB_PIXMAP_NONE);
    } else {
        std::vector<xcb_rectangle_t> list = toXcb(*rects);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
            xcb_window_t(window), 0, 0, std::uint32_t(list.size()), list.data());
    }
    xcb_flush(c);
}

namespace {

// The blur-behind hint's atom when the compositor takes it, else none. KWin's blur effect says so by a
// property of that name on the root window, and takes it back when the effect is turned off; a window
// manager may also list it in "_NET_SUPPORTED". Asked again after two seconds, as the effect can be
// switched while the program runs. Main thread only.
xcb_atom_t blurAtom(xcb_connection_t* c)
{
    using Clock = std::chrono::steady_clock;
    static std::optional<Clock::time_point> checkedAt;
    static xcb_atom_t blur = XCB_ATOM_NONE;
    Clock::time_point now = Clock::now();
    if (checkedAt && now - *checkedAt < std::chrono::seconds(2))
        return blur;
    checkedAt = now;
    blur = XCB_ATOM_NONE;
    const xcb_atom_t a = atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (a == XCB_ATOM_NONE)
        return blur;
    if (onRoot(c, a) || announced(c, a))
        blur = a;
    return blur;
}

}

void setBlurBehind(WId window, const std::optional<std::vector<QRect>>& rects)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t blur = blurAtom(c);
    if (blur == XCB_ATOM_NONE)
        return;
    if (!rects) {
        xcb_delete_property(c, xcb_window_t(window), blur);
    } else {
        std::vector<std::uint32_t> values;
        for (const QRect& r : *rects) {
            if (r.isEmpty())
                continue;
            values.insert(values.end(),
                { std::uint32_t(r.x()), std::uint32_t(r.y()), std::uint32_t(r.width()), std::uint32_t(r.height()) });
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window), blur, XCB_ATOM_CARDINAL, 32,
            std::uint32_t(values.size()), values.data());
    }
    xcb_flush(c);
}

bool compositingManagerRunning()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // The default screen's number is the one the display name chose; Qt opens that screen.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        std::string name(display);
        auto dot = name.rfind('.');
        auto colon = name.rfind(':');
        if (dot != std::string::npos && colon != std::string::npos && dot > colon)
            screen = std::atoi(name.c_str() + dot + 1);
    }
    std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(c, atom(c, selection.c_str()));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}


bool compositing()
{
    using Clock = std::chrono::steady_clock;
    static std::optional<Clock::time_point> checkedAt;
    static bool running = false;
    Clock::time_point now = Clock::now();
    if (!checkedAt || now - *checkedAt >= std::chrono::seconds(2)) {
        checkedAt = now;
        running = compositingManagerRunning();
    }
    return running;
}

bool blurBehindOffered()
{
    xcb_connection_t* c = connection();
    return c && blurAtom(c) != XCB_ATOM_NONE && compositing();
}

}
