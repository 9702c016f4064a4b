/*
 * Supplies the real process's side of the hook context: environment, parent pid, clocks, sleep,
 * randomness and standard output. Each is stored as a callable or plain value, so the code that
 * uses the context makes no system calls for them itself. Interrupted calls are retried here,
 * except the sleep, which is meant to end early.
 */
#include "hook/HookContext.h"

#include "hook/Termination.h"
#include "records/MonotonicClock.h"
#include "records/Utf8.h"
#include "records/WallClock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Returns early when a signal arrives, so a terminated wait is cleaned up at once.
void sleepFor(double seconds)
{
    if (seconds <= 0)
        return;
    // Splits into whole seconds and nanoseconds, since tv_nsec must stay below one second: 2.5
    // gives 2 and 500000000.
    timespec ts { static_cast<time_t>(seconds),
        static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9) };
    nanosleep(&ts, nullptr);
}

std::string randomUuid()
{
    unsigned char b[16] = {};
    std::size_t got = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so the loop continues after
    // those already filled.
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
        b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// A pipe's write end reports an error once its last reader has gone; a terminal or a file never does.
bool stdoutClosed()
{
    // No events are requested because poll reports POLLERR and POLLHUP regardless; the zero
    // timeout makes this a check without waiting.
    pollfd out { STDOUT_FILENO, 0, 0 };
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

void writeStdout(std::string_view bytes)
{
    // One write may take only part of the bytes, so the rest is offered again. Errors other than
    // EINTR drop what is left without a report.
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}

Environment environmentFrom(char** environment)
{
    Environment env;
    for (char** e = environment; e && *e; ++e) {
        std::string_view entry = *e;
        // Splits at the first equals sign, so "A=b=c" gives the value "b=c". When a name occurs
        // twice, emplace keeps the first entry.
        auto eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        env.emplace(utf8::sanitize(entry.substr(0, eq)), utf8::sanitize(entry.substr(eq + 1)));
    }
    return env;
}

const std::string* lookup(const Environment& env, const std::string& name)
{
    auto it = env.find(name);
    return it == env.end() ? nullptr : &it->second;
}

HookContext HookContext::forProcess(char** environment)
{
    HookContext ctx;
    ctx.env = environmentFrom(environment);
    ctx.parentPid = static_cast<std::int32_t>(::getppid());
    ctx.wallClock = wallNow;
    ctx.monotonicClock = monotonicNow;
    ctx.sleep = sleepFor;
    ctx.terminationRequested = Termination::requested;
    ctx.outputClosed = stdoutClosed;
    ctx.newRequestId = randomUuid;
    ctx.writeOutput = writeStdout;
    return ctx;
}
