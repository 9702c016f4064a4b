#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs outside tools from worker queues: an absolute path and an argument vector, never a shell, with
// standard input on the null device and a time-out after which the tool (and whatever it started in
// its process group) is killed. Blocks the calling thread; never call it on the main thread.
namespace ChildProcess {

struct Result {
    // The exit status; 128 + the signal for a tool killed by a signal; -1 when it could not be
    // started or ran past the time-out.
    int status = -1;
    std::string output;
    // Standard error, or why the tool did not run ("timeout" after the time-out).
    std::string errors;

    bool operator==(const Result&) const = default;
};

enum class Output {
    Discard, // both streams to the null device
    Capture, // both streams read in full, decoded as UTF-8 with invalid bytes replaced
};

constexpr std::chrono::milliseconds defaultTimeout { 5000 };

Result run(const std::string& path, const std::vector<std::string>& arguments, Output output = Output::Discard,
    std::chrono::milliseconds timeout = defaultTimeout);

}
