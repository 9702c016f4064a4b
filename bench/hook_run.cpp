// Wall time of one brightmoor-hook run per event kind, each with a 2 KB payload, beside /bin/true
// started the same way. The agent waits for every run, so the hook should cost only a few
// milliseconds more than starting a process at all.

#include "BuildPaths.h"
#include "hook/HookContext.h"
#include "hook/HookRun.h"
#include "hook/InputReader.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dataRoot;

std::string payload(const std::string& event)
{
    std::string p = R"({"hook_event_name":")" + event
        + R"(","session_id":"0b7c3f4e-5d7a-4bb1-9d0e-3c1f2a4b5c6d","cwd":"/home/user/projects/tarnlight",)"
          R"("permission_mode":"default","prompt_id":"p1","tool_name":"Bash","tool_input":{"command":"make -j8 test",)"
          R"("description":")";
    p += std::string(2048 - p.size() - 4, 'd');
    return p + "\"}}";
}

// Starts `program` with `input` on standard input and waits for it; false when it could not run.
bool runOnce(const char* program, const std::string& input)
{
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::string root = "TARNLIGHT_DATA_ROOT=" + g_dataRoot;
    std::string home = "HOME=" + g_dataRoot;
    char* argv[] = { const_cast<char*>(program), nullptr };
    char* envp[] = { root.data(), home.data(), nullptr };
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc == 0) [[maybe_unused]]
        auto written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    int status = 0;
    return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_TrueBaseline(benchmark::State& state)
{
    std::string input = payload("PreToolUse");
    for (auto _ : state) {
        if (!runOnce("/bin/true", input))
            state.SkipWithError("/bin/true did not run");
    }
}
BENCHMARK(BM_TrueBaseline)->Unit(benchmark::kMillisecond);

void BM_HookRun(benchmark::State& state, const char* event)
{
    std::string input = payload(event);
    for (auto _ : state) {
        if (!runOnce(TARNLIGHT_HOOK_PROGRAM, input))
            state.SkipWithError("the hook did not run");
    }
}
BENCHMARK_CAPTURE(BM_HookRun, SessionStart, "SessionStart")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, UserPromptSubmit, "UserPromptSubmit")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, PreToolUse, "PreToolUse")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, PostToolUse, "PostToolUse")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, Notification, "Notification")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, Stop, "Stop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HookRun, SessionEnd, "SessionEnd")->Unit(benchmark::kMillisecond);

// The same runs inside this process: the hook's own work without starting a process.
void BM_HookWork(benchmark::State& state, const char* event)
{
    std::string input = payload(event);
    ::setenv("TARNLIGHT_DATA_ROOT", g_dataRoot.c_str(), 1);
    ::setenv("HOME", g_dataRoot.c_str(), 1);
    HookContext ctx = HookContext::forProcess(environ);
    ctx.parentPid = static_cast<std::int32_t>(::getpid());
    for (auto _ : state)
        HookRun(ctx).run([&] { return parsePayload(input); });
}
BENCHMARK_CAPTURE(BM_HookWork, SessionStart, "SessionStart")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HookWork, PreToolUse, "PreToolUse")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HookWork, Stop, "Stop")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HookWork, SessionEnd, "SessionEnd")->Unit(benchmark::kMicrosecond);

}

// The hook only does its whole work for an agent that has a terminal, so the benchmark runs as
// such an agent: a session leader on a pseudo-terminal of its own.
int main(int argc, char** argv)
{
    pid_t child = ::fork();
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    ::setsid();
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
        int slave = ::open(::ptsname(master), O_RDWR);
        if (slave >= 0)
            ::ioctl(slave, TIOCSCTTY, 0);
    }
    char folder[] = "/tmp/tarnlight-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    g_dataRoot = folder;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
