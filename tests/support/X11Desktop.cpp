#include "support/X11Desktop.h"

#include "support/Tools.h"
#include "support/X11Client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace testsupport {

namespace {

std::optional<std::string> currentDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d ? std::optional<std::string>(d) : std::nullopt;
}

bool windowManagerReady(const std::string& display)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(c)) {
        static const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (atom) {
            auto* reply
                = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            ready = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return ready;
}

bool listed(X11Client& client, xcb_window_t window)
{
    auto clients = client.items(client.root(), "_NET_CLIENT_LIST");
    return clients && std::find(clients->begin(), clients->end(), window) != clients->end();
}

// Openbox announces itself before its event loop runs, and a window mapped in between can stay
// unmanaged until some later event wakes it. A probe window it took into its client list shows the
// loop runs; a property changed on the root window wakes a loop that sleeps on queued requests.
bool windowManagerManages(const std::string& display)
{
    X11Client client(display);
    if (!client.connected())
        return false;
    xcb_window_t probe = client.createWindow(0, 0, 1, 1);
    client.map(probe);
    bool managed = false;
    for (int i = 0; i < 400 && !managed; ++i) {
        managed = listed(client, probe);
        if (!managed && i % 4 == 3)
            client.setCardinals(client.root(), "_TARNLIGHT_TEST_WAKE", { std::uint32_t(i) });
        if (!managed)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    client.deleteProperty(client.root(), "_TARNLIGHT_TEST_WAKE");
    client.destroy(probe);
    return managed && waitUntil([&] { return !listed(client, probe); });
}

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
    if (start({ "openbox", "--sm-disable" }) < 0)
        return;
    for (int i = 0; i < 400 && !m_ready; ++i) {
        m_ready = windowManagerReady(m_server.display());
        if (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    m_ready = m_ready && windowManagerManages(m_server.display());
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
