#include "platform/PtyHolders.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// A jump to a plain terminal's tab finds the process holding the tab's pty among all of this user's
// processes; with 300 of them it must cost at most 20 ms. The holder is started last, so its pid is
// the highest and every other process is looked through first. With a shell, the holder runs a child
// on the tty as its controlling terminal, as a terminal's tab does; without, only the search of every
// process's descriptors finds it.
static void holderAmong300Processes(benchmark::State& state, bool withShell)
{
    std::vector<pid_t> sleepers;
    for (int i = 0; i < 300; ++i) {
        pid_t pid = -1;
        char sleep[] = "sleep", seconds[] = "600";
        char* argv[] = { sleep, seconds, nullptr };
        if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
            sleepers.push_back(pid);
    }
    int report[2];
    if (::pipe(report) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    pid_t holderPid = ::fork();
    if (holderPid == 0) {
        int master = -1, slave = -1;
        int reply[2] = { -1, -1 }; // the pts index and the shell's pid
        char name[64] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            reply[0] = PtyHolders::ptsIndex(name).value_or(-1);
        if (withShell) {
            reply[1] = ::fork();
            if (reply[1] == 0) {
                ::close(master);
                ::close(report[0]);
                ::close(report[1]);
                ::setsid();
                ::ioctl(slave, TIOCSCTTY, 0);
                ::pause();
                ::_exit(0);
            }
        }
        (void)!::write(report[1], reply, sizeof reply);
        ::pause();
        ::_exit(0);
    }
    int reply[2] = { -1, -1 };
    (void)!::read(report[0], reply, sizeof reply);
    ::close(report[0]);
    ::close(report[1]);
    const int index = reply[0];

    if (index < 0 || PtyHolders::holder(index) != holderPid) {
        state.SkipWithError("the holder was not found");
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(PtyHolders::holder(index));
    }
    state.counters["processes"] = double(sleepers.size() + 1);
    if (reply[1] > 0)
        ::kill(reply[1], SIGKILL); // the holder's child, reaped by whoever adopts it
    ::kill(holderPid, SIGKILL);
    ::waitpid(holderPid, nullptr, 0);
    for (pid_t pid : sleepers) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
static void BM_HolderOfATabAmong300Processes(benchmark::State& state)
{
    holderAmong300Processes(state, true);
}
BENCHMARK(BM_HolderOfATabAmong300Processes)->Unit(benchmark::kMillisecond);

static void BM_HolderWithoutAShellAmong300Processes(benchmark::State& state)
{
    holderAmong300Processes(state, false);
}
BENCHMARK(BM_HolderWithoutAShellAmong300Processes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
