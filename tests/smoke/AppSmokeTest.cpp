// The real program on a private X server: a copy of the executable in a temporary folder (so the
// single-instance rule never meets a developer's running copy), with its own home, XDG folders and data
// folder. It must show its island at the top centre, hand a second copy's link to the first and end
// cleanly on SIGTERM.

#include "BuildPaths.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/XvfbServer.h"

#include <QImage>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <fcntl.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::waitUntil;

constexpr int screenWidth = 1512;
constexpr int screenHeight = 982;

struct Found {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_geometry_reply_t geometry {};
};

class Program {
public:
    Program(const std::string& executable, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const std::string& output)
    {
        std::vector<char*> argv;
        std::vector<std::string> args = arguments;
        args.insert(args.begin(), executable);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envCopy = environment;
        std::vector<char*> envp;
        for (std::string& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    // The exit status once the program ended by itself; nothing while it runs.
    std::optional<int> status()
    {
        if (m_status || m_pid <= 0)
            return m_status;
        int raw = 0;
        if (::waitpid(m_pid, &raw, WNOHANG) == m_pid)
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return m_status;
    }
    // Polls up to `seconds`.
    std::optional<int> waitFor(double seconds)
    {
        for (int i = 0; i < int(seconds * 40); ++i) {
            if (status())
                return m_status;
            ::usleep(25'000);
        }
        return status();
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AppSmoke : public ::testing::Test {
protected:
    testsupport::XvfbServer xvfb { std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24" };
    testsupport::TempDir dir;
    std::string executable;
    std::vector<std::string> environment;
    std::string runtime;
    std::string output;

    void SetUp() override
    {
        ASSERT_TRUE(xvfb.running());
        fs::create_directories(dir.file("bin"));
        executable = dir.file("bin/tarnlight");
        fs::copy_file(TARNLIGHT_APP, executable);
        fs::permissions(executable, fs::perms::owner_all);
        runtime = dir.file("run");
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        for (const char* folder : { "home/bright-moor/selftest", "config/tarnlight", "share", "cache", "data" })
            fs::create_directories(dir.file(folder));
        std::ofstream(dir.file("feed.json")) << R"({"version": "0.0.1", "notes": "", "url": "https://example.invalid/"})";
        std::ofstream(dir.file("config/tarnlight/defaults.json"))
            << R"({"tarnlight.update.feed": "file://)" << dir.file("feed.json") << R"("})";
        output = dir.file("output.txt");
        const char* path = std::getenv("PATH");
        environment = {
            "DISPLAY=" + xvfb.display(),
            "HOME=" + dir.file("home"),
            "XDG_CONFIG_HOME=" + dir.file("config"),
            "XDG_DATA_HOME=" + dir.file("share"),
            "XDG_CACHE_HOME=" + dir.file("cache"),
            "XDG_RUNTIME_DIR=" + runtime,
            "TARNLIGHT_DATA_ROOT=" + dir.file("data"),
            "TARNLIGHT_QUIET=1",
            std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
        };
        // A sanitizer run checks the program with the same settings and leak suppressions as the test.
        for (const char* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS" }) {
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        }
    }

    std::string inputLog() { return readText(dir.file("home/bright-moor/selftest/input.log")); }

    std::optional<Found> islandWindow(testsupport::X11Client& x, pid_t pid)
    {
        xcb_connection_t* c = x.connection();
        xcb_atom_t dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<Found> found;
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_window_t w = children[i];
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            auto types = x.items(w, "_NET_WM_WINDOW_TYPE");
            auto pids = x.items(w, "_NET_WM_PID");
            if (!types || !pids || pids->empty() || pid_t((*pids)[0]) != pid)
                continue;
            if (std::find(types->begin(), types->end(), dock) == types->end())
                continue;
            if (auto geometry = x.geometry(w))
                found = Found { w, *geometry };
        }
        free(tree);
        return found;
    }

    QImage screenshot(testsupport::X11Client& x)
    {
        xcb_connection_t* c = x.connection();
        auto* reply = xcb_get_image_reply(c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), 0, 0, screenWidth, screenHeight, ~0u), nullptr);
        if (!reply)
            return {};
        QImage image(xcb_get_image_data(reply), screenWidth, screenHeight, screenWidth * 4, QImage::Format_RGB32);
        QImage copy = image.copy();
        free(reply);
        return copy;
    }
};

TEST_F(AppSmoke, ShowsTheIslandHandsOverALinkAndEndsOnSigterm)
{
    testsupport::X11Client x(xvfb.display());
    ASSERT_TRUE(x.connected());
    // A white desktop, so the island's black shows against it.
    std::uint32_t white = 0xFFFFFF;
    xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_BACK_PIXEL, &white);
    xcb_clear_area(x.connection(), 0, x.root(), 0, 0, 0, 0);
    x.sync();

    Program first(executable, {}, environment, output);
    ASSERT_GT(first.pid(), 0);
    std::optional<Found> island;
    ASSERT_TRUE(waitUntil([&] {
        island = islandWindow(x, first.pid());
        return island.has_value() || first.status().has_value();
    })) << readText(output);
    ASSERT_TRUE(island) << "the program ended: " << readText(output);
    EXPECT_EQ(island->geometry.x, 0);
    EXPECT_EQ(island->geometry.y, 0);
    EXPECT_EQ(island->geometry.width, screenWidth);
    // The panel is made 64 points shorter than the screen; the layout's height cap (88 % of the screen
    // unless the user chose otherwise) then pins it, as soon as the first frame runs.
    EXPECT_TRUE(island->geometry.height == screenHeight - 64 || island->geometry.height == 864)
        << island->geometry.height;

    // The island's black at the top centre, the white desktop beside and below it.
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = screenshot(x);
        return !shot.isNull() && qGray(shot.pixel(screenWidth / 2, 8)) < 16;
    }));
    shot.save(QString::fromStdString(dir.file("screen.png")));
    shot.save(QStringLiteral("app_smoke_screen.png"));
    EXPECT_LT(qGray(shot.pixel(screenWidth / 2, 8)), 16);
    EXPECT_LT(qGray(shot.pixel(screenWidth / 2 - 60, 12)), 16);
    EXPECT_GT(qGray(shot.pixel(200, 8)), 240);
    EXPECT_GT(qGray(shot.pixel(screenWidth - 200, 8)), 240);
    EXPECT_GT(qGray(shot.pixel(screenWidth / 2, 300)), 240);

    // A second copy hands its link to the first and ends at once.
    Program second(executable, { "tarnlight://notify?title=Smoke&status=done" }, environment, output);
    EXPECT_EQ(second.waitFor(30), 0) << readText(output);
    EXPECT_TRUE(waitUntil([&] { return inputLog().find("external notice url") != std::string::npos; }))
        << inputLog();
    EXPECT_FALSE(first.status());

    // SIGTERM: a clean end, the window and the socket gone (waited for as long as a busy machine needs).
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.waitFor(30), 0) << readText(output);
    x.sync();
    EXPECT_FALSE(islandWindow(x, first.pid()));
    EXPECT_FALSE(fs::exists(runtime + "/tarnlight.sock"));
}

}

