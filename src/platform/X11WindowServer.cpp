#include "platform/X11WindowServer.h"

#include "records/Utf8.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <type_traits>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcbext.h>

namespace {

// Window names are capped (in 32-bit units, as X counts them): a title longer than 64 KiB is cut
// there. Lists of atoms and the client list have caps of their own.
constexpr std::uint32_t nameUnits = 16 * 1024;
constexpr std::uint32_t atomListUnits = 64;
constexpr std::uint32_t clientListUnits = 64 * 1024;
// How long one read or request may wait for the server.
constexpr std::chrono::milliseconds callTimeout { 5000 };

struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    int screenNumber = 0;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    // Replies of one call are awaited until then; a server that stops answering (grabbed by another
    // client, or hung) costs one call its time-out.
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (c)
            xcb_disconnect(c);
    }

    bool broken() const { return !c || xcb_connection_has_error(c); }

    void startCall()
    {
        deadline = std::chrono::steady_clock::now() + callTimeout;
        timedOut = false;
    }
};

// Each message once per process: a desktop without X asks again every second.
void logOnce(std::once_flag& flag, const char* message, const std::string& display)
{
    std::call_once(flag, [&] {
        const char* environment = std::getenv("DISPLAY");
        std::string shown = !display.empty() ? display : environment ? environment : "DISPLAY not set";
        qInfo("window list: %s (%s)", message, shown.c_str());
    });
}

std::once_flag noDisplayLogged;
std::once_flag noListLogged;

std::unique_ptr<Connection> connect(const std::string& display)
{
    auto conn = std::make_unique<Connection>();
    int screenNumber = 0;
    conn->c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (conn->broken()) {
        logOnce(noDisplayLogged, "no X display, so no windows are listed", display);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    conn->root = screens.data->root;
    conn->screenNumber = screenNumber;

    static const char compound[] = "COMPOUND_TEXT";
    auto compoundCookie = xcb_intern_atom(conn->c, 0, sizeof compound - 1, compound);
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn->c, &conn->ewmh);
    conn->ewmhReady = xcb_ewmh_init_atoms_replies(&conn->ewmh, cookies, nullptr) != 0;
    if (auto* reply = xcb_intern_atom_reply(conn->c, compoundCookie, nullptr)) {
        conn->compoundText = reply->atom;
        std::free(reply);
    }
    if (!conn->ewmhReady || conn->broken())
        return nullptr;
    return conn;
}

// The reading thread's connection to `display`, made on first use and made again once broken (the
// server went away, or another one now answers under the same name).
Connection* threadConnection(const std::string& display, bool fresh)
{
    thread_local std::map<std::string, std::unique_ptr<Connection>> connections;
    auto& slot = connections[display];
    if (fresh || (slot && slot->broken()))
        slot.reset();
    if (!slot)
        slot = connect(display);
    return slot.get();
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the answer to request `sequence` until the connection's deadline. A window destroyed while
// we read answers BadWindow: an absent answer, not a failure. Past the deadline this and every further
// answer of the call is absent; their replies are discarded when they come, so the connection stays
// usable once the server answers again. (Making a new connection would wait, unbounded, on a server
// that does not answer.)
void* awaitReply(Connection& conn, unsigned sequence)
{
    if (conn.timedOut) {
        xcb_discard_reply(conn.c, sequence);
        return nullptr;
    }
    xcb_flush(conn.c);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(conn.c, sequence, &reply, &error)) {
            std::free(error);
            return reply;
        }
        if (xcb_connection_has_error(conn.c))
            return nullptr;
        auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(conn.deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0) {
            conn.timedOut = true;
            xcb_discard_reply(conn.c, sequence);
            return nullptr;
        }
        pollfd wait { xcb_get_file_descriptor(conn.c), POLLIN, 0 };
        ::poll(&wait, 1, int(left));
    }
}

template <typename Cookie, typename ReplyFunction> auto collect(Connection& conn, Cookie cookie, ReplyFunction)
{
    using T
        = std::remove_pointer_t<std::invoke_result_t<ReplyFunction, xcb_connection_t*, Cookie, xcb_generic_error_t**>>;
    return Reply<T>(static_cast<T*>(awaitReply(conn, cookie.sequence)), &std::free);
}

