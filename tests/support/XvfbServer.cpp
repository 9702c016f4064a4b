/*
 * Starts Xvfb as a child process, learns its display number through a pipe and publishes it in
 * DISPLAY; the destructor stops the child. If the fork fails or no number arrives, the display
 * string stays empty and running() reports false.
 */
#include "support/XvfbServer.h"

#include "support/Tools.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

XvfbServer::XvfbServer(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed too, a child that exits early gives end of file, so the read
    // loop ends at once instead of at the timeout.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number and a line feed once it accepts connections: within a minute,
    // however busy the machine.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    while (poll(&p, 1, 60000) > 0) {
        char c = 0;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty())
        return;
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
}

XvfbServer::~XvfbServer()
{
    if (m_pid > 0)
        stopChild(m_pid);
}

}