namespace {

// Regression: with a folder where the channel's socket belongs, the first copy ran without its channel and
// a second start could not hand its link over, yet ended with status 0: the link vanished without a word.
TEST_F(AppSmoke, ASecondStartThatCannotHandOverFailsNamingThePath)
{
    const std::string socket = runtime + "/tarnlight.sock";
    fs::create_directories(socket);
    testsupport::X11Client x(xvfb.display());
    ASSERT_TRUE(x.connected());
    Program first(executable, {}, environment, output);
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return islandWindow(x, first.pid()).has_value() || first.status().has_value(); }))
        << readText(output);
    ASSERT_FALSE(first.status()) << "the first copy runs without its channel: " << readText(output);
    EXPECT_TRUE(waitUntil([&] {
        return inputLog().find("instance channel: " + socket + " is a folder") != std::string::npos;
    })) << inputLog();

    const std::string secondOutput = dir.file("second.txt");
    Program second(executable, { "tarnlight://notify?title=Lost&status=done" }, environment, secondOutput);
    EXPECT_EQ(second.waitFor(30), 1) << readText(secondOutput);
    const std::string said = readText(secondOutput);
    const std::string line = "tarnlight: a copy is running but cannot be reached: " + socket + " is a folder\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "one line: " << said;
    EXPECT_TRUE(fs::is_directory(socket));

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.waitFor(30), 0) << readText(output);
}

}
