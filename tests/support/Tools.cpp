#include "Tools.h"

#include "BuildPaths.h"


#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

std::string artefactDir()
{
    return TARNLIGHT_ARTEFACT_DIR;
}

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment,
    int stdoutFd, const std::string& inputFile = {}, std::optional<uid_t> user = std::nullopt)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Built before the fork: the child of a threaded program may only make system calls.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& [key, value] : environment)
            replaced = replaced || key == name;
        if (!replaced)
            variables.push_back(std::move(variable));
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int devNull = ::open("/dev/null", O_RDWR);
    int input = inputFile.empty() ? devNull : ::open(inputFile.c_str(), O_RDONLY);
    ::dup2(input >= 0 ? input : devNull, STDIN_FILENO);
    ::dup2(stdoutFd >= 0 ? stdoutFd : devNull, STDOUT_FILENO);
    if (stdoutFd < 0)
        ::dup2(devNull, STDERR_FILENO);
    if (user
        && (::setgroups(0, nullptr) != 0 || ::setresgid(*user, *user, *user) != 0
            || ::setresuid(*user, *user, *user) != 0))
        ::_exit(126);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

// The exit code, or -1 after killing a child that outlived `deadline`.
int reap(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool answers(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}

std::optional<std::string> programPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

bool hasProgram(const std::string& name)
{
    return programPath(name).has_value();
}

ToolRun runTool(const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment, int timeoutSeconds)
{
    return runToolWithInput(argv, {}, environment, timeoutSeconds);
}

namespace {

ToolRun runToolFor(const std::vector<std::string>& argv, const std::string& inputFile,
    const std::vector<std::pair<std::string, std::string>>& environment, int timeoutSeconds, std::optional<uid_t> user)
{
    ToolRun run;
    int pipeFds[2];
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    pid_t pid = spawn(argv, environment, pipeFds[1], inputFile, user);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return run;
    }
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        pollfd wait { pipeFds[0], POLLIN, 0 };
        int left
            = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || ::poll(&wait, 1, left) <= 0)
            break;
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    run.exitCode = reap(pid, deadline);
    return run;
}

}

ToolRun runToolWithInput(const std::vector<std::string>& argv, const std::string& inputFile,
    const std::vector<std::pair<std::string, std::string>>& environment, int timeoutSeconds)
{
    return runToolFor(argv, inputFile, environment, timeoutSeconds, std::nullopt);
}

ToolRun runToolAs(uid_t user, const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment, int timeoutSeconds)
{
    return runToolFor(argv, {}, environment, timeoutSeconds, user);
}

RadicaleServer::RadicaleServer()
{
    m_port = freePort();
    std::string config = m_dir.file("radicale.conf");
    m_dir.write("radicale.conf",
        "[server]\nhosts = 127.0.0.1:" + std::to_string(m_port)
            + "\n"
              "[auth]\ntype = none\n"
              "[storage]\nfilesystem_folder = "
            + m_dir.file("storage")
            + "\n"
              "[logging]\nlevel = warning\n");
    std::filesystem::create_directories(m_dir.file("storage/collection-root"));
    if (m_port == 0 || !hasProgram("radicale"))
        return;
    m_pid = spawn({ "radicale", "--config", config }, {}, -1);
    // Up within thirty seconds, however busy the machine.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        if (answers(m_port)) {
            m_started = true;
            return;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

pid_t startChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int stopChild(pid_t pid, int graceSeconds)
{
    ::kill(pid, SIGTERM);
    return reap(pid, Clock::now() + std::chrono::seconds(graceSeconds));
}

RadicaleServer::~RadicaleServer()
{
    if (m_pid > 0)
        stopChild(m_pid);
}

std::string RadicaleServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::string RadicaleServer::addTodoCalendar(const std::string& user, const std::string& name) const
{
    // Radicale takes a folder with these properties as a calendar; no request needed.
    m_dir.write("storage/collection-root/" + user + "/" + name + "/.Radicale.props",
        "{\"C:supported-calendar-component-set\": \"VTODO\", \"tag\": \"VCALENDAR\"}");
    return baseUrl() + user + "/" + name + "/";
}

NamedProcess::NamedProcess(const std::string& name, std::optional<uid_t> user)
{
    std::optional<std::string> sleep = programPath("sleep");
    if (!sleep)
        return;
    // The kernel names a process after the file it was started from, not after the link's target.
    std::string link = m_dir.file(name);
    std::error_code error;
    std::filesystem::create_symlink(*sleep, link, error);
    if (error)
        return;
    if (!user) {
        m_pid = spawn({ link, "300" }, {}, -1);
        return;
    }
    // Another user must be able to reach the link.
    if (::chmod(m_dir.path().c_str(), 0755) != 0)
        return;
    std::vector<char*> args { link.data(), const_cast<char*>("300"), nullptr };
    const uid_t id = *user;
    pid_t pid = ::fork();
    if (pid < 0)
        return;
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
            ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    m_pid = pid;
}

NamedProcess::~NamedProcess()
{
    if (m_pid > 0)
        stopChild(m_pid, 1);
}
}
