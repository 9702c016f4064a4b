#pragma once

#include "hook/HookContext.h"
#include "records/AgentSession.h"
#include "support/TempDir.h"

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace hooktest {

// tty_nr of /dev/pts/<n> as the kernel writes it in /proc/<pid>/stat.
int ptsNumber(int n);

// A process tree, a data folder and a home folder of the test's own, with clocks that only move when
// the hook sleeps. The default tree is: hook -> sh (300) -> agent "claude" (200, on /dev/pts/3).
class HookFixture : public testing::Test {
protected:
    HookFixture();

    void writeProc(int pid, const std::string& name, int ppid, int ttyNr) const;
    void setEnv(const std::string& name, const std::string& value) { ctx.env[name] = value; }

    // Runs the hook over `input`; returns whether the input was read at all.
    bool run(const std::string& input);
    // The same, with `input` read from a pipe as the program reads its standard input: parsed whole up
    // to `wholeLimit` bytes, scanned beyond.
    bool runThroughReader(const std::string& input, std::size_t wholeLimit);

    std::string sessionFile(const std::string& id) const;
    std::optional<AgentSession> session(const std::string& id = "s1") const;
    void storeSession(const AgentSession& session) const;
    // A stored running session "s1" of the default agent, on prompt "p1".
    AgentSession runningSession() const;

    void writeConfig(const std::string& json) const;
    // Sets the heartbeat's modification time to the fake wall clock's now.
    void touchAlive() const;
    bool exists(const std::string& path) const;
    int countFiles(const std::string& folder) const;

    testsupport::TempDir dir;
    std::string dataRoot;
    std::string home;
    HookContext ctx;
    std::string output;
    double wallBase = 1800000000.0;
    double elapsed = 0;
    bool terminate = false;
    // The agent has closed its end of the output pipe.
    bool outputGone = false;
    int requestCounter = 0;
    // Called after each sleep of the hook, with the fake time already advanced.
    std::function<void()> onSleep;

private:
    std::unique_ptr<testsupport::EnvGuard> m_dataRootGuard;
    std::unique_ptr<testsupport::EnvGuard> m_homeGuard;
    std::unique_ptr<testsupport::EnvGuard> m_xdgGuard;
};

}
