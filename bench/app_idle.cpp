// What the running program costs while it waits: the real tarnlight under a private Xvfb with a data folder of
// its own, sessions made through the real hook by a stand-in agent on a pseudo-terminal. For each state (closed
// and open, with no, one and seven running sessions) it reports CPU of one core, wake-ups and the main thread's
// wake-ups a second (voluntary switches), openat calls and writes to the X connection a second (strace, where
// installed), resident memory and threads, and the island's frames, the stages they ran and the part calls
// those are made of a second (the program's own counts). One session waiting for an approval it asked through the hook,
// closed and open, reports besides how often the screen around the island changes a second. Then the time from
// the hook filing an approval request to the island's first opening frame on screen. Last, an hour of use
// pressed into a few minutes: sessions start and end through the hook while the island opens and closes, with
// resident memory read at each quarter.
// Then, in a second copy of the program in developer mode (taking the self-test command file): its closed
// island, a film backdrop that has played round and is paused with the island closed, and the settings
// window open and left alone on each of its five tabs.
//
//     build/bench/bench_app_idle [--benchmark_filter=...]
//
// The states build on each other in the order they are listed; run them all for figures that compare.
// TARNLIGHT_BENCH_APP runs another build of the program instead of this one.
// TARNLIGHT_BENCH_SECONDS sets each state's measuring window (default 10 s, strace's window is half of it); the
// pressed hour lasts twelve windows.

#include "BuildPaths.h"
#include "support/PulseServer.h"
#include "support/TempDir.h"
#include "support/X11Client.h"
#include "support/XvfbServer.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int screenWidth = 1512;
constexpr int screenHeight = 982;
constexpr int centreX = screenWidth / 2;

double seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void pause(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// A TZ entry under which the local hour is twelve now (POSIX counts the offset west of Greenwich).
std::string middayZone()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    int east = 12 - utc.tm_hour; // -11 … 12
    return "TZ=MIDDAY" + std::to_string(-east);
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long statusField(const std::string& text, const std::string& field)
{
    auto at = text.find(field + ":");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + field.size() + 1);
}

// What the kernel counted for a process so far: time on a CPU (all threads, nanoseconds) and voluntary
// switches (all threads, and the main thread's own).
struct Counters {
    double cpuNs = 0;
    long switches = 0;
    long mainSwitches = 0;
};

Counters counters(pid_t pid)
{
    Counters c;
    std::string task = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(task.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            std::string folder = task + "/" + e->d_name;
            if (auto sched = readText(folder + "/schedstat"))
                c.cpuNs += std::atof(sched->c_str());
            if (auto status = readText(folder + "/status")) {
                long n = statusField(*status, "voluntary_ctxt_switches");
                c.switches += n;
                if (std::to_string(pid) == e->d_name)
                    c.mainSwitches = n;
            }
        }
        ::closedir(d);
    }
    return c;
}

// Runs a program and waits for it; its output goes nowhere.
int run(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {})
{
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    auto argv = pointers(args);
    auto envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name)
{
    return run({ "sh", "-c", "command -v " + name }) == 0;
}

