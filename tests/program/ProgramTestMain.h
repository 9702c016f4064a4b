#pragma once

#include <optional>
#include <string>

// What every main of the program-level tests does. Each test runs in a process of its own (CTest
// starts one per test; run whole, the program starts one per test itself), and before anything of the
// program exists the process gets a private home: its own settings, data folder, caches and input log,
// so the program's singletons read only what the test writes.
namespace ProgramTestMain {

// Keeps to one test a process however the program is started: when the arguments select more than one
// test, runs each of them in a process of its own (this program again, its filter naming that test alone)
// one after another, as CTest does, and gives the status: 0 when all passed. Nothing when the arguments
// select one test or none, ask for the list, or this is such a process: the caller runs the tests.
std::optional<int> runEachAlone(int argc, char** argv);
// A fresh home under TMPDIR with its folders, and the process's environment pointed at it. Aborts
// when none can be made: a row must never run in the user's own home.
std::string makePrivateHome();
// Moves the rest of the run into a process table of its own: a new PID namespace with its own /proc,
// where a small first process reaps orphans and this run continues as its child. The program's scans of
// running applications then see what this test starts and nothing that tests running beside it start (a
// process named as a music player or a chat app would otherwise come and go under this test's island).
// Returns in the moved run; the process that called it waits and exits with the run's status. Where
// namespaces or a /proc of their own cannot be made, says so on stderr and returns with the table shared.
//
// With `Network::loopbackOnly` the run also gets a network of its own that has nothing but a loopback
// interface: whatever it starts can reach 127.0.0.1 and nothing beyond this machine. Where that cannot be
// made the run does not go on.
enum class Network {
    shared,
    loopbackOnly,
};
void enterPrivateProcessTable(Network network = Network::shared);
// Removes the home and everything in it.
void removePrivateHome(const std::string& home);
// The application object as `tarnlight` makes it, on the platform QT_QPA_PLATFORM names, then the
// tests; their status.
int runTests(int argc, char** argv);

}
