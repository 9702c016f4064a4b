#include "hook/InputReader.h"
#include "hook/StatusLine.h"
#include "records/WallClock.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

void writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}

// Claude Code shows whatever line this prints; whatever goes wrong, it still prints one and exits 0.
int main()
{
    std::string line = "Claude";
    try {
        std::signal(SIGPIPE, SIG_IGN);
        // Claude Code sends a few kilobytes; beyond the hook's cap the input is no status and is not
        // read on, so /dev/zero or a sparse terabyte on standard input still ends in a line.
        auto input = readInput(STDIN_FILENO, maxInputBytes, {}, PastLimit::stop);
        line = StatusLine::run(input ? *input : std::string(), wallNow(), StatusLine::providersFolder());
    } catch (...) {
    }
    writeAll(line + "\n");
    return 0;
}