// A stand-in for an agent: leads a session of its own on a fresh pseudo-terminal and runs the hook through a
// shell for every event it is handed, waiting for each, as Claude Code does. It lives until it is dropped, so
// the sessions it starts stay alive.
class Agent {
public:
    Agent(const std::string& hook, std::vector<std::string> environment)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        std::string tty = ::ptsname(m_master);
        int commands[2];
        if (::pipe2(commands, O_CLOEXEC) != 0)
            return;
        environment.push_back("HOOK_UNDER_TEST=" + hook);
        std::vector<std::string> args { "sh", "-c", "\"$HOOK_UNDER_TEST\" >/dev/null 2>&1" };
        auto argv = pointers(args);
        auto envp = pointers(environment);

        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe after fork from here on.
            ::setsid();
            int fd = ::open(tty.c_str(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
                ::_exit(90);
            ::dup2(commands[0], 3);
            ::close_range(4, ~0U, 0);
            for (;;) {
                std::uint32_t size = 0;
                if (::read(3, &size, sizeof size) != sizeof size)
                    ::_exit(0);
                static char payload[1 << 16];
                if (size > sizeof payload)
                    ::_exit(92);
                std::uint32_t got = 0;
                while (got < size) {
                    ssize_t n = ::read(3, payload + got, size - got);
                    if (n <= 0)
                        ::_exit(0);
                    got += std::uint32_t(n);
                }
                int input[2];
                if (::pipe(input) != 0)
                    ::_exit(93);
                pid_t shell = ::fork();
                if (shell == 0) {
                    ::dup2(input[0], STDIN_FILENO);
                    ::close(input[0]);
                    ::close(input[1]);
                    ::close(3);
                    ::execve("/bin/sh", argv.data(), envp.data());
                    ::_exit(91);
                }
                ::close(input[0]);
                for (std::uint32_t done = 0; done < size;) {
                    ssize_t n = ::write(input[1], payload + done, size - done);
                    if (n <= 0)
                        break;
                    done += std::uint32_t(n);
                }
                ::close(input[1]);
                int status = 0;
                while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) { }
            }
        }
        ::close(commands[0]);
        m_commands = commands[1];
    }

    ~Agent()
    {
        if (m_commands >= 0)
            ::close(m_commands);
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Lets the hooks already handed over run to their end, then ends the agent as an agent quits.
    void finish()
    {
        if (m_commands >= 0) {
            ::close(m_commands);
            m_commands = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            ::kill(-m_pid, SIGKILL);
            m_pid = -1;
        }
    }

    // Hands the agent one hook event; the hook runs in the background of the agent.
    void send(const std::string& payload)
    {
        std::uint32_t size = std::uint32_t(payload.size());
        std::string frame(reinterpret_cast<const char*>(&size), sizeof size);
        frame += payload;
        [[maybe_unused]] ssize_t n = ::write(m_commands, frame.data(), frame.size());
    }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    int m_commands = -1;
};

// The program, its display and its data folder, shared by the states in the order they run.
class Rig {
public:
    static Rig& shared()
    {
        static Rig rig;
        return rig;
    }
    // A program of its own in developer mode, which takes the self-test command file.
    static Rig& developer()
    {
        static Rig rig({ "BRIGHTMOOR_DEBUG=1" });
        return rig;
    }

    bool ready() const { return m_pid > 0 && m_closedBottom > 0; }
    const std::string& error() const { return m_error; }
    pid_t pid() const { return m_pid; }

    std::vector<std::string> hookEnvironment() const
    {
        return { "TARNLIGHT_DATA_ROOT=" + m_data, "HOME=" + m_dir.file("home"), "PATH=/usr/bin:/bin" };
    }

