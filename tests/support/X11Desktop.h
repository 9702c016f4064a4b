#pragma once

#include "support/XvfbServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// openbox on an X server that runs already, for as long as the object lives. Ready once this openbox,
// not one that ran on the server before it, announced itself (it owns the WM_S0 selection and its
// _NET_SUPPORTING_WM_CHECK window is alive) and manages the windows mapped from now on. On going it
// ends, the server has let go of it, and the root window properties it left behind are deleted, so
// what runs next on the server finds it as it was before.
class WindowManagerProcess {
public:
    explicit WindowManagerProcess(std::string display);
    ~WindowManagerProcess();
    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    bool running() const { return m_ready; }

private:
    std::string m_display;
    pid_t m_pid = -1;
    // The root window's properties before openbox started.
    std::vector<std::uint32_t> m_rootProperties;
    bool m_ready = false;
};

// A private desktop for tests: an XvfbServer, with openbox on it where a window manager must act, plus
// the programs the test starts there (terminals, say). Everything ends when the object goes, and
// DISPLAY is put back as it was.
class X11Desktop {
public:
    enum class WindowManager {
        openbox,
        none, // the test keeps the root window's properties itself
    };

    explicit X11Desktop(WindowManager manager = WindowManager::openbox);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The server runs and the window manager, if any, announced itself and manages the windows mapped
    // from now on.
    bool running() const { return m_ready; }
    const std::string& display() const { return m_server.display(); }

    // Starts a program on this display (its output discarded); ended with the desktop. -1 on failure.
    pid_t start(const std::vector<std::string>& argv);
    // Ends a program that start() began.
    void stop(pid_t pid);

private:
    // Taken before the server sets DISPLAY to its own.
    std::optional<std::string> m_previousDisplay;
    XvfbServer m_server;
    // After the server, so it ends before it, and after the programs (the destructor ends those).
    std::optional<WindowManagerProcess> m_manager;
    std::vector<pid_t> m_children;
    bool m_ready = false;
};

}
