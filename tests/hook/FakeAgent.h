#pragma once

#include "records/ApprovalRequest.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace hooktest {

// A stand-in for Claude Code: a process that leads a session of its own on a fresh pseudo-terminal
// (or on none) and runs a program through one or two shells, as agents run their hooks. The program
// gets `input` on standard input; its standard output is collected.
class FakeAgent {
public:
    enum class Terminal {
        pty,
        none,
    };

    // What the agent does once the shell runs: wait for it, or leave it an orphan that init adopts.
    enum class Parent {
        waits,
        leaves,
    };

    FakeAgent(const std::string& program, std::vector<std::string> environment, Terminal terminal = Terminal::pty,
        int shells = 2, Parent parent = Parent::waits);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    // Writes `input` (from a thread, so any size fits) and closes standard input.
    void send(const std::string& input);
    // Signals the agent's whole process group: the agent and the shells ignore it, the program not.
    void signalGroup(int signal) const;
    // Stops listening: closes the read end of the program's standard output, as an agent that gave up
    // on it does.
    void closeOutput();
    // Collects standard output to its end and returns the program's exit status (-1 when it was
    // killed or did not end within 60 s). An agent that leaves reports 0 whatever the program did.
    int finish();

    pid_t agentPid() const { return m_agent; }
    const std::string& ttyPath() const { return m_tty; }
    const std::string& output() const { return m_output; }

private:
    pid_t m_agent = -1;
    int m_master = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_tty;
    std::string m_output;
    bool m_finished = false;
    int m_status = -1;
};

// A data folder's application: keeps "alive" fresh and answers every pending request with `decision`
// (none: never answers), from a thread of its own, until it goes out of scope.
class FakeApplication {
public:
    FakeApplication(std::string dataRoot, std::string decision);
    ~FakeApplication();
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;

    // The number of requests seen so far.
    int requestsSeen() const;
    // The requests seen so far that read as requests, in the order seen.
    std::vector<ApprovalRequest> requests() const;

private:
    struct State;
    State* m_state;
};

}