    // Starts sessions until `count` run, each with an agent of its own.
    void runSessions(int count)
    {
        while (int(m_agents.size()) < count) {
            int n = int(m_agents.size()) + 1;
            auto agent = std::make_unique<Agent>(TARNLIGHT_HOOK, hookEnvironment());
            std::string id = "bench-session-" + std::to_string(n);
            std::string cwd = m_dir.file("home/project-" + std::to_string(n));
            fs::create_directories(cwd);
            agent->send(R"({"hook_event_name":"SessionStart","session_id":")" + id + R"(","cwd":")" + cwd + R"("})");
            agent->send(R"({"hook_event_name":"UserPromptSubmit","session_id":")" + id + R"(","cwd":")" + cwd
                + R"(","prompt":"Tidy the build scripts","permission_mode":"bypassPermissions"})");
            agent->send(R"({"hook_event_name":"PreToolUse","session_id":")" + id + R"(","cwd":")" + cwd
                + R"(","tool_name":"Read","tool_input":{"file_path":")" + cwd + R"(/build.sh"},"permission_mode":"bypassPermissions"})");
            m_agents.push_back(std::move(agent));
        }
    }

    // Starts session `n` with an agent of its own, works one turn in it, and ends the oldest such session
    // once more than `most` run: the session ends through the hook and its agent quits.
    void churnSession(int n, int most)
    {
        std::string id = "bench-churn-" + std::to_string(n);
        std::string cwd = m_dir.file("home/project-" + std::to_string(n % 10));
        std::string number = std::to_string(n);
        fs::create_directories(cwd);
        auto agent = std::make_unique<Agent>(TARNLIGHT_HOOK, hookEnvironment());
        auto event = [&](const std::string& name, const std::string& rest) {
            agent->send(R"({"hook_event_name":")" + name + R"(","session_id":")" + id + R"(","cwd":")" + cwd
                + R"(","permission_mode":"bypassPermissions")" + rest + "}");
        };
        event("SessionStart", "");
        event("UserPromptSubmit", R"(,"prompt":"Rename the helpers of module )" + number + R"( and fix the tests")");
        // A tool that asks no approval, so the hook never waits for an answer.
        event("PreToolUse",
            R"(,"tool_name":"Read","tool_use_id":"toolu_c)" + number + R"(","tool_input":{"file_path":")" + cwd
                + "/src/module-" + number + R"(.cpp"})");
        event("PostToolUse", R"(,"tool_name":"Read","tool_use_id":"toolu_c)" + number + R"("})");
        event("Stop", R"(,"last_assistant_message":"Renamed the helpers of module )" + number + R"(.")");
        m_churn.emplace_back(id, std::move(agent));
        while (int(m_churn.size()) > most) {
            auto& [oldID, oldAgent] = m_churn.front();
            oldAgent->send(R"({"hook_event_name":"SessionEnd","session_id":")" + oldID + R"(","reason":"exit"})");
            oldAgent->finish();
            m_churn.pop_front();
        }
    }

    // Clicks the island open, or the desktop below it to close it.
    // Opens or closes the island with a click, and waits until the screen shows it so: a click the
    // island took for something else (a card it was still drawing) is made again, so a row never
    // measures the other state.
    void setOpen(bool open)
    {
        // Far enough under the closed island for its glows, inside the open one.
        const int probe = m_closedBottom + 60;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (open)
                click(centreX, m_closedBottom / 2);
            else
                click(centreX, screenHeight - 40);
            if (testsupport::waitUntil([&] { return white(band(probe)) != open; }))
                break;
        }
        m_open = open;
    }
    bool isOpen() const { return m_open; }

    // A band of the screen across the top centre, 4 pixels high from `top`.
    std::vector<std::uint8_t> band(int top) const
    {
        std::vector<std::uint8_t> out;
        auto* reply = xcb_get_image_reply(m_x->connection(),
            xcb_get_image(m_x->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root(), centreX - 60, top, 120, 4, ~0u),
            nullptr);
        if (reply) {
            const std::uint8_t* p = xcb_get_image_data(reply);
            out.assign(p, p + xcb_get_image_data_length(reply));
            free(reply);
        }
        return out;
    }

    // True when every pixel of the band is the desktop's white.
    static bool white(const std::vector<std::uint8_t>& pixels)
    {
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            if (pixels[i] < 240 || pixels[i + 1] < 240 || pixels[i + 2] < 240)
                return false;
        }
        return !pixels.empty();
    }

    // The first band under the island as it is now (sessions may make the closed island taller) that shows
    // only the desktop: an opening island draws there first.
    int bandUnderIsland() const
    {
        for (int y = m_closedBottom; y < 300; ++y) {
            if (white(band(y)))
                return y;
        }
        return 300;
    }

    // Files one approval request through the hook and measures how long after the request file appeared
    // the island's first opening frame reached the screen; answers it and waits for the island to close.
    std::optional<double> approvalLatency(int round)
    {
        std::string pending = m_data + "/approvals/pending";
        fs::create_directories(pending);
        ::chmod((m_data + "/approvals").c_str(), 0700);
        ::chmod(pending.c_str(), 0700);
        int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(watch, pending.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        // The island's lower edge and the desktop just under it: the first opening frame changes them.
        int top = std::max(m_closedBottom, bandUnderIsland() - 2);
        std::vector<std::uint8_t> before = band(top);

        if (!m_approvalAgent)
            m_approvalAgent = std::make_unique<Agent>(TARNLIGHT_HOOK, hookEnvironment());
        std::string cwd = m_dir.file("home/approvals");
        fs::create_directories(cwd);
        m_approvalAgent->send(R"({"hook_event_name":"PreToolUse","session_id":"bench-approval","cwd":")" + cwd
            + R"(","tool_name":"Bash","tool_use_id":"toolu_)" + std::to_string(round)
            + R"(","tool_input":{"command":"rm -rf build-)" + std::to_string(round)
            + R"("},"permission_mode":"bypassPermissions"})");

        // The moment the request is there to be seen.
        std::string name;
        auto give = SteadyClock::now() + std::chrono::seconds(20);
        while (name.empty() && SteadyClock::now() < give) {
            pollfd p { watch, POLLIN, 0 };
            ::poll(&p, 1, 100);
            alignas(inotify_event) char buffer[4096];
            ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + at);
                if (e->len > 0 && e->name[0] != '.')
                    name = e->name;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        ::close(watch);
        if (name.empty())
            return std::nullopt;
        auto filed = SteadyClock::now();
        bool shown = false;
        while (!shown && SteadyClock::now() - filed < std::chrono::seconds(10)) {
            shown = band(top) != before;
            if (!shown)
                ::usleep(1000);
        }
        double latency = seconds(SteadyClock::now() - filed);

        // Answer it the way the island does, and let the island settle closed again.
        std::string decisions = m_data + "/approvals/decisions";
        fs::create_directories(decisions);
        ::chmod(decisions.c_str(), 0700);
        {
            std::string temporary = decisions + "/.bench-" + name;
            std::ofstream(temporary) << R"({"allow":false})";
            ::chmod(temporary.c_str(), 0600);
            ::rename(temporary.c_str(), (decisions + "/" + name).c_str());
        }
        testsupport::waitUntil([&] { return band(top) == before; });
        pause(1.5);
        if (const char* perf = std::getenv("BRIGHTMOOR_PERF"); perf && std::string(perf) == "1") {
            const std::string folder = m_dir.file("home/bright-moor/selftest/perf");
            for (const char* file : { "/frames.log", "/last-open.csv" }) {
                std::ifstream in(folder + file);
                std::stringstream text;
                text << in.rdbuf();
                std::fprintf(stderr, "%s after approval %d:\n%s\n", file + 1, round, text.str().c_str());
            }
        }
        if (!shown)
            return std::nullopt;
        return latency;
    }

    // Hands the developer-mode program one line of the self-test command file and waits until it has
    // taken the file (it deletes it).
    bool command(const std::string& line)
    {
        const std::string folder = m_dir.file("home/bright-moor/selftest");
        const std::string file = folder + "/cmd.txt";
        {
            std::ofstream(folder + "/.cmd.txt") << line << "\n";
        }
        ::chmod((folder + "/.cmd.txt").c_str(), 0600);
        ::rename((folder + "/.cmd.txt").c_str(), file.c_str());
        return testsupport::waitUntil([&] { return !fs::exists(file); });
    }
    std::string file(const std::string& relative) const { return m_dir.file(relative); }

    // The program's counts so far: its island frames, the stages they ran and the part calls those are
    // made of, the first three numbers of its counts file. Nothing from a build that keeps no such file.
    std::optional<std::array<std::uint64_t, 3>> frameCounts() const
    {
        std::array<std::uint64_t, 3> counts {};
        std::ifstream in(m_dir.file("home/bright-moor/selftest/perf/frame-counts"), std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(counts.data()), sizeof counts))
            return std::nullopt;
        return counts;
    }

    // The first session asks an approval through the hook, as Claude Code does before a shell command,
    // and its agent waits for the answer: the cat shows "waiting" and the card opens the island. True once
    // the request is filed and the card had time to show and its pulse to run out.
    bool askApproval()
    {
        runSessions(1);
        std::string pending = m_data + "/approvals/pending";
        fs::create_directories(pending);
        ::chmod((m_data + "/approvals").c_str(), 0700);
        ::chmod(pending.c_str(), 0700);
        std::string cwd = m_dir.file("home/project-1");
        m_agents.front()->send(R"({"hook_event_name":"PreToolUse","session_id":"bench-session-1","cwd":")" + cwd
            + R"(","tool_name":"Bash","tool_use_id":"toolu_waiting","tool_input":{"command":"rm -rf build"},)"
              R"("permission_mode":"bypassPermissions"})");
        m_waiting.clear();
        testsupport::waitUntil([&] {
            for (const auto& entry : fs::directory_iterator(pending))
                if (entry.path().filename().string()[0] != '.')
                    m_waiting = entry.path().filename().string();
            return !m_waiting.empty();
        });
        pause(5);
        m_open = true;
        return !m_waiting.empty();
    }

    // Answers the request askApproval filed, as the island does, and lets the island settle closed.
    void answerApproval()
    {
        if (m_waiting.empty())
            return;
        std::string decisions = m_data + "/approvals/decisions";
        fs::create_directories(decisions);
        ::chmod(decisions.c_str(), 0700);
        std::string temporary = decisions + "/.bench-" + m_waiting;
        std::ofstream(temporary) << R"({"allow":true})";
        ::chmod(temporary.c_str(), 0600);
        ::rename(temporary.c_str(), (decisions + "/" + m_waiting).c_str());
        m_waiting.clear();
        m_open = false;
        pause(2);
    }

    // How many times a second the screen changed around the island, looked at every 4 ms for `span`
    // seconds: rows across the panel's width, every 16 pixels from the top down to `depth`. What the
    // island draws there each frame is what a frame counter over the island sees.
    double screenChangesPerSecond(int depth, double span)
    {
        auto look = [&] {
            std::vector<std::uint8_t> all;
            for (int y = 1; y < depth; y += 16) {
                auto* reply = xcb_get_image_reply(m_x->connection(),
                    xcb_get_image(
                        m_x->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root(), centreX - 400, y, 800, 1, ~0u),
                    nullptr);
                if (reply) {
                    const std::uint8_t* p = xcb_get_image_data(reply);
                    all.insert(all.end(), p, p + xcb_get_image_data_length(reply));
                    free(reply);
                }
            }
            return all;
        };
        std::vector<std::uint8_t> last = look();
        int changes = 0;
        auto start = SteadyClock::now();
        while (seconds(SteadyClock::now() - start) < span) {
            ::usleep(4000);
            std::vector<std::uint8_t> now = look();
            if (now != last)
                ++changes;
            last = std::move(now);
        }
        return changes / seconds(SteadyClock::now() - start);
    }

