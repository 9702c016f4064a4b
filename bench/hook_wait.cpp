// CPU a hook spends while it waits for a decision: one small read every 100 ms and a look at the
// heartbeat and the request about once a second. Over a 60 s wait it should stay well under 1 % of
// a core.

#include "hook/ApprovalGate.h"
#include "hook/HookContext.h"
#include "records/SessionPaths.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

double threadCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void touch(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

void BM_WaitCpu(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    char folder[] = "/tmp/tarnlight-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    ::setenv("TARNLIGHT_DATA_ROOT", folder, 1);
    std::filesystem::create_directories(SessionPaths::pending());
    std::string pending = SessionPaths::pending() + "/REQ.json";
    touch(pending);

    // The application: a heartbeat every second, on a thread whose CPU is not counted.
    std::atomic<bool> stop { false };
    std::thread application([&] {
        while (!stop) {
            touch(SessionPaths::alive());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        HookContext ctx = HookContext::forProcess(nullptr);
        double start = ctx.monotonicClock();
        ctx.terminationRequested = [&] { return ctx.monotonicClock() - start >= seconds; };
        double cpuBefore = threadCpuSeconds();
        ApprovalGate::waitForDecision(
            ctx, pending, SessionPaths::decisions() + "/REQ.json", start + SessionPaths::approvalWait);
        cpu += threadCpuSeconds() - cpuBefore;
        wall += ctx.monotonicClock() - start;
    }
    stop = true;
    application.join();
    state.counters["cpu_percent_of_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_WaitCpu)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

BENCHMARK_MAIN();
