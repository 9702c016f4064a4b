#include "app/SingleInstance.h"

#include "platform/ProcessInfo.h"
#include "records/MonotonicClock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace SingleInstance {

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
    if (running && running->launched && copy.binaryDate > *running->launched)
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
        struct stat st { };
        std::string dir = procRoot + "/" + std::to_string(pid);
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        auto exe = ProcessInfo::executablePath(pid, procRoot);
        if (!exe || *exe != ownExecutable || !ProcessInfo::isAlive(pid, procRoot))
            continue;
        copies.push_back({ pid, *exe, ProcessInfo::launchTime(pid, procRoot) });
    }
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return copies;
}

Operations Operations::real()
{
    Operations ops;
    ops.terminate = [](std::int32_t pid) { ::kill(pid, SIGTERM); };
    ops.forceTerminate = [](std::int32_t pid) { ::kill(pid, SIGKILL); };
    ops.isAlive = [](std::int32_t pid) { return ProcessInfo::isAlive(pid); };
    ops.now = monotonicNow;
    ops.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    ops.handOver = [](const std::vector<std::string>&, double) { return false; };
    return ops;
}

Outcome act(const Action& action, const Launch& launch, const Operations& ops)
{
    switch (action.kind) {
    case Action::Kind::run:
        return Outcome::goOn;
    case Action::Kind::yield: {
        if (!launch.urls.empty()) {
            std::vector<std::string> messages;
            for (const auto& url : launch.urls)
                messages.push_back("url " + url);
            ops.handOver(messages, 1.5);
            return Outcome::exitNow;
        }
        if (launch.asLoginItem || launch.quiet)
            return Outcome::exitNow;
        ops.handOver({ "reopen" }, 1.5);
        return Outcome::exitNow;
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
        else if (a.size() > 12 && std::equal(a.begin(), a.begin() + 12, "tarnlight://", [](char x, char y) {
                     return std::tolower(static_cast<unsigned char>(x)) == y;
                 }))
            launch.urls.push_back(a);
    }
    const char* quiet = std::getenv("TARNLIGHT_QUIET");
    launch.quiet = quiet && std::string(quiet) == "1";
    return launch;
}

Outcome enforce(const Launch& launch, const Operations& ops)
{
    std::int32_t ownPid = getpid();
    auto ownExecutable = ProcessInfo::executablePath(ownPid);
    if (!ownExecutable)
        return Outcome::goOn;
    std::vector<Copy> others;
    for (const auto& running : findRunningCopies(ownPid, *ownExecutable)) {
        // Every copy found runs the executable at our own path, so its build is the build of that file,
        // our own, unless the file changed after it was launched; describeCopy handles that case.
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