private:
    explicit Rig(const std::vector<std::string>& extraEnv = {})
        : m_data(m_dir.file("data"))
    {
        if (!m_xvfb.running()) {
            m_error = "Xvfb did not start";
            return;
        }
        m_x = std::make_unique<testsupport::X11Client>(m_xvfb.display());
        std::uint32_t white = 0xFFFFFF;
        xcb_change_window_attributes(m_x->connection(), m_x->root(), XCB_CW_BACK_PIXEL, &white);
        xcb_clear_area(m_x->connection(), 0, m_x->root(), 0, 0, 0, 0);
        m_x->sync();

        fs::create_directories(m_dir.file("home/bright-moor/selftest"));
        fs::create_directories(m_dir.file("run"));
        fs::create_directories(m_data);
        ::chmod(m_dir.file("run").c_str(), 0700);
        ::chmod(m_data.c_str(), 0700);
        // Approvals in the island, for the hook to file its requests.
        std::ofstream(m_data + "/approval.json") << R"({"editsMode":"always","shellMode":"always"})";
        ::chmod((m_data + "/approval.json").c_str(), 0600);

        std::vector<std::string> env = { "DISPLAY=" + m_xvfb.display(), "HOME=" + m_dir.file("home"),
            "XDG_CONFIG_HOME=" + m_dir.file("config"), "XDG_DATA_HOME=" + m_dir.file("share"),
            "XDG_CACHE_HOME=" + m_dir.file("cache"), "XDG_RUNTIME_DIR=" + m_dir.file("run"),
            "TARNLIGHT_DATA_ROOT=" + m_data, "TARNLIGHT_QUIET=1", "PATH=/usr/bin:/bin" };
        // The frame loop's counts, in a file of the self-test folder the program keeps mapped.
        env.push_back("TARNLIGHT_FRAME_COUNTS=1");
        // Midday wherever the machine is: between midnight and six the cat falls asleep after two idle
        // minutes, and that change wakes the settings window's cats within whichever row runs then.
        env.push_back(middayZone());
        // The frame probe, when the benchmark is asked for it: each opening's frames land in the
        // self-test folder and are shown after each approval.
        if (const char* perf = std::getenv("BRIGHTMOOR_PERF"))
            env.push_back(std::string("BRIGHTMOOR_PERF=") + perf);
        // A sound server as on a desktop: without one every sound waits for a connection that fails.
        if (const char* pulse = std::getenv("PULSE_SERVER"); pulse && m_pulse.running())
            env.push_back(std::string("PULSE_SERVER=") + pulse);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        auto envp = pointers(env);
        // Another build of the program, to compare before and after a change under the same conditions.
        const char* other = std::getenv("TARNLIGHT_BENCH_APP");
        std::string app = other && *other ? other : TARNLIGHT_APP;
        char* argv[] = { app.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&m_pid, app.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            m_error = "the program did not start";
            return;
        }
        bool black = testsupport::waitUntil([&] { return pixel(centreX, 8) < 16; });
        if (!black) {
            m_error = "no island frame within 30 s";
            return;
        }
        m_startRss = statusField(readText("/proc/" + std::to_string(m_pid) + "/status").value_or(""), "VmRSS");
        // The closed island's lower edge, where the desktop's white begins under the top centre.
        for (int y = 8; y < 200; ++y) {
            if (pixel(centreX, y) > 240) {
                m_closedBottom = y;
                break;
            }
        }
        if (m_closedBottom == 0)
            m_error = "the closed island has no lower edge";
    }

    ~Rig()
    {
        m_agents.clear();
        m_churn.clear();
        m_approvalAgent.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // The darkest channel of a screen pixel.
    int pixel(int x, int y) const
    {
        int value = 255;
        auto* reply = xcb_get_image_reply(m_x->connection(),
            xcb_get_image(m_x->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root(), x, y, 1, 1, ~0u), nullptr);
        if (reply) {
            const std::uint8_t* p = xcb_get_image_data(reply);
            value = std::min({ p[0], p[1], p[2] });
            free(reply);
        }
        return value;
    }

    void click(int x, int y)
    {
        run({ "xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1" },
            { "DISPLAY=" + m_xvfb.display() });
    }

    testsupport::XvfbServer m_xvfb { std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24" };
    testsupport::PulseServer m_pulse;
    testsupport::TempDir m_dir;
    std::string m_data;
    std::unique_ptr<testsupport::X11Client> m_x;
    pid_t m_pid = -1;
    int m_closedBottom = 0;
    long m_startRss = 0;
    bool m_open = false;
    std::vector<std::unique_ptr<Agent>> m_agents;
    std::deque<std::pair<std::string, std::unique_ptr<Agent>>> m_churn;
    std::unique_ptr<Agent> m_approvalAgent;
    // The request file of the approval the first session waits for.
    std::string m_waiting;
    std::string m_error;

public:
    long startRssKb() const { return m_startRss; }
};

double windowSeconds()
{
    const char* text = std::getenv("TARNLIGHT_BENCH_SECONDS");
    double s = text ? std::atof(text) : 0;
    return s > 0 ? s : 10;
}

// The calls of one kind a second, and the writes to the X server, from strace attached for `span` seconds.
struct Calls {
    double openat = 0;
    double xWrites = 0;
    double polls = 0;
};

std::optional<Calls> traceCalls(pid_t pid, double span)
{
    static const bool available = haveProgram("strace");
    if (!available)
        return std::nullopt;
    testsupport::TempDir dir;
    std::string out = dir.file("trace");
    std::vector<std::string> args { "strace", "-f", "-qq", "-yy", "-e",
        "trace=openat,open,writev,sendmsg,write,poll,ppoll", "-o", out, "-p", std::to_string(pid) };
    auto argv = pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t tracer = -1;
    int rc = posix_spawnp(&tracer, "strace", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::nullopt;
    pause(0.5); // attaching to every thread
    auto start = SteadyClock::now();
    pause(span);
    ::kill(tracer, SIGINT);
    ::waitpid(tracer, nullptr, 0);
    double elapsed = seconds(SteadyClock::now() - start);
    Calls calls;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("resumed>") != std::string::npos)
            continue; // the second half of a call counted at its start
        auto open = line.find('(');
        if (open == std::string::npos)
            continue;
        auto space = line.rfind(' ', open);
        std::string call = line.substr(space == std::string::npos ? 0 : space + 1, open - space - 1);
        if (call == "openat" || call == "open")
            calls.openat += 1;
        else if (call == "poll" || call == "ppoll")
            calls.polls += 1;
        else if (call == "writev" && line.find("UNIX-STREAM", open) != std::string::npos)
            calls.xWrites += 1; // libxcb alone writes with writev; D-Bus and the rest use sendmsg or write
    }
    calls.openat /= elapsed;
    calls.xWrites /= elapsed;
    calls.polls /= elapsed;
    return calls;
}

