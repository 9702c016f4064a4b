// Process start to the first painted island frame, under a private Xvfb: the time from spawning the
// program until the top-centre pixel of the screen shows the island's black on a white desktop.

#include "BuildPaths.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static void BM_StartToFirstIslandFrame(benchmark::State& state)
{
    namespace fs = std::filesystem;
    testsupport::XvfbServer xvfb("1512x982x24");
    testsupport::X11Client x(xvfb.display());
    std::uint32_t white = 0xFFFFFF;
    xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_BACK_PIXEL, &white);
    for (auto _ : state) {
        xcb_clear_area(x.connection(), 0, x.root(), 0, 0, 0, 0);
        x.sync();
        testsupport::TempDir dir;
        fs::create_directories(dir.file("home/bright-moor/selftest"));
        fs::create_directories(dir.file("run"));
        ::chmod(dir.file("run").c_str(), 0700);
        std::vector<std::string> env = { "DISPLAY=" + xvfb.display(), "HOME=" + dir.file("home"),
            "XDG_CONFIG_HOME=" + dir.file("config"), "XDG_DATA_HOME=" + dir.file("share"),
            "XDG_CACHE_HOME=" + dir.file("cache"), "XDG_RUNTIME_DIR=" + dir.file("run"),
            "TARNLIGHT_DATA_ROOT=" + dir.file("data"), "TARNLIGHT_QUIET=1", "PATH=/usr/bin:/bin" };
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string app = TARNLIGHT_APP;
        char* argv[] = { app.data(), nullptr };

        auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        posix_spawn(&pid, app.c_str(), nullptr, nullptr, argv, envp.data());
        bool black = false;
        while (!black && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            auto* reply = xcb_get_image_reply(x.connection(),
                xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 756, 8, 1, 1, ~0u), nullptr);
            if (reply) {
                const std::uint8_t* p = xcb_get_image_data(reply);
                black = p[0] < 16 && p[1] < 16 && p[2] < 16;
                free(reply);
            }
            if (!black)
                ::usleep(2000);
        }
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        if (!black)
            state.SkipWithError("no island frame within 20 s");
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_StartToFirstIslandFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
