#include "support/TmuxServer.h"

namespace testsupport {

TmuxServer::TmuxServer()
    : m_socket(m_dir.file("sock"))
{
    if (!hasProgram("tmux"))
        return;
    // No user configuration: the test's panes and windows are numbered as tmux does by default.
    m_running = run({ "-f", "/dev/null", "new-session", "-d", "-s", "main", "-x", "120", "-y", "40" }).exitCode == 0;
}

TmuxServer::~TmuxServer()
{
    if (m_running)
        run({ "kill-server" });
}

ToolRun TmuxServer::run(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv { "tmux", "-S", m_socket };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv, { { "TMUX", "" } }, 30);
}

std::string TmuxServer::query(const std::vector<std::string>& arguments) const
{
    std::string out = run(arguments).output;
    return out.substr(0, out.find('\n'));
}

}