Reply<xcb_get_property_reply_t> propertyReply(Connection& conn, xcb_get_property_cookie_t cookie)
{
    return collect(conn, cookie, xcb_get_property_reply);
}

// The 32-bit items of a property of that type; nothing when it is unset or has another type or format.
std::optional<std::vector<std::uint32_t>> items32(const xcb_get_property_reply_t* reply, xcb_atom_t type)
{
    if (!reply || reply->type != type || reply->format != 32)
        return std::nullopt;
    int length = xcb_get_property_value_length(reply) / 4;
    auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    return std::vector<std::uint32_t>(values, values + length);
}

std::optional<QString> utf8Name(const xcb_get_property_reply_t* reply)
{
    auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    std::string_view text(bytes, std::size_t(xcb_get_property_value_length(reply)));
    // A name cut at the cap may end inside a character.
    if (reply->bytes_after > 0)
        text = utf8::dropIncompleteTail(text);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> name(
    const Connection& conn, const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* wmName)
{
    if (netName && netName->format == 8 && netName->type == conn.ewmh.UTF8_STRING)
        return utf8Name(netName);
    if (!wmName || wmName->format != 8)
        return std::nullopt;
    if (wmName->type == conn.ewmh.UTF8_STRING)
        return utf8Name(wmName);
    // STRING is Latin-1 by definition; compound text in practice is too for the names terminals set,
    // and its escape sequences for other character sets show as themselves rather than being lost.
    if (wmName->type == XCB_ATOM_STRING || (conn.compoundText != XCB_ATOM_NONE && wmName->type == conn.compoundText)) {
        auto* bytes = static_cast<const char*>(xcb_get_property_value(wmName));
        return QString::fromLatin1(bytes, xcb_get_property_value_length(wmName));
    }
    return std::nullopt;
}

// EWMH lists a window's types in order of preference; the first one we know decides, and a window
// without a known type is an ordinary one.
std::optional<int> layer(const Connection& conn, const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->type == XCB_ATOM_NONE)
        return 0;
    auto types = items32(reply, XCB_ATOM_ATOM);
    if (!types)
        return std::nullopt;
    const xcb_ewmh_connection_t& e = conn.ewmh;
    const xcb_atom_t known[] = { e._NET_WM_WINDOW_TYPE_DESKTOP, e._NET_WM_WINDOW_TYPE_DOCK,
        e._NET_WM_WINDOW_TYPE_TOOLBAR, e._NET_WM_WINDOW_TYPE_MENU, e._NET_WM_WINDOW_TYPE_UTILITY,
        e._NET_WM_WINDOW_TYPE_SPLASH, e._NET_WM_WINDOW_TYPE_DIALOG, e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
        e._NET_WM_WINDOW_TYPE_POPUP_MENU, e._NET_WM_WINDOW_TYPE_TOOLTIP, e._NET_WM_WINDOW_TYPE_NOTIFICATION,
        e._NET_WM_WINDOW_TYPE_COMBO, e._NET_WM_WINDOW_TYPE_DND };
    for (xcb_atom_t type : *types) {
        if (type == e._NET_WM_WINDOW_TYPE_NORMAL)
            return 0;
        if (std::find(std::begin(known), std::end(known), type) != std::end(known))
            return 1;
    }
    return 0;
}

