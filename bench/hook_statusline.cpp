// tarnlight-statusline runs several times a second while Claude Code draws its status line: the
// whole program per run, and the work inside it alone.

#include "hook/StatusLine.h"

#include "BuildPaths.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A status-line input as Claude Code sends it, rate limits included.
const std::string realisticInput = R"({
  "cwd": "/home/user/projects/tarnlight",
  "session_id": "0b7c3f4e-5d7a-4bb1-9d0e-3c1f2a4b5c6d",
  "transcript_path": "/home/user/.claude/projects/-home-user-projects-tarnlight/0b7c3f4e.jsonl",
  "model": { "id": "claude-opus-4-8", "display_name": "Opus" },
  "workspace": { "current_dir": "/home/user/projects/tarnlight", "project_dir": "/home/user/projects/tarnlight" },
  "version": "2.1.90",
  "output_style": { "name": "default" },
  "cost": { "total_cost_usd": 0.01234, "total_duration_ms": 45000, "total_api_duration_ms": 2300,
            "total_lines_added": 156, "total_lines_removed": 23 },
  "context_window": { "total_input_tokens": 15500, "total_output_tokens": 1200, "context_window_size": 200000,
                      "used_percentage": 8, "remaining_percentage": 92 },
  "rate_limits": { "five_hour": { "used_percentage": 23.5, "resets_at": 1738425600 },
                   "seven_day": { "used_percentage": 41.2, "resets_at": 1738857600 } }
})";

// Returns the path of a new folder, or an empty string when mkdtemp fails. The array is local, but
// the result is copied into a string before it goes away.
std::string tempFolder()
{
    char folder[] = "/tmp/tarnlight-bench-XXXXXX";
    return ::mkdtemp(folder) ? folder : "";
}

// One iteration covers the whole life of a child: create the pipe, spawn, write the input, close,
// wait. The child's exit status is not looked at, only that it started and could be waited for.
void BM_StatusLineProgram(benchmark::State& state)
{
    std::string home = tempFolder();
    std::string homeVar = "HOME=" + home;
    // This is the child's entire environment: HOME points at the temporary folder and nothing is
    // inherited from the benchmark's own.
    char* envp[] = { homeVar.data(), nullptr };
    char* argv[] = { const_cast<char*>(TARNLIGHT_STATUSLINE_PROGRAM), nullptr };
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        int in[2];
        // Close-on-exec keeps the pipe's write end out of the child. If the child held a copy, its
        // standard input would never reach end of file.
        if (::pipe2(in, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made here do not carry the close-on-exec flag, so standard input and
        // output survive the exec while the original descriptors close.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        // The input is far smaller than a Linux pipe's default buffer, so the write need not wait
        // for the reader. The write end is closed before the wait, because a child reading to end
        // of file would otherwise never finish.
        if (rc == 0) [[maybe_unused]]
            auto n = ::write(in[1], realisticInput.data(), realisticInput.size());
        ::close(in[1]);
        // After a failed spawn there is no child, so the wait is skipped. A successful wait also
        // reaps the child, so no zombies pile up over the iterations.
        if (rc != 0 || ::waitpid(pid, nullptr, 0) != pid) {
            state.SkipWithError("the status-line program did not run");
            break;
        }
    }
    ::close(devNull);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_StatusLineProgram)->Unit(benchmark::kMillisecond);

// Calls the work directly with the same arguments each time, without a process or a pipe. Making
// and removing the folder stays outside the timed loop.
void BM_StatusLineWork(benchmark::State& state)
{
    std::string folder = tempFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(StatusLine::run(realisticInput, 1800000000.0, folder + "/providers"));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_StatusLineWork)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