// Lets a state settle, then measures it.
void measure(benchmark::State& state, double settle, Rig& rig = Rig::shared())
{
    if (!rig.ready()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    pause(settle);
    double span = windowSeconds();
    for (auto _ : state) {
        Counters before = counters(rig.pid());
        auto framesBefore = rig.frameCounts();
        auto start = SteadyClock::now();
        pause(span);
        Counters after = counters(rig.pid());
        auto framesAfter = rig.frameCounts();
        double elapsed = seconds(SteadyClock::now() - start);
        state.SetIterationTime(elapsed);
        state.counters["cpu_pct"] = (after.cpuNs - before.cpuNs) / 1e9 / elapsed * 100;
        state.counters["wakeups_s"] = double(after.switches - before.switches) / elapsed;
        state.counters["main_wakeups_s"] = double(after.mainSwitches - before.mainSwitches) / elapsed;
        if (framesBefore && framesAfter) {
            state.counters["island_ticks_s"] = double((*framesAfter)[0] - (*framesBefore)[0]) / elapsed;
            state.counters["stages_s"] = double((*framesAfter)[1] - (*framesBefore)[1]) / elapsed;
            state.counters["part_calls_s"] = double((*framesAfter)[2] - (*framesBefore)[2]) / elapsed;
        }
        std::string status = readText("/proc/" + std::to_string(rig.pid()) + "/status").value_or("");
        state.counters["rss_mb"] = double(statusField(status, "VmRSS")) / 1024;
        state.counters["threads"] = double(statusField(status, "Threads"));
        if (auto calls = traceCalls(rig.pid(), span / 2)) {
            state.counters["openat_s"] = calls->openat;
            state.counters["xwrites_s"] = calls->xWrites;
            state.counters["polls_s"] = calls->polls;
        }
    }
}

void BM_ClosedNoSessions(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready())
        state.counters["start_rss_mb"] = double(rig.startRssKb()) / 1024;
    measure(state, 5);
}

