#pragma once

#include "support/XvfbServer.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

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

    // The server runs and the window manager, if any, announced itself (_NET_SUPPORTING_WM_CHECK on
    // the root window) and manages the windows mapped from now on.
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
    std::vector<pid_t> m_children;
    bool m_ready = false;
};

}
