/*
 * Plays the two parties a hook program deals with: the agent that launches it and the application
 * that answers its approval requests. A FakeAgent forks a session leader, which forks a shell that
 * runs the program; the test then feeds one pipe through send() and drains the other through
 * finish(), which also reaps the agent and keeps its status. A FakeApplication polls a folder of
 * pending requests from its own thread and writes decisions under the same file names. The two
 * classes share no state in memory.
 */
#include "FakeAgent.h"

#include "records/JsonFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hooktest {

namespace {

// The result points into `strings`, so that vector must stay alive and unchanged until execve has
// used it. The closing null is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}

FakeAgent::FakeAgent(
    const std::string& program, std::vector<std::string> environment, Terminal terminal, int shells, Parent parent)
{
    if (terminal == Terminal::pty) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_tty = ::ptsname(m_master);
    }
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of programs the test executes elsewhere; the dup2 calls in
    // the child make copies without the flag. A failure returns with m_agent still -1, so the
    // destructor has no process to kill.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;

    // Everything the children need is built before fork: after it they call only what is safe there.
    environment.push_back("HOOK_UNDER_TEST=" + program);
    // The path travels in a variable, so spaces or quotes in it need no escaping. The trailing
    // exit gives the shell something left to do, so it stays as the program's parent instead of
    // replacing itself with its last command.
    std::string command = "\"$HOOK_UNDER_TEST\"; exit $?";
    // With `shells` at 2 this runs once and gives /bin/sh -c '"$HOOK_UNDER_TEST"; exit $?'; exit
    // $?, so the status passes outward through both shells.
    for (int i = 1; i < shells; ++i)
        command = "/bin/sh -c '" + command + "'; exit $?";
    // An orphan waits until it has been adopted, then records who its parent is now.
    if (parent == Parent::leaves)
        command = "sleep 0.3; cat /proc/$$/stat > \"$PARENT_STAT\"; " + command;
    std::vector<std::string> args { "sh", "-c", command };
    auto argv = pointers(args);
    auto envp = pointers(environment);
    std::string tty = m_tty;

