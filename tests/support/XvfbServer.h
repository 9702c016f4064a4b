#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

// A private X server for the tests that need real X11: Xvfb on the first free display (it picks one and
// reports it through -displayfd), ended when the object goes. Start it before the QApplication, which
// then connects to it through DISPLAY.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1512x1117x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_pid > 0 && !m_display.empty(); }
    // ":N"; DISPLAY is set to it while the server runs.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}
