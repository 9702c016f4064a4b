/*
 * Runs pulseaudio as a child process on a socket in a temporary folder, and talks to it by running
 * pactl. The constructor points PULSE_SERVER at the socket only after start() has seen pactl
 * succeed. A restart uses the same socket path, so the variable stays right across it. A positive
 * m_pid means a child is held that stop() still has to end.
 */
#include "support/PulseServer.h"

#include "support/Tools.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

bool executable(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

// The result points into `strings`, which must therefore outlive it and stay unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}

PulseServer::PulseServer()
    : m_socket(m_dir.file("native"))
{
    ::mkdir(m_dir.file("home").c_str(), 0700);
    ::mkdir(m_dir.file("runtime").c_str(), 0700);
    ::mkdir(m_dir.file("config").c_str(), 0700);
    // Returning here leaves m_serverGuard empty, so PULSE_SERVER keeps whatever value it had.
    if (!executable("/usr/bin/pulseaudio") || !start())
        return;
    m_serverGuard = std::make_unique<EnvGuard>("PULSE_SERVER", "unix:" + m_socket);
}

PulseServer::~PulseServer()
{
    stop();
}

bool PulseServer::start()
{
    std::vector<std::string> args { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
        "--use-pid-file=no", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket, "-L",
        "module-null-sink sink_name=tl_one", "-L", "module-null-sink sink_name=tl_two" };
    // This replaces the test's environment instead of adding to it, so the server looks for its
    // home, runtime and configuration folders inside the temporary one.
    std::vector<std::string> env { "HOME=" + m_dir.file("home"), "XDG_RUNTIME_DIR=" + m_dir.file("runtime"),
        "XDG_CONFIG_HOME=" + m_dir.file("config"), "PATH=/usr/bin:/bin" };
    auto argv = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/usr/bin/pulseaudio", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    m_pid = pid;
    // Up once its socket answers.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st { };
        // The socket file shows up before the server is known to answer, so stat() only saves
        // needless pactl runs; the pactl call decides.
        if (::stat(m_socket.c_str(), &st) == 0 && pactl({ "info" }))
            return true;
        // WNOHANG only asks whether the child has already exited. If so it is reaped here, and
        // m_pid is cleared so that stop() never signals a number the system may have given to
        // another process.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void PulseServer::stop()
{
    if (m_pid <= 0)
        return;
    stopChild(m_pid);
    m_pid = -1;
    ::unlink(m_socket.c_str());
}

bool PulseServer::restart()
{
    stop();
    return start();
}

std::optional<std::string> PulseServer::pactl(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv { "pactl", "--server=unix:" + m_socket };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env { "HOME=" + m_dir.file("home"), "XDG_RUNTIME_DIR=" + m_dir.file("runtime"),
        "PATH=/usr/bin:/bin", "LC_ALL=C" };
    auto args_ = pointers(argv);
    auto envp = pointers(env);
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 puts on its standard
    // output does not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/usr/bin/pactl", &actions, nullptr, args_.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads to end of file before waiting for the child, since output larger than the pipe
        // holds would otherwise block pactl for good. End of file can come only because the parent
        // closed its own write end above.
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    // `rc` is tested first because `pid` names no child when the spawn failed.
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

}