struct Pending {
    xcb_window_t window;
    xcb_get_property_cookie_t pid, type, extents, state, netName, wmName;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

enum class ClientList {
    managed, // _NET_CLIENT_LIST, in the order the windows were managed
    stacking, // _NET_CLIENT_LIST_STACKING, bottom first
};

// One round trip for the client list, then every request for every client sent before the first
// answer is awaited, so 50 windows cost about two round trips, not 400.
std::optional<std::vector<ServerWindow>> readWindows(
    Connection& conn, const std::string& display, double ratio, ClientList which, bool namesOnly = false)
{
    xcb_connection_t* c = conn.c;
    const xcb_ewmh_connection_t& e = conn.ewmh;
    xcb_atom_t listAtom = which == ClientList::managed ? e._NET_CLIENT_LIST : e._NET_CLIENT_LIST_STACKING;
    auto list = propertyReply(conn, xcb_get_property(c, 0, conn.root, listAtom, XCB_ATOM_WINDOW, 0, clientListUnits));
    auto clients = items32(list.get(), XCB_ATOM_WINDOW);
    if (!clients) {
        if (!xcb_connection_has_error(c) && which == ClientList::managed)
            logOnce(noListLogged, "no window manager keeps _NET_CLIENT_LIST, so no windows are listed", display);
        return std::nullopt;
    }

    std::vector<Pending> pending;
    pending.reserve(clients->size());
    for (xcb_window_t w : *clients) {
        Pending p {};
        p.window = w;
        p.pid = xcb_get_property(c, 0, w, e._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1);
        p.type = xcb_get_property(c, 0, w, e._NET_WM_WINDOW_TYPE, XCB_GET_PROPERTY_TYPE_ANY, 0, atomListUnits);
        p.netName = xcb_get_property(c, 0, w, e._NET_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, nameUnits);
        p.wmName = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, nameUnits);
        if (!namesOnly) {
            p.extents = xcb_get_property(c, 0, w, e._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4);
            p.state = xcb_get_property(c, 0, w, e._NET_WM_STATE, XCB_ATOM_ATOM, 0, atomListUnits);
            p.attributes = xcb_get_window_attributes(c, w);
            p.geometry = xcb_get_geometry(c, w);
            p.origin = xcb_translate_coordinates(c, w, conn.root, 0, 0);
        }
        pending.push_back(p);
    }

    std::vector<ServerWindow> windows;
    windows.reserve(pending.size());
    for (const Pending& p : pending) {
        // Every reply is collected, whatever came before, so none is left queued on the connection.
        auto pid = propertyReply(conn, p.pid);
        auto type = propertyReply(conn, p.type);
        auto netName = propertyReply(conn, p.netName);
        auto wmName = propertyReply(conn, p.wmName);
        auto readName = [&](ServerWindow& window) {
            window.name = name(conn, netName.get(), wmName.get());
            const bool fromNetName = netName && netName->format == 8 && netName->type == e.UTF8_STRING;
            const xcb_get_property_reply_t* named = fromNetName ? netName.get() : wmName.get();
            window.nameCut = window.name && named && named->bytes_after > 0;
        };
        if (namesOnly) {
            ServerWindow window;
            window.number = p.window;
            if (auto values = items32(pid.get(), XCB_ATOM_CARDINAL); values && values->size() == 1)
                window.ownerPID = (*values)[0];
            window.layer = layer(conn, type.get());
            readName(window);
            windows.push_back(std::move(window));
            continue;
        }
        auto extents = propertyReply(conn, p.extents);
        auto state = propertyReply(conn, p.state);
        auto attributes = collect(conn, p.attributes, xcb_get_window_attributes_reply);
        auto geometry = collect(conn, p.geometry, xcb_get_geometry_reply);
        auto origin = collect(conn, p.origin, xcb_translate_coordinates_reply);
        // Destroyed while we read: gone from the list, not a failure of it.
        if (!attributes || !geometry || !origin)
            continue;

        ServerWindow window;
        window.number = p.window;
        if (auto values = items32(pid.get(), XCB_ATOM_CARDINAL); values && values->size() == 1)
            window.ownerPID = (*values)[0];
        window.layer = layer(conn, type.get());

        double left = 0, right = 0, top = 0, bottom = 0;
        if (auto values = items32(extents.get(), XCB_ATOM_CARDINAL); values && values->size() == 4) {
            left = (*values)[0];
            right = (*values)[1];
            top = (*values)[2];
            bottom = (*values)[3];
        }
        const double border = geometry->border_width;
        window.bounds = WindowBounds {
            (origin->dst_x - border - left) / ratio,
            (origin->dst_y - border - top) / ratio,
            (geometry->width + 2 * border + left + right) / ratio,
            (geometry->height + 2 * border + top + bottom) / ratio,
        };

        bool hidden = false;
        if (auto states = items32(state.get(), XCB_ATOM_ATOM)) {
            auto has = [&](xcb_atom_t atom) { return std::find(states->begin(), states->end(), atom) != states->end(); };
            hidden = has(e._NET_WM_STATE_HIDDEN);
            window.fullScreen = has(e._NET_WM_STATE_FULLSCREEN);
            window.maximised = has(e._NET_WM_STATE_MAXIMIZED_VERT) && has(e._NET_WM_STATE_MAXIMIZED_HORZ);
        }
        window.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;
        readName(window);
        windows.push_back(std::move(window));
    }
    if (conn.broken() || conn.timedOut)
        return std::nullopt;
    return windows;
}

}