    m_agent = ::fork();
    if (m_agent == 0) {
        ::setsid();
        if (!tty.empty()) {
            // The first terminal a session leader opens becomes its controlling terminal.
            int fd = ::open(tty.c_str(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
                ::_exit(90);
        }
        // An ignored signal stays ignored across fork and execve, so the shells inherit this. So
        // does the program, which reacts only once it sets a handler of its own.
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGTERM, &ignore, nullptr);
        ::sigaction(SIGINT, &ignore, nullptr);
        ::sigaction(SIGHUP, &ignore, nullptr);
        // The agent is forked, not executed, so it holds every descriptor the test had open, among them
        // the input pipes of other agents: keeping one would keep their programs from ever seeing the end
        // of their input.
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close_range(3, ~0U, 0);
        pid_t shell = ::fork();
        if (shell == 0) {
            ::execve("/bin/sh", argv.data(), envp.data());
            ::_exit(91);
        }
        // The agent exits with 0 at once, which is why finish() reports 0 here. The shell still
        // holds the output pipe, so finish() can go on reading until the program is done.
        if (parent == Parent::leaves)
            ::_exit(0);
        // A shell ended by a signal is reported the way shells do it: signal 9 becomes 137.
        int status = 0;
        while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) { }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed its copies of the child's ends, since holding the write end of the
    // output pipe would keep finish() from ever reading its end.
    m_stdin = in[1];
    m_stdout = out[0];
}

FakeAgent::~FakeAgent()
{
    // setsid made the agent's pid its group id too, so the negative pid reaches the shells as
    // well. An agent that already exited keeps its pid until it is reaped, so the number cannot
    // belong to another process yet.
    if (!m_finished && m_agent > 0) {
        ::kill(-m_agent, SIGKILL);
        ::waitpid(m_agent, nullptr, 0);
    }
    for (int fd : { m_master, m_stdin, m_stdout }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FakeAgent::send(const std::string& input)
{
    int fd = m_stdin;
    // The thread owns the descriptor from here on; clearing the member keeps the destructor from
    // closing it a second time.
    m_stdin = -1;
    std::thread([fd, input] {
        std::string_view rest = input;
        while (!rest.empty()) {
            ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // A pipe may take only part of a large input, so the loop goes on with what is left.
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::close(fd);
    }).detach();
}

void FakeAgent::signalGroup(int signal) const
{
    ::kill(-m_agent, signal);
}

void FakeAgent::closeOutput()
{
    if (m_stdout >= 0)
        ::close(m_stdout);
    // With -1 here finish() skips its read loop and goes straight to waiting for the agent.
    m_stdout = -1;
}

int FakeAgent::finish()
{
    // The agent can be reaped only once, so later calls return the kept status. The flag also
    // tells the destructor that there is nothing left to kill.
    if (m_finished)
        return m_status;
    m_finished = true;
    // Only an agent whose hook never ends meets the bound; a busy machine may take long to end one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (m_stdout >= 0) {
        // The remaining time is worked out anew each round, so output that trickles in cannot push
        // the deadline back.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { m_stdout, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(-m_agent, SIGKILL);
            break;
        }
        ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that every holder of the write end has closed it, not just the program.
        if (n <= 0)
            break;
        m_output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(m_agent, &status, 0) == m_agent && WIFEXITED(status))
        m_status = WEXITSTATUS(status);
    return m_status;
}

// `root` and `decision` are set before the thread starts and only read afterwards, so they need no
// lock. `mutex` guards `requests`; the two atomics do without it.
struct FakeApplication::State {
    std::string root;
    std::string decision;
    std::atomic<bool> stop { false };
    std::atomic<int> seen { 0 };
    mutable std::mutex mutex;
    std::vector<ApprovalRequest> requests;
    std::thread thread;
};

FakeApplication::FakeApplication(std::string dataRoot, std::string decision)
    : m_state(new State)
{
    m_state->root = std::move(dataRoot);
    m_state->decision = std::move(decision);
    // Opening an existing file does not change its times, so utimensat with null sets them to now.
    auto touch = [root = m_state->root] {
        std::string alive = root + "/alive";
        int fd = ::open(alive.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        ::utimensat(AT_FDCWD, alive.c_str(), nullptr, 0);
    };
    // The first touch happens before the thread starts, so the file is already there when the
    // constructor returns.
    touch();
    m_state->thread = std::thread([state = m_state, touch] {
        std::set<std::string> answered;
        while (!state->stop) {
            touch();
            std::string pending = state->root + "/approvals/pending";
            if (DIR* d = ::opendir(pending.c_str())) {
                while (const dirent* e = ::readdir(d)) {
                    std::string name = e->d_name;
                    // This skips the dot entries, hidden files and names under six characters;
                    // "a.json" just passes. The name is remembered before the file is read, so
                    // each one is handled once even if it does not parse.
                    if (name.size() < 6 || name.front() == '.' || !answered.insert(name).second)
                        continue;
                    // Counted before parsing, so requestsSeen() can exceed the size of requests().
                    ++state->seen;
                    if (auto request = readJSON<ApprovalRequest>(pending + "/" + name)) {
                        std::lock_guard lock(state->mutex);
                        state->requests.push_back(std::move(*request));
                    }
                    if (!state->decision.empty())
                        writeFileAtomically(state->root + "/approvals/decisions/" + name, state->decision);
                }
                ::closedir(d);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

FakeApplication::~FakeApplication()
{
    // The flag must be set before join, or the loop would not end, and the state may be freed only
    // after join, because the thread uses it until then.
    m_state->stop = true;
    m_state->thread.join();
    delete m_state;
}

int FakeApplication::requestsSeen() const
{
    return m_state->seen;
}

std::vector<ApprovalRequest> FakeApplication::requests() const
{
    // The copy is made while the lock is held, so the caller gets a list the thread no longer
    // touches.
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

}
