#pragma once

#include "support/TempDir.h"
#include "support/Tools.h"

#include <string>
#include <vector>

namespace testsupport {

// A private tmux server on a socket in a temporary folder, holding one detached session "main" (one
// window running a shell) from the start. Killed with its sessions when the object goes.
class TmuxServer {
public:
    TmuxServer();
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    bool running() const { return m_running; }
    const std::string& socket() const { return m_socket; }

    // tmux -S <socket> <arguments...>
    ToolRun run(const std::vector<std::string>& arguments) const;
    // The first line of a command's output ("display-message -p ..."), without its line feed.
    std::string query(const std::vector<std::string>& arguments) const;

private:
    TempDir m_dir;
    std::string m_socket;
    bool m_running = false;
};

}