void BM_OpenNoSessions(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready())
        rig.setOpen(true);
    measure(state, 3);
}

void BM_ClosedOneSession(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready()) {
        rig.setOpen(false);
        rig.runSessions(1);
    }
    measure(state, 5);
}

void BM_OpenOneSession(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready())
        rig.setOpen(true);
    measure(state, 3);
}

void BM_OpenSevenSessions(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready())
        rig.runSessions(7);
    measure(state, 5);
}

// One session waiting for an approval it asked through the hook, for as long as the user takes to answer:
// the island closed again with the request still waiting, then open with the pointer resting inside.
// Besides the figures of every state, how often the screen around the island changes a second.
void measureWaiting(benchmark::State& state, double settle, int depth)
{
    measure(state, settle);
    Rig& rig = Rig::shared();
    if (rig.ready())
        state.counters["screen_fps"] = rig.screenChangesPerSecond(depth, std::min(5.0, windowSeconds()));
}

void BM_ClosedOneWaiting(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready()) {
        if (!rig.askApproval()) {
            state.SkipWithError("the hook filed no approval request");
            return;
        }
        rig.setOpen(false);
    }
    measureWaiting(state, 3, 120);
}

void BM_OpenOneWaiting(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (rig.ready())
        rig.setOpen(true);
    measureWaiting(state, 3, 760);
    if (rig.ready())
        rig.answerApproval();
}

