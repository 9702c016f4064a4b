#pragma once

#include "TempDir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// The build tree's folder for rendered images kept for a person to look at (build/artefacts).
std::string artefactDir();

// Whether `name` is an executable on $PATH, and where.
bool hasProgram(const std::string& name);
std::optional<std::string> programPath(const std::string& name);

struct ToolRun {
    int exitCode = -1; // -1 when it did not start, was killed or timed out
    std::string output; // standard output; standard error goes to the test's own
};

// Runs `argv` (no shell) with `environment` added to the test's own, feeding nothing on standard input.
ToolRun runTool(const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment = {}, int timeoutSeconds = 60);
// The same with the file `inputFile` on standard input (nothing when it is empty or cannot be opened).
ToolRun runToolWithInput(const std::vector<std::string>& argv, const std::string& inputFile,
    const std::vector<std::pair<std::string, std::string>>& environment = {}, int timeoutSeconds = 60);

// The same as another user and that user's group, without supplementary groups (which takes root): for
// rows about permissions, which root's reads pass regardless. 126 when the switch failed.
ToolRun runToolAs(uid_t user, const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment = {}, int timeoutSeconds = 60);

// Starts `argv` (no shell, looked up on $PATH) as a child whose standard streams go to /dev/null, with
// `environment` set in it; it runs until stopChild. Its pid, or -1 when it could not be made.
pid_t startChild(const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

// Asks the child `pid` to end (SIGTERM) and waits for it; one still running after `graceSeconds` (a
// window manager that let the signal pass) is killed, so no test waits forever. Its exit code, or -1
// when it was killed or did not exit.
int stopChild(pid_t pid, int graceSeconds = 5);

// A radicale CalDAV server on 127.0.0.1 for the lifetime of the object, without authentication (any user
// name and password are let in), its storage in a temporary folder. Stopped and waited for on
// destruction.
class RadicaleServer {
public:
    RadicaleServer();
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // The server answers on its port.
    bool started() const { return m_started; }
    int port() const { return m_port; }
    std::string baseUrl() const;

    // An empty calendar of to-dos owned by `user`; its URL.
    std::string addTodoCalendar(const std::string& user, const std::string& name) const;

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_started = false;
};

// A process the process table shows under `name`, as a program that is looked for by its executable's
// name would run: `sleep`, started through a link of that name. Ended when the object goes. With `user`,
// it runs as that user and group instead (which takes root).
class NamedProcess {
public:
    explicit NamedProcess(const std::string& name, std::optional<uid_t> user = std::nullopt);
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
};
}
