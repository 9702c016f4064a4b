#include "support/X11Desktop.h"

#include "support/Tools.h"
#include "support/X11Client.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <xcb/xcb.h>

namespace testsupport {

namespace {

std::optional<std::string> currentDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d ? std::optional<std::string>(d) : std::nullopt;
}

xcb_window_t selectionOwner(X11Client& client, const std::string& selection)
{
    auto* reply = xcb_get_selection_owner_reply(
        client.connection(), xcb_get_selection_owner(client.connection(), client.atom(selection)), nullptr);
    xcb_window_t owner = reply ? reply->owner : XCB_WINDOW_NONE;
    std::free(reply);
    return owner;
}

// A window manager runs: it owns the manager selection of the screen, and the check window the root
// names is alive and names itself (a window manager that ended leaves the root's property behind,
// naming a window that is gone).
bool windowManagerAnnounced(X11Client& client)
{
    if (selectionOwner(client, "WM_S0") == XCB_WINDOW_NONE)
        return false;
    auto check = client.items(client.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || check->size() != 1)
        return false;
    auto self = client.items(check->front(), "_NET_SUPPORTING_WM_CHECK");
    return self && *self == *check;
}

std::vector<std::uint32_t> rootProperties(X11Client& client)
{
    auto* reply = xcb_list_properties_reply(
        client.connection(), xcb_list_properties(client.connection(), client.root()), nullptr);
    std::vector<std::uint32_t> out;
    if (reply) {
        xcb_atom_t* atoms = xcb_list_properties_atoms(reply);
        out.assign(atoms, atoms + xcb_list_properties_atoms_length(reply));
    }
    std::free(reply);
    return out;
}

bool listed(X11Client& client, xcb_window_t window)
{
    auto clients = client.items(client.root(), "_NET_CLIENT_LIST");
    return clients && std::find(clients->begin(), clients->end(), window) != clients->end();
}

// Openbox announces itself before its event loop runs, and a window mapped in between can stay
// unmanaged until some later event wakes it. A probe window it took into its client list shows the
// loop runs; a property changed on the root window wakes a loop that sleeps on queued requests.
bool windowManagerManages(X11Client& client)
{
    xcb_window_t probe = client.createWindow(0, 0, 1, 1);
    client.map(probe);
    std::uint32_t polls = 0;
    const bool managed = waitUntil([&] {
        if (listed(client, probe))
            return true;
        if (++polls % 4 == 0)
            client.setCardinals(client.root(), "_TARNLIGHT_TEST_WAKE", { polls });
        return false;
    });
    client.deleteProperty(client.root(), "_TARNLIGHT_TEST_WAKE");
    client.destroy(probe);
    return managed && waitUntil([&] { return !listed(client, probe); });
}

} // namespace

WindowManagerProcess::WindowManagerProcess(std::string display)
    : m_display(std::move(display))
{
    X11Client client(m_display);
    // Another window manager keeps the screen: openbox would not start beside it.
    if (!client.connected() || selectionOwner(client, "WM_S0") != XCB_WINDOW_NONE)
        return;
    m_rootProperties = rootProperties(client);
    m_pid = startChild({ "openbox", "--sm-disable" }, { { "DISPLAY", m_display } });
    if (m_pid < 0)
        return;
    // An openbox that gave up (another manager came first, say) is reaped here and not waited for.
    auto ended = [this] {
        if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid)
            return false;
        m_pid = -1;
        return true;
    };
    m_ready = waitUntil([&] { return ended() || windowManagerAnnounced(client); }) && m_pid > 0
        && windowManagerManages(client);
}

WindowManagerProcess::~WindowManagerProcess()
{
    if (m_pid < 0)
        return;
    stopChild(m_pid);
    X11Client client(m_display);
    if (!client.connected())
        return;
    // The server lets go of the selection once it has seen the connection close.
    waitUntil([&] { return selectionOwner(client, "WM_S0") == XCB_WINDOW_NONE; });
    for (std::uint32_t property : rootProperties(client)) {
        if (std::find(m_rootProperties.begin(), m_rootProperties.end(), property) == m_rootProperties.end())
            xcb_delete_property(client.connection(), client.root(), property);
    }
    client.sync();
}

X11Desktop::X11Desktop(WindowManager manager)
    : m_previousDisplay(currentDisplay())
{
    if (!m_server.running())
        return;
    if (manager == WindowManager::none) {
        m_ready = true;
        return;
    }
    m_manager.emplace(m_server.display());
    m_ready = m_manager->running();
}

X11Desktop::~X11Desktop()
{
    // Programs first, in reverse, so the window manager sees its clients go.
    while (!m_children.empty())
        stop(m_children.back());
    if (m_previousDisplay)
        setenv("DISPLAY", m_previousDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

void X11Desktop::stop(pid_t pid)
{
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    stopChild(pid);
}

pid_t X11Desktop::start(const std::vector<std::string>& argv)
{
    if (!m_server.running())
        return -1;
    pid_t pid = startChild(argv, { { "DISPLAY", m_server.display() } });
    if (pid > 0)
        m_children.push_back(pid);
    return pid;
}

}
