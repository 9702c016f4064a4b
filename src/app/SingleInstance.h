#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InstanceChannel;
class UniqueFd;

// Only one copy of tarnlight runs for a user. A starting copy either gives way to a running one or
// replaces all of them; `decide` is that choice as a pure function.
namespace SingleInstance {

// The date of a copy whose executable date is unknown: earlier than any real file date.
inline constexpr double distantPast = -62135769600.0;

struct Copy {
    std::int32_t pid = 0;
    std::int64_t build = 0;
    double binaryDate = distantPast; // seconds since 1970

    bool operator==(const Copy&) const = default;
};

struct Action {
    enum class Kind {
        replace, // this copy runs; `pids` are stopped
        yield, // this copy gives way to `pids.front()`
        run, // no other copy runs
    };
    Kind kind = Kind::run;
    std::vector<std::int32_t> pids;

    static Action run() { return { Kind::run, {} }; }
    static Action yield(std::int32_t pid) { return { Kind::yield, { pid } }; }
    static Action replace(std::vector<std::int32_t> pids) { return { Kind::replace, std::move(pids) }; }

    bool operator==(const Action&) const = default;
};

// Yields to the first copy with a higher build, or with an equal build whose executable is not more than
// 1 s older than our own; otherwise replaces every other copy.
Action decide(const Copy& me, const std::vector<Copy>& others);

// A build entry: an optional sign, then only decimal digits, without overflow; anything else is 0.
std::int64_t parseBuild(const std::optional<std::string>& entry);

// "Copy(pid: 501, build: 42, binaryDate: 1700000000.0)", "yield(pid: 77)", "replace(pids: [1, 2])", "run".
std::string describe(const Copy& copy);
std::string describe(const Action& action);
std::string logLine(const Copy& me, const std::vector<Copy>& others, const Action& action);

// A running copy as found in the process table.
struct RunningCopy {
    std::int32_t pid = 0;
    std::string executable;
    std::optional<double> launched;
    // The file at `executable` is no longer the one the copy runs: it was upgraded under it.
    bool executableReplaced = false;
    // A pidfd held from the moment the copy was found, so a signal never reaches a process that
    // took the pid over after the copy ended.
    std::shared_ptr<UniqueFd> handle;
};

// How early a running copy's launch time may read: the kernel's boot time is whole seconds.
inline constexpr double launchTimePrecision = 1.0;

// Describes a copy from its executable. A running copy whose executable changed after it was launched,
// or was replaced by another file, counts as build 0 with an unknown date, so any starting copy with a
// known date replaces it. A changed date alone is not enough: package managers and "cp -p" keep the
// old date on the new file.
Copy describeCopy(
    const std::optional<RunningCopy>& running, std::int64_t build, const std::string& executable, std::int32_t pid);

// The other processes of this user that run our own executable, each held by a pidfd; never found by
// name, since the separate command-line tool is also called tarnlight.
std::vector<RunningCopy> findRunningCopies(
    std::int32_t ownPid, const std::string& ownExecutable, const std::string& procRoot = "/proc");

// What acting on a decision needs from the system; the real one signals processes and sleeps.
struct Operations {
    std::function<void(std::int32_t)> terminate; // the polite request
    std::function<void(std::int32_t)> forceTerminate;
    std::function<bool(std::int32_t)> isAlive;
    std::function<double()> now; // seconds
    std::function<void(double)> sleep; // seconds
    // Hands messages ("reopen", or the URLs the copy was started with) to the running copy, waiting at
    // most the given seconds.
    std::function<bool(const std::vector<std::string>&, double)> handOver;
    // Binds the channel socket; true when this copy got it first. Two copies started at the same moment
    // each see the other and would both give way: the one that binds first stays.
    std::function<bool()> claimChannel;
    // Keeps the found copies' handles for the signals that follow.
    std::function<void(const std::vector<RunningCopy>&)> hold;

    // Signals only copies handed to `hold`, through their pidfds. The channel is this copy's own,
    // listening from the claim on; without one the standard socket path is used and nothing is claimed.
    static Operations real(InstanceChannel* channel = nullptr);
};

struct Launch {
    bool asLoginItem = false;
    std::vector<std::string> urls; // non-empty when started to open "tarnlight:" links
    bool quiet = false; // TARNLIGHT_QUIET is exactly "1"
};

// The links of one launch are handled like the links of one open-URL event.
inline constexpr std::size_t maxLinksPerLaunch = 3;

enum class Outcome {
    goOn,
    exitNow,
    // A copy runs, but what this launch was for (its links, or bringing the copy forward) did not reach
    // it: the caller says so and ends with a failure status rather than losing it without a word.
    handOverFailed,
};

// The launch kind from the command line: "--login-item" from the autostart entry, links of the
// "tarnlight" scheme from the desktop's link handler (the first three). An argument holding a control
// character is no link: a line break would make it two channel messages.
Launch launchFromArguments(const std::vector<std::string>& arguments);

// Yield: a copy that claims the channel first stays (the other one was starting at the same moment).
// Otherwise URLs always reach the running copy (the desktop would deliver them to it); a manual launch also
// brings it forward with "reopen", waiting at most 1.5 s; a login-item or quiet launch ends at once. A
// hand-over nobody of ours took is `handOverFailed`.
// Replace: asks every target to terminate, looks every 50 ms for up to 3 s, then forces the rest.
Outcome act(const Action& action, const Launch& launch, const Operations& ops);

// Gathers the running copies, decides, writes the system-log line and acts. Returns only whether this
// copy is to go on launching; the caller ends the process otherwise.
Outcome enforce(const Launch& launch, const Operations& ops);

}
