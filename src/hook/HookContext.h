#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

using Environment = std::map<std::string, std::string>;

// Everything one run of the hook takes from the outside world, so tests can hand in their own:
// the environment, the process tree, the clocks, the output and the signals that end a wait.
struct HookContext {
    Environment env;
    // Where the walk to the agent starts: the hook's own parent.
    std::int32_t parentPid = 0;
    std::string procRoot = "/proc";
    std::string devRoot = "/dev";
    // Seconds since 1970: the times stored in the records.
    std::function<double()> wallClock;
    // Seconds on a clock that never steps: the approval deadline.
    std::function<double()> monotonicClock;
    std::function<void(double seconds)> sleep;
    // True once the agent has asked the hook to stop (SIGTERM, SIGINT, SIGHUP).
    std::function<bool()> terminationRequested;
    // True once nobody reads the hook's output any more: the agent closed its end of the pipe. Not set:
    // never.
    std::function<bool()> outputClosed;
    std::function<std::string()> newRequestId;
    std::function<void(std::string_view bytes)> writeOutput;

    // The process's own environment, clocks, standard output and signal flag.
    static HookContext forProcess(char** environment);
};

// The environment as text that is valid UTF-8: a stray byte becomes U+FFFD instead of costing the
// whole record later.
Environment environmentFrom(char** environment);

// The value of `name`, or nothing when it is not set (an empty value is set).
const std::string* lookup(const Environment& env, const std::string& name);
