#pragma once

#include "platform/ChildProcess.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How jumps find and run the terminals' command-line tools. Blocking: worker queues only.
struct TerminalTools {
    // Put before every candidate path: empty in the program, a folder of stand-in tools in tests.
    std::string root;
    std::chrono::milliseconds timeout = ChildProcess::defaultTimeout;

    // The first candidate that is a regular executable file; the search path is never consulted, so a
    // folder early on PATH cannot slip in a tool of the same name. The answer includes `root`.
    std::optional<std::string> which(const std::vector<std::string>& candidates) const;
    // Output discarded; the exit status, -1 when it did not start or ran past the time-out.
    int run(const std::string& path, const std::vector<std::string>& arguments) const;
    ChildProcess::Result capture(const std::string& path, const std::vector<std::string>& arguments) const;

    // `name` in /usr/bin and /usr/local/bin.
    static std::vector<std::string> inBinFolders(const std::string& name);
    static const std::vector<std::string>& tmuxCandidates();
    static const std::vector<std::string>& weztermCandidates();
    // kitty's remote-control tool; Debian's kitty has no separate kitten, and kitty itself takes the
    // same "@" arguments.
    static const std::vector<std::string>& kittenCandidates();
    static const std::vector<std::string>& gioCandidates();
};
