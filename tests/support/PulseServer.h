#pragma once

#include "support/TempDir.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A private PulseAudio server with two null sinks ("tl_one", "tl_two"), on a socket in a temporary
// folder; PULSE_SERVER points the process's clients at it while the object lives. `running()` is false
// when the program is missing or did not come up, and tests then skip.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool running() const { return m_pid > 0; }
    // Ends the server and starts it again on the same socket, with the same sinks.
    bool restart();
    // Runs pactl with `args` against this server; its standard output, or nothing on failure.
    std::optional<std::string> pactl(const std::vector<std::string>& args) const;

private:
    bool start();
    void stop();

    TempDir m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
    std::unique_ptr<EnvGuard> m_serverGuard;
};

}
