#include "support/X11Client.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

namespace testsupport {

X11Client::X11Client(const std::string& display)
{
    m_c = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(m_c))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

X11Client::~X11Client()
{
    xcb_disconnect(m_c);
}

bool X11Client::connected() const
{
    return m_c && !xcb_connection_has_error(m_c);
}

xcb_atom_t X11Client::atom(const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

xcb_window_t X11Client::createWindow(int x, int y, int width, int height)
{
    xcb_window_t w = xcb_generate_id(m_c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height),
        0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return w;
}

void X11Client::map(xcb_window_t window)
{
    xcb_map_window(m_c, window);
    xcb_flush(m_c);
}

void X11Client::destroy(xcb_window_t window)
{
    xcb_destroy_window(m_c, window);
    xcb_flush(m_c);
}

void X11Client::resize(xcb_window_t window, int width, int height)
{
    const uint32_t values[] = { uint32_t(width), uint32_t(height) };
    xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(m_c);
}

void X11Client::setProperty(
    xcb_window_t window, const std::string& name, xcb_atom_t type, int format, const void* data, std::uint32_t count)
{
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(name), type, uint8_t(format), count, data);
    xcb_flush(m_c);
}

void X11Client::setCardinals(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values)
{
    setProperty(window, name, XCB_ATOM_CARDINAL, 32, values.data(), std::uint32_t(values.size()));
}

void X11Client::setText(xcb_window_t window, const std::string& name, const std::string& type, const std::string& bytes)
{
    setProperty(window, name, atom(type), 8, bytes.data(), std::uint32_t(bytes.size()));
}

void X11Client::setAtoms(xcb_window_t window, const std::string& name, const std::vector<std::string>& atoms)
{
    std::vector<xcb_atom_t> values;
    for (const std::string& a : atoms)
        values.push_back(atom(a));
    setProperty(window, name, XCB_ATOM_ATOM, 32, values.data(), std::uint32_t(values.size()));
}

namespace {

void sendToRoot(
    xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

}

void X11Client::requestState(xcb_window_t window, StateChange change, const std::string& state)
{
    // The last item names the source: 2, a pager or a user's tool, which no window manager refuses.
    sendToRoot(m_c, m_root, window, atom("_NET_WM_STATE"), { std::uint32_t(change), atom(state), 0, 2, 0 });
}

void X11Client::requestActivation(xcb_window_t window)
{
    sendToRoot(m_c, m_root, window, atom("_NET_ACTIVE_WINDOW"), { 2, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 });
}

void X11Client::sendClientMessage(
    xcb_window_t destination, xcb_window_t window, const std::string& type, const std::vector<std::uint32_t>& data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 5), event.data.data32);
    xcb_send_event(m_c, 0, destination, 0, reinterpret_cast<const char*>(&event));
    xcb_flush(m_c);
}

bool X11Client::addMonitor(const std::string& name, int x, int y, int width, int height)
{
    xcb_randr_monitor_info_t monitor {};
    monitor.name = atom(name);
    monitor.x = std::int16_t(x);
    monitor.y = std::int16_t(y);
    monitor.width = std::uint16_t(width);
    monitor.height = std::uint16_t(height);
    // About 96 dots an inch.
    monitor.width_in_millimeters = std::uint32_t(width * 254 / 960);
    monitor.height_in_millimeters = std::uint32_t(height * 254 / 960);
    // The request is put together here: libxcb-randr 1.15's xcb_randr_set_monitor hands the connection an
    // iovec it never set, which breaks the connection on some call or other.
    xcb_randr_set_monitor_request_t head {};
    head.window = m_root;
    iovec parts[4];
    parts[2].iov_base = &head;
    parts[2].iov_len = sizeof(head);
    parts[3].iov_base = &monitor;
    parts[3].iov_len = sizeof(monitor);
    xcb_protocol_request_t request { 2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1 };
    xcb_void_cookie_t cookie { xcb_send_request(m_c, XCB_REQUEST_CHECKED, parts + 2, &request) };
    xcb_generic_error_t* error = xcb_request_check(m_c, cookie);
    const bool ok = !error && !xcb_connection_has_error(m_c);
    std::free(error);
    return ok;
}

void X11Client::deleteProperty(xcb_window_t window, const std::string& name)
{
    xcb_delete_property(m_c, window, atom(name));
    xcb_flush(m_c);
}

std::optional<std::vector<std::uint32_t>> X11Client::items(xcb_window_t window, const std::string& name)
{
    auto* reply = xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::optional<std::vector<std::uint32_t>> out;
    if (reply && reply->type != XCB_ATOM_NONE && reply->format == 32) {
        auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        out.emplace(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

bool X11Client::acquireManagerSelection(xcb_window_t window, const std::string& selection)
{
    const xcb_atom_t name = atom(selection);
    xcb_set_selection_owner(m_c, window, name, XCB_CURRENT_TIME);
    auto* reply = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, name), nullptr);
    const bool owned = reply && reply->owner == window;
    std::free(reply);
    if (!owned)
        return false;
    // The MANAGER announcement clients wait for: time, selection, owner.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_root;
    event.type = atom("MANAGER");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = name;
    event.data.data32[2] = window;
    xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    xcb_flush(m_c);
    return true;
}

std::vector<xcb_client_message_event_t> X11Client::takeClientMessages(const std::string& type)
{
    const xcb_atom_t wanted = atom(type);
    std::vector<xcb_client_message_event_t> out;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == wanted)
                out.push_back(*message);
        }
        std::free(event);
    }
    return out;
}

xcb_window_t X11Client::parent(xcb_window_t window)
{
    auto* reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
    xcb_window_t p = reply ? reply->parent : XCB_WINDOW_NONE;
    std::free(reply);
    return p;
}

std::optional<xcb_get_geometry_reply_t> X11Client::geometry(xcb_window_t window)
{
    auto* reply = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
    std::optional<xcb_get_geometry_reply_t> out;
    if (reply)
        out = *reply;
    std::free(reply);
    return out;
}

void X11Client::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

std::vector<xcb_rectangle_t> shapeRectangles(xcb_connection_t* c, xcb_window_t window, xcb_shape_kind_t kind)
{
    xcb_shape_get_rectangles_reply_t* reply
        = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
    std::vector<xcb_rectangle_t> rects;
    if (reply) {
        const xcb_rectangle_t* first = xcb_shape_get_rectangles_rectangles(reply);
        rects.assign(first, first + xcb_shape_get_rectangles_rectangles_length(reply));
    }
    std::free(reply);
    return rects;
}

}
