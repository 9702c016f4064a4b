#include "platform/ChildProcess.h"

#include "records/Utf8.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ChildProcess {

namespace {

// A tool that prints more than this is not one we ask anything of; the rest is read and dropped so it
// never blocks on a full pipe.
constexpr std::size_t outputCap = 1 << 20;

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() { closeBoth(); }
    bool open() { return ::pipe2(&read, O_CLOEXEC) == 0; }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    void closeBoth()
    {
        closeWrite();
        if (read >= 0)
            ::close(read);
        read = -1;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

int remainingMilliseconds(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The tool ran too long: it and everything it started in its group go.
Result killed(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) { }
    return { -1, {}, "timeout" };
}

}

Result run(const std::string& path, const std::vector<std::string>& arguments, Output output,
    std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    Pipe out, err;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == Output::Capture) {
        if (!out.open() || !err.open())
            return { -1, {}, std::strerror(errno) };
        posix_spawn_file_actions_adddup2(&setup.actions, out.write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, err.write, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A group of its own, so a time-out can end what the tool started too; signals restored to their
    // defaults, whatever this program ignores.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    if (int error = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ))
        return { -1, {}, std::string(std::strerror(error)) + ": " + path };
    out.closeWrite();
    err.closeWrite();

    Result result;
    if (output == Output::Capture) {
        std::string* sinks[2] = { &result.output, &result.errors };
        pollfd fds[2] = { { out.read, POLLIN, 0 }, { err.read, POLLIN, 0 } };
        int open = 2;
        char buffer[8192];
        while (open > 0) {
            int ready = ::poll(fds, 2, remainingMilliseconds(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return killed(pid);
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else if (sinks[i]->size() < outputCap) {
                    sinks[i]->append(buffer, std::min(std::size_t(n), outputCap - sinks[i]->size()));
                }
            }
        }
    }

    // No portable wait with a time-out: poll the child, sleeping a little longer each round.
    int waitStatus = 0;
    long pause = 1'000'000; // 1 ms
    for (;;) {
        pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return { -1, std::move(result.output), std::strerror(errno) };
        if (Clock::now() >= deadline)
            return killed(pid);
        timespec nap { 0, std::min(pause, long(remainingMilliseconds(deadline)) * 1'000'000 + 100'000) };
        ::nanosleep(&nap, nullptr);
        pause = std::min(pause * 2, 10'000'000L);
    }
    result.status = statusOf(waitStatus);
    result.output = utf8::sanitize(result.output);
    result.errors = utf8::sanitize(result.errors);
    return result;
}

}
