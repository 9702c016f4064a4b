#include "app/SingleInstance.h"

#include "app/InstanceChannel.h"
#include "platform/ProcessInfo.h"
#include "records/Environment.h"
#include "records/MonotonicClock.h"
#include "records/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace SingleInstance {

namespace {

// Through the system calls themselves: not every C library of the supported systems wraps them.
int openPidfd(std::int32_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

}

Action decide(const Copy& me, const std::vector<Copy>& others)
{
    if (others.empty())
        return Action::run();
    for (const Copy& o : others) {
        if (o.build > me.build || (o.build == me.build && me.binaryDate - o.binaryDate <= 1.0))
            return Action::yield(o.pid);
    }
    std::vector<std::int32_t> pids;
    for (const Copy& o : others)
        pids.push_back(o.pid);
    return Action::replace(std::move(pids));
}

std::int64_t parseBuild(const std::optional<std::string>& entry)
{
    if (!entry || entry->empty())
        return 0;
    const std::string& s = *entry;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size())
        return 0;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        int digit = s[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

// The way the system log prints a date: "2024-05-01 10:00:00 +0000".
std::string dateText(double seconds)
{
    time_t t = static_cast<time_t>(std::floor(seconds));
    tm parts {};
    gmtime_r(&t, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

}

std::string describe(const Copy& c)
{
    return "Copy(pid: " + std::to_string(c.pid) + ", build: " + std::to_string(c.build)
        + ", binaryDate: " + dateText(c.binaryDate) + ")";
}

std::string describe(const Action& a)
{
    switch (a.kind) {
    case Action::Kind::run:
        return "run";
    case Action::Kind::yield:
        return "yield(pid: " + std::to_string(a.pids.empty() ? 0 : a.pids.front()) + ")";
    case Action::Kind::replace: {
        std::string out = "replace(pids: [";
        for (std::size_t i = 0; i < a.pids.size(); ++i)
            out += (i ? ", " : "") + std::to_string(a.pids[i]);
        return out + "])";
    }
    }
    return "run";
}

std::string logLine(const Copy& me, const std::vector<Copy>& others, const Action& action)
{
    std::string list = "[";
    for (std::size_t i = 0; i < others.size(); ++i)
        list += (i ? ", " : "") + describe(others[i]);
    list += "]";
    return "tarnlight single-instance: me=" + describe(me) + " others=" + list + " -> " + describe(action);
}

Copy describeCopy(
    const std::optional<RunningCopy>& running, std::int64_t build, const std::string& executable, std::int32_t pid)
{
    Copy copy { pid, build, ProcessInfo::modificationTime(executable).value_or(distantPast) };
    // A launch time is read off the boot time, which the kernel gives in whole seconds, so it may be up to
    // a second early: a copy started right after its file was written must not count as changed.
    if (running
        && (running->executableReplaced
            || (running->launched && copy.binaryDate > *running->launched + launchTimePrecision)))
        return { pid, 0, distantPast };
    return copy;
}

std::vector<RunningCopy> findRunningCopies(
    std::int32_t ownPid, const std::string& ownExecutable, const std::string& procRoot)
{
    std::vector<RunningCopy> copies;
    uid_t me = getuid();
    for (std::int32_t pid : ProcessInfo::allPids(procRoot)) {
        if (pid == ownPid)
            continue;
        // Held first: whatever the checks below read of the pid, a signal through this handle reaches
        // that process or none. A kernel without pidfds (before 5.3) leaves the copy unheld.
        auto handle = std::make_shared<UniqueFd>(openPidfd(pid));
        if (!handle->valid()) {
            if (errno != ENOSYS)
                continue;
            handle.reset();
        }
        struct stat st { };
        std::string dir = procRoot + "/" + std::to_string(pid);
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        auto exe = ProcessInfo::executablePath(pid, procRoot);
        if (!exe || *exe != ownExecutable || !ProcessInfo::isAlive(pid, procRoot))
            continue;
        copies.push_back({ pid, *exe, ProcessInfo::launchTime(pid, procRoot),
            ProcessInfo::executableReplaced(pid, procRoot), std::move(handle) });
    }
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return copies;
}

namespace {

// A found copy for the signals that follow: its pidfd, or, where the kernel has none, only its pid.
struct Held {
    std::int32_t pid = 0;
    std::shared_ptr<UniqueFd> handle;

    void signal(int number) const
    {
        if (handle)
            ::syscall(SYS_pidfd_send_signal, handle->get(), number, nullptr, 0);
        else
            ::kill(pid, number);
    }

    // A pidfd turns readable once its process has ended, a zombie waiting for its parent included.
    bool alive() const
    {
        if (!handle)
            return ProcessInfo::isAlive(pid);
        pollfd entry { handle->get(), POLLIN, 0 };
        return ::poll(&entry, 1, 0) == 0;
    }
};

}

Operations Operations::real(InstanceChannel* channel)
{
    auto held = std::make_shared<std::map<std::int32_t, Held>>();
    Operations ops;
    ops.hold = [held](const std::vector<RunningCopy>& copies) {
        for (const auto& copy : copies)
            (*held)[copy.pid] = Held { copy.pid, copy.handle };
    };
    // A pid that was never held is never signalled.
    ops.terminate = [held](std::int32_t pid) {
        if (auto it = held->find(pid); it != held->end())
            it->second.signal(SIGTERM);
    };
    ops.forceTerminate = [held](std::int32_t pid) {
        if (auto it = held->find(pid); it != held->end())
            it->second.signal(SIGKILL);
    };
    ops.isAlive = [held](std::int32_t pid) {
        auto it = held->find(pid);
        return it != held->end() && it->second.alive();
    };
    ops.now = monotonicNow;
    ops.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    QString socketPath = channel ? channel->socketPath() : InstanceChannel::defaultSocketPath();
    ops.handOver = [socketPath](const std::vector<std::string>& messages, double timeout) {
        return InstanceChannel::send(socketPath, messages, timeout);
    };
    ops.claimChannel = [channel] { return channel && channel->listen(); };
    return ops;
}

Outcome act(const Action& action, const Launch& launch, const Operations& ops)
{
    switch (action.kind) {
    case Action::Kind::run:
        return Outcome::goOn;
    case Action::Kind::yield: {
        if (ops.claimChannel && ops.claimChannel())
            return Outcome::goOn;
        if (!launch.urls.empty()) {
            std::vector<std::string> messages;
            for (const auto& url : launch.urls)
                messages.push_back("url " + url);
            return ops.handOver(messages, 1.5) ? Outcome::exitNow : Outcome::handOverFailed;
        }
        if (launch.asLoginItem || launch.quiet)
            return Outcome::exitNow;
        return ops.handOver({ "reopen" }, 1.5) ? Outcome::exitNow : Outcome::handOverFailed;
    }
    case Action::Kind::replace: {
        for (auto pid : action.pids)
            ops.terminate(pid);
        double deadline = ops.now() + 3.0;
        while (ops.now() < deadline) {
            if (std::none_of(action.pids.begin(), action.pids.end(), ops.isAlive))
                break;
            ops.sleep(0.05);
        }
        for (auto pid : action.pids) {
            if (ops.isAlive(pid))
                ops.forceTerminate(pid);
        }
        return Outcome::goOn;
    }
    }
    return Outcome::goOn;
}

Launch launchFromArguments(const std::vector<std::string>& arguments)
{
    Launch launch;
    for (const auto& a : arguments) {
        if (a == "--login-item")
            launch.asLoginItem = true;
        else if (InstanceChannel::isLink(QByteArrayView(a.data(), static_cast<qsizetype>(a.size())))
            && launch.urls.size() < maxLinksPerLaunch)
            launch.urls.push_back(a);
    }
    launch.quiet = environmentValue("TARNLIGHT_QUIET") == "1";
    return launch;
}

Outcome enforce(const Launch& launch, const Operations& ops)
{
    std::int32_t ownPid = getpid();
    auto ownExecutable = ProcessInfo::executablePath(ownPid);
    if (!ownExecutable)
        return Outcome::goOn;
    std::vector<Copy> others;
    auto copies = findRunningCopies(ownPid, *ownExecutable);
    if (ops.hold)
        ops.hold(copies);
    for (const auto& running : copies) {
        // Every copy found runs the executable at our own path, so its build is the build of that file,
        // our own, unless the file changed after it was launched or was replaced under it; describeCopy
        // handles those cases.
        others.push_back(describeCopy(running, TARNLIGHT_BUILD_NUMBER, running.executable, running.pid));
    }
    Copy me = describeCopy(std::nullopt, TARNLIGHT_BUILD_NUMBER, *ownExecutable, ownPid);
    Action action = decide(me, others);
    std::string line = logLine(me, others, action);
    openlog("tarnlight", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", line.c_str());
    closelog();
    return act(action, launch, ops);
}

}