// From the hook filing a request to the island's first opening frame, over a few requests.
void BM_ApprovalToFirstFrame(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (!rig.ready()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    rig.setOpen(false);
    pause(2);
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        auto latency = rig.approvalLatency(++round);
        if (!latency) {
            state.SkipWithError("no opening frame for the request");
            return;
        }
        latencies.push_back(*latency);
        if (std::getenv("TARNLIGHT_BENCH_VERBOSE"))
            std::fprintf(stderr, "approval %d: %.0f ms\n", round, *latency * 1000);
        state.SetIterationTime(*latency);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["max_ms"] = latencies.back() * 1000;
}


double residentMb(pid_t pid)
{
    return double(statusField(readText("/proc/" + std::to_string(pid) + "/status").value_or(""), "VmRSS")) / 1024;
}

// An hour of use pressed into twelve windows: a session starts, works a turn and ends through the hook
// every half second, at most seven of them at once, while the island is opened and closed every few
// seconds. Resident memory at each quarter (rss_mb_q1 ... rss_mb_q4) shows whether it levels off: with
// every cache bounded and ended sessions' data dropped, the last quarters grow little.
void BM_SessionsComingAndGoing(benchmark::State& state)
{
    Rig& rig = Rig::shared();
    if (!rig.ready()) {
        state.SkipWithError(rig.error().c_str());
        return;
    }
    const double span = windowSeconds() * 12;
    for (auto _ : state) {
        const double before = residentMb(rig.pid());
        auto start = SteadyClock::now();
        int made = 0;
        int quarter = 0;
        while (quarter < 4) {
            rig.churnSession(made++, 7);
            if (made % 8 == 0)
                rig.setOpen(!rig.isOpen());
            pause(0.5);
            if (seconds(SteadyClock::now() - start) >= span * (quarter + 1) / 4) {
                ++quarter;
                state.counters["rss_mb_q" + std::to_string(quarter)] = residentMb(rig.pid());
            }
        }
        rig.setOpen(false);
        pause(3);
        state.SetIterationTime(seconds(SteadyClock::now() - start));
        state.counters["rss_mb_before"] = before;
        state.counters["rss_mb"] = residentMb(rig.pid());
        // Heap and images, against pages of libraries, fonts and the program mapped from files.
        std::string status = readText("/proc/" + std::to_string(rig.pid()) + "/status").value_or("");
        state.counters["rss_anon_mb"] = double(statusField(status, "RssAnon")) / 1024;
        state.counters["rss_file_mb"] = double(statusField(status, "RssFile")) / 1024;
        state.counters["sessions"] = made;
    }
}

}

