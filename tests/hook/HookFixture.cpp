/*
 * Runs the hook inside the test process against a made-up world: a temporary data folder and home,
 * process entries written as text files, and callbacks in ctx for time, output and termination.
 * run hands the payload straight to parsePayload, while runThroughReader sends it through a pipe
 * to readPayload; both report whether HookRun asked for input. Tests then look at output and at
 * the session files on disk. Time is the shared elapsed field, which moves when the hook sleeps,
 * so long waits pass at once.
 */
#include "HookFixture.h"

#include "hook/HookRun.h"
#include "hook/InputReader.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hooktest {

int ptsNumber(int n)
{
    // Major number 136 sits above the low eight bits, so n = 3 gives 34816 + 3 = 34819. This fits
    // n from 0 to 255; a larger n would change the major part.
    return (136 << 8) | n;
}

HookFixture::HookFixture()
    : dataRoot(dir.file("data"))
    , home(dir.file("home"))
{
    m_dataRootGuard = std::make_unique<testsupport::EnvGuard>("TARNLIGHT_DATA_ROOT", dataRoot);
    m_homeGuard = std::make_unique<testsupport::EnvGuard>("HOME", home);
    m_xdgGuard = std::make_unique<testsupport::EnvGuard>("XDG_DATA_HOME", std::nullopt);
    ::mkdir(dataRoot.c_str(), 0700);
    ::mkdir(home.c_str(), 0700);

    writeProc(300, "sh", 200, 0);
    writeProc(200, "claude", 100, ptsNumber(3));
    writeProc(100, "zsh", 1, ptsNumber(3));
    ctx.parentPid = 300;
    ctx.procRoot = dir.file("proc");
    ctx.devRoot = dir.file("dev");
    ctx.wallClock = [this] { return wallBase + elapsed; };
    ctx.monotonicClock = [this] { return elapsed; };
    ctx.sleep = [this](double seconds) {
        // Time moves before onSleep runs, so a callback that calls touchAlive stamps the moment
        // after the sleep.
        elapsed += seconds;
        if (onSleep)
            onSleep();
    };
    ctx.terminationRequested = [this] { return terminate; };
    ctx.outputClosed = [this] { return outputGone; };
    ctx.newRequestId = [this] {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++requestCounter);
        return std::string(id);
    };
    ctx.writeOutput = [this](std::string_view bytes) { output += bytes; };
}

void HookFixture::writeProc(int pid, const std::string& name, int ppid, int ttyNr) const
{
    // The pid doubles as process group and session, which puts ttyNr in the seventh field: the
    // default agent reads "200 (claude) S 100 200 200 34819 0 ...".
    dir.write("proc/" + std::to_string(pid) + "/stat",
        std::to_string(pid) + " (" + name + ") S " + std::to_string(ppid) + " " + std::to_string(pid) + " "
            + std::to_string(pid) + " " + std::to_string(ttyNr) + " 0 4194560 100 0 0 0 1 2 0 0 20 0 1 0\n");
}

bool HookFixture::run(const std::string& input)
{
    bool read = false;
    HookRun(ctx).run([&] {
        read = true;
        return parsePayload(input);
    });
    return read;
}

bool HookFixture::runThroughReader(const std::string& input, std::size_t wholeLimit)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // From a thread, so an input larger than the pipe's buffer fits.
    std::thread writer([&] {
        writeAll(fds[1], input);
        ::close(fds[1]);
    });
    bool read = false;
    HookRun(ctx).run([&] {
        read = true;
        return readPayload(fds[0], {}, wholeLimit);
    });
    // A run that stops before reading leaves the writer blocked: the rest is drained here.
    char buffer[65536];
    // Reading up to end of file lets the writer finish, so this has to come before join. Closing
    // the read end first would break the pipe under the writer.
    while (::read(fds[0], buffer, sizeof buffer) > 0) { }
    writer.join();
    ::close(fds[0]);
    return read;
}

std::string HookFixture::sessionFile(const std::string& id) const
{
    return SessionPaths::file(SessionPaths::sessions(), id);
}

std::optional<AgentSession> HookFixture::session(const std::string& id) const
{
    return readJSON<AgentSession>(sessionFile(id));
}

void HookFixture::storeSession(const AgentSession& s) const
{
    writeJSON(s, sessionFile(s.id));
}

AgentSession HookFixture::runningSession() const
{
    AgentSession s;
    s.id = "s1";
    s.agent = "claude";
    s.pid = 200;
    s.tty = "/dev/pts/3";
    s.cwd = "/work";
    s.state = SessionState::running;
    s.detail = "运行 make";
    s.prompt = "build it";
    s.promptId = "p1";
    s.updated = wallBase - 10;
    s.turnStarted = wallBase - 20;
    s.toolName = "Bash";
    s.toolTarget = "make";
    return s;
}

void HookFixture::writeConfig(const std::string& json) const
{
    writeFileAtomically(SessionPaths::config(), json);
}

void HookFixture::touchAlive() const
{
    std::string path = SessionPaths::alive();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    double now = wallBase + elapsed;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now);
    // The fraction of a second becomes nanoseconds: with elapsed at 0.5 the file gets 1800000000 s
    // and 500000000 ns.
    times[0].tv_nsec = times[1].tv_nsec
        = static_cast<long>((now - static_cast<double>(static_cast<time_t>(now))) * 1e9);
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool HookFixture::exists(const std::string& path) const
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

int HookFixture::countFiles(const std::string& folder) const
{
    // A missing folder counts as 0, the same as an empty one. Dot files are left out, and a
    // subfolder counts as one entry without being entered.
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    int n = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.')
            ++n;
    }
    ::closedir(d);
    return n;
}

}