X11WindowServer::X11WindowServer(std::string display, std::optional<double> pixelRatio, Order order, Detail detail)
    : m_display(std::move(display))
    , m_order(order)
    , m_detail(detail)
{
    if (pixelRatio && std::isfinite(*pixelRatio) && *pixelRatio > 0) {
        m_fixedRatio = true;
        m_pixelRatio = *pixelRatio;
    }
    refreshPixelRatio();
}

void X11WindowServer::refreshPixelRatio() const
{
    if (m_fixedRatio)
        return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        double ratio = screen->devicePixelRatio();
        if (std::isfinite(ratio) && ratio > 0)
            m_pixelRatio = ratio;
    }
}

namespace {

// Runs a call on the thread's connection, its replies awaited until the call's time-out; when the
// connection died under it (a restarted server), once more on a fresh one.
template <typename Call> std::invoke_result_t<Call, Connection&> withConnection(const std::string& display, Call call)
{
    Connection* conn = threadConnection(display, false);
    if (!conn)
        return {};
    conn->startCall();
    auto result = call(*conn);
    if (!result && conn->broken()) {
        conn = threadConnection(display, true);
        if (conn) {
            conn->startCall();
            result = call(*conn);
        }
    }
    return result;
}

std::optional<ActiveWindow> readActive(Connection& conn)
{
    xcb_connection_t* c = conn.c;
    const xcb_ewmh_connection_t& e = conn.ewmh;
    auto reply = propertyReply(conn, xcb_get_property(c, 0, conn.root, e._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1));
    auto values = items32(reply.get(), XCB_ATOM_WINDOW);
    if (!values || values->size() != 1 || (*values)[0] == XCB_WINDOW_NONE)
        return std::nullopt;
    ActiveWindow active;
    active.number = (*values)[0];
    auto pid = propertyReply(
        conn, xcb_get_property(c, 0, xcb_window_t(active.number), e._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
    if (auto pids = items32(pid.get(), XCB_ATOM_CARDINAL); pids && pids->size() == 1)
        active.ownerPID = (*pids)[0];
    if (conn.broken() || conn.timedOut)
        return std::nullopt;
    return active;
}

// The client list as a taskbar shows it: every client with its owner, whether it is an ordinary
// application window (a normal or untyped window not asking to stay off the taskbar) and its WM_CLASS
// instance and class; the active window beside. Requests for all clients go out before the first answer
// is awaited.
std::optional<AppWindows> readAppWindows(Connection& conn)
{
    xcb_connection_t* c = conn.c;
    const xcb_ewmh_connection_t& e = conn.ewmh;
    auto list = propertyReply(conn, xcb_get_property(c, 0, conn.root, e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, clientListUnits));
    auto clients = items32(list.get(), XCB_ATOM_WINDOW);
    if (!clients)
        return std::nullopt;
    struct Asked {
        xcb_window_t window;
        xcb_get_property_cookie_t pid, type, state, wmClass;
    };
    std::vector<Asked> asked;
    asked.reserve(clients->size());
    for (xcb_window_t w : *clients)
        asked.push_back({ w, xcb_get_property(c, 0, w, e._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, w, e._NET_WM_WINDOW_TYPE, XCB_GET_PROPERTY_TYPE_ANY, 0, atomListUnits),
            xcb_get_property(c, 0, w, e._NET_WM_STATE, XCB_ATOM_ATOM, 0, atomListUnits),
            xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256) });
    AppWindows result;
    for (const Asked& a : asked) {
        auto pid = propertyReply(conn, a.pid);
        auto type = propertyReply(conn, a.type);
        auto state = propertyReply(conn, a.state);
        auto wmClass = propertyReply(conn, a.wmClass);
        AppWindow window;
        window.id = a.window;
        if (auto values = items32(pid.get(), XCB_ATOM_CARDINAL); values && values->size() == 1)
            window.ownerPID = (*values)[0];
        bool skipTaskbar = false;
        if (auto states = items32(state.get(), XCB_ATOM_ATOM))
            skipTaskbar = std::find(states->begin(), states->end(), e._NET_WM_STATE_SKIP_TASKBAR) != states->end();
        window.ordinary = layer(conn, type.get()) == 0 && !skipTaskbar;
        if (wmClass && wmClass->format == 8) {
            // Two NUL-terminated strings: the instance, then the class.
            const char* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const int length = xcb_get_property_value_length(wmClass.get());
            const QList<QByteArray> parts = QByteArray(bytes, length).split('\0');
            if (!parts.isEmpty())
                window.instance = QString::fromLatin1(parts[0]);
            if (parts.size() > 1)
                window.wmClass = QString::fromLatin1(parts[1]);
        }
        result.clients.push_back(std::move(window));
    }
    if (auto active = readActive(conn))
        result.active = std::uint32_t(active->number);
    if (conn.broken() || conn.timedOut)
        return std::nullopt;
    return result;
}

// A _NET_ACTIVE_WINDOW request for a managed window, with source indication 2: a pager or taskbar
// acting for the user, which window managers obey without their focus-stealing checks (and which
// restores a minimised window). True once the request has reached the server.
bool requestActivation(Connection& conn, xcb_window_t window)
{
    xcb_connection_t* c = conn.c;
    const xcb_ewmh_connection_t& e = conn.ewmh;
    auto listCookie = xcb_get_property(c, 0, conn.root, e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, clientListUnits);
    auto activeCookie = xcb_get_property(c, 0, conn.root, e._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    auto list = propertyReply(conn, listCookie);
    auto active = propertyReply(conn, activeCookie);
    auto clients = items32(list.get(), XCB_ATOM_WINDOW);
    if (!clients || std::find(clients->begin(), clients->end(), window) == clients->end())
        return false;
    xcb_window_t current = XCB_WINDOW_NONE;
    if (auto values = items32(active.get(), XCB_ATOM_WINDOW); values && values->size() == 1)
        current = (*values)[0];
    xcb_ewmh_request_change_active_window(
        &conn.ewmh, conn.screenNumber, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, current);
    // A round trip, so the request has reached the server when we say it was made.
    auto sync = collect(conn, xcb_get_input_focus(c), xcb_get_input_focus_reply);
    return sync && !conn.broken() && !conn.timedOut;
}
}

std::optional<std::vector<ServerWindow>> X11WindowServer::windows() const
{
    refreshPixelRatio();
    const double ratio = m_pixelRatio.load();
    if (m_order == Order::frontFirst) {
        // The stacking list runs bottom to top; front first is its reverse.
        auto windows = withConnection(m_display, [&](Connection& conn) {
            return readWindows(conn, m_display, ratio, ClientList::stacking, m_detail == Detail::names);
        });
        if (windows)
            std::reverse(windows->begin(), windows->end());
        return windows;
    }
    return withConnection(m_display, [&](Connection& conn) {
        return readWindows(conn, m_display, ratio, ClientList::managed, m_detail == Detail::names);
    });
}

std::optional<std::vector<ServerWindow>> X11WindowServer::stackedWindows() const
{
    refreshPixelRatio();
    const double ratio = m_pixelRatio.load();
    return withConnection(
        m_display, [&](Connection& conn) { return readWindows(conn, m_display, ratio, ClientList::stacking); });
}

std::optional<ActiveWindow> X11WindowServer::activeWindow() const
{
    return withConnection(m_display, readActive);
}

std::optional<std::vector<StackedWindow>> X11WindowServer::stacking() const
{
    auto stacked = stackedWindows();
    if (!stacked)
        return std::nullopt;
    std::vector<StackedWindow> windows;
    windows.reserve(stacked->size());
    for (const ServerWindow& window : *stacked)
        windows.push_back({ std::uint32_t(window.number), window.ownerPID });
    return windows;
}

std::optional<AppWindows> X11WindowServer::appWindows() const
{
    return withConnection(m_display, readAppWindows);
}

bool X11WindowServer::activate(std::uint32_t window) const
{
    return withConnection(m_display, [&](Connection& conn) { return requestActivation(conn, window); });
}

bool X11WindowServer::activate(std::int64_t number) const
{
    if (number <= 0 || number > std::int64_t(UINT32_MAX))
        return false;
    return activate(std::uint32_t(number));
}

const X11WindowServer& X11WindowServer::system()
{
    static const X11WindowServer server;
    return server;
}