// The states of the developer-mode program: a film backdrop and the settings window. Its own closed
// island first, the baseline of the rows after it (developer mode polls the command file).

void BM_DeveloperClosed(benchmark::State& state)
{
    measure(state, 5, Rig::developer());
}

// A film backdrop that has played round at least once, the island closed again: the film is paused.
void BM_ClosedLoopedVideo(benchmark::State& state)
{
    Rig& rig = Rig::developer();
    if (rig.ready()) {
        const std::string film = rig.file("film.mp4");
        if (!fs::exists(film)
            && run({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=30",
                   "-t", "1", "-pix_fmt", "yuv420p", film })
                != 0) {
            state.SkipWithError("ffmpeg made no film");
            return;
        }
        rig.command("bg video " + film);
        rig.setOpen(true);
        pause(4); // four rounds of the one-second film
        rig.setOpen(false);
    }
    measure(state, 5, rig);
}

// The settings window open on one tab (its first page) and left alone; the island closed, no backdrop.
void settingsOpenIdle(benchmark::State& state, const std::string& pane)
{
    Rig& rig = Rig::developer();
    if (rig.ready()) {
        rig.command("bg none");
        rig.command("settings " + pane);
    }
    // The window's cats come to rest 8 s after the last change.
    measure(state, 12, rig);
}

void BM_SettingsOpenIdleIsland(benchmark::State& state) { settingsOpenIdle(state, "home"); }
void BM_SettingsOpenIdleWidgets(benchmark::State& state) { settingsOpenIdle(state, "widgets"); }
void BM_SettingsOpenIdleAI(benchmark::State& state) { settingsOpenIdle(state, "providers"); }
void BM_SettingsOpenIdleNotify(benchmark::State& state) { settingsOpenIdle(state, "sound"); }
void BM_SettingsOpenIdleGeneral(benchmark::State& state)
{
    settingsOpenIdle(state, "general");
    if (Rig::developer().ready())
        Rig::developer().command("settings-close");
}

BENCHMARK(BM_ClosedNoSessions)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenNoSessions)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClosedOneSession)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenOneSession)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClosedOneWaiting)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenOneWaiting)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenSevenSessions)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ApprovalToFirstFrame)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionsComingAndGoing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DeveloperClosed)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ClosedLoopedVideo)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsOpenIdleIsland)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsOpenIdleWidgets)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsOpenIdleAI)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsOpenIdleNotify)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SettingsOpenIdleGeneral)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
