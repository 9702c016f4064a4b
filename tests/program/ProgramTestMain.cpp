#include "program/ProgramTestMain.h"

#include "support/Tools.h"

#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ProgramTestMain {

std::string makePrivateHome()
{
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string home = base + "/tarnlight-program-XXXXXX";
    if (!mkdtemp(home.data()))
        std::abort();
    for (const char* folder : { "home", "config", "share", "cache", "data", "runtime" })
        std::filesystem::create_directories(home + "/" + folder);
    // The data folder is the hook's drop box: nobody else may write it.
    std::filesystem::permissions(home + "/data", std::filesystem::perms::owner_all);
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    // The input log is written only where its folder exists.
    std::filesystem::create_directories(home + "/home/bright-moor/selftest");
    setenv("HOME", (home + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("TARNLIGHT_DATA_ROOT", (home + "/data").c_str(), 1);
    setenv("TARNLIGHT_PROGRAM_TEST_HOME", home.c_str(), 1);
    // A manual start would open the settings window; the rows open it themselves when they need it.
    setenv("TARNLIGHT_QUIET", "1", 1);
    return home;
}

namespace {

bool writeFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Waits for `pid` (reaping whatever else ends meanwhile) and turns its end into an exit status.
int statusOf(pid_t pid)
{
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended < 0)
            return 1;
        if (ended != pid)
            continue;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
}

// Makes this process's namespaces: its later children start a new process table, in a mount namespace of
// its own. Root makes them itself; anyone else in a user namespace of their own, as themselves. Says on
// stderr what failed.
bool newNamespaces(Network network = Network::shared)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const int flags = CLONE_NEWPID | CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)
        | (network == Network::loopbackOnly ? CLONE_NEWNET : 0);
    if (::unshare(flags) != 0) {
        std::fprintf(stderr, "program tests: no namespaces: %s\n", std::strerror(errno));
        return false;
    }
    if (uid != 0
        && !(writeFile("/proc/self/setgroups", "deny")
            && writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            && writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))) {
        std::fprintf(stderr, "program tests: no user namespace could be mapped\n");
        return false;
    }
    return true;
}

// A new network starts with its loopback interface down.
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    if (!up)
        std::fprintf(stderr, "program tests: loopback not brought up: %s\n", std::strerror(errno));
    return up;
}

// A network of its own makes every X display number look free (their abstract sockets are per network),
// and the lock files in /tmp name processes of other tables, which look dead from here: two such runs
// would take the same display and share its lock file and compiled keymap. Each gets its own /tmp and
// keymap folder instead.
bool privateDisplayFiles()
{
    for (const char* folder : { "/tmp", "/var/lib/xkb" }) {
        struct stat st { };
        if (::stat(folder, &st) != 0)
            continue;
        if (::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
            std::fprintf(stderr, "program tests: no %s of their own: %s\n", folder, std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Gives the first process of a new table a /proc of its own; says on stderr what failed.
bool ownProc()
{
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        std::fprintf(stderr, "program tests: no /proc of their own: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Whether a table of its own can be made here, tried in a child first: once this process has made the
// namespaces there is no way back to the shared table (a container may allow the namespaces and still
// refuse a new /proc).
bool tableCanBeMade()
{
    const pid_t probe = ::fork();
    if (probe < 0)
        return false;
    if (probe == 0) {
        if (!newNamespaces())
            std::_Exit(1);
        const pid_t first = ::fork();
        if (first == 0)
            std::_Exit(ownProc() ? 0 : 1);
        std::_Exit(first > 0 && statusOf(first) == 0 ? 0 : 1);
    }
    return statusOf(probe) == 0;
}

}

namespace {

constexpr const char* aloneVariable = "TARNLIGHT_PROGRAM_TEST_ALONE";

// Runs this program again with `arguments` (after its name) and the alone variable set; its exit status.
// Its output goes where this program's goes.
int runSelf(const std::vector<std::string>& arguments)
{
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::setenv(aloneVariable, "1", 1);
        std::vector<char*> argv { const_cast<char*>("/proc/self/exe") };
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The full names of the tests a --gtest_list_tests output lists ("Suite." lines, then indented names,
// a parameter's value after "  #").
std::vector<std::string> listedTests(const std::string& listing)
{
    std::vector<std::string> names;
    std::string suite;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        if (const std::size_t comment = line.find("  #"); comment != std::string::npos)
            line.resize(comment);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() != ' ')
            suite = line;
        else if (!suite.empty())
            names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
    return names;
}

}

std::optional<int> runEachAlone(int argc, char** argv)
{
    if (std::getenv(aloneVariable))
        return std::nullopt;
    std::vector<std::string> passed;
    std::vector<std::string> filters;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--gtest_list_tests")
            return std::nullopt;
        if (a.starts_with("--gtest_filter="))
            filters.emplace_back(a);
        else
            passed.emplace_back(a);
    }
    // A filter naming one test, as CTest gives, needs no list.
    if (filters.size() == 1
        && filters.front().find_first_of("*?:-", std::strlen("--gtest_filter=")) == std::string::npos)
        return std::nullopt;
    std::vector<std::string> listing { "/proc/self/exe" };
    listing.insert(listing.end(), filters.begin(), filters.end());
    listing.push_back("--gtest_list_tests");
    const testsupport::ToolRun listed = testsupport::runTool(listing, { { aloneVariable, "1" } });
    if (listed.exitCode != 0)
        return std::nullopt;
    const std::vector<std::string> tests = listedTests(listed.output);
    if (tests.size() <= 1)
        return std::nullopt;
    std::vector<std::string> failed;
    for (const std::string& test : tests) {
        std::vector<std::string> arguments = passed;
        arguments.push_back("--gtest_filter=" + test);
        if (runSelf(arguments) != 0)
            failed.push_back(test);
    }
    std::fprintf(stderr, "program tests: %zu of %zu passed, each in a process of its own\n",
        tests.size() - failed.size(), tests.size());
    for (const std::string& test : failed)
        std::fprintf(stderr, "program tests: FAILED %s\n", test.c_str());
    return failed.empty() ? 0 : 1;
}

void enterPrivateProcessTable(Network network)
{
    if (!tableCanBeMade()) {
        // A run that must not reach beyond the machine does not go on without its own network.
        if (network == Network::loopbackOnly) {
            std::fprintf(stderr, "program tests: no network of their own can be made here\n");
            std::_Exit(1);
        }
        std::fprintf(stderr, "program tests: the process table stays shared\n");
        return;
    }
    if (!newNamespaces(network) || (network == Network::loopbackOnly && !loopbackUp()))
        std::_Exit(1);
    // The first process of the new table.
    const pid_t first = ::fork();
    if (first < 0) {
        std::fprintf(stderr, "program tests: fork: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
    if (first > 0)
        std::_Exit(statusOf(first));

    // The whole table goes with the process that started it (a time-out's kill, say).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!ownProc() || (network == Network::loopbackOnly && !privateDisplayFiles()))
        std::_Exit(1);
    // The run goes on in a child: the first process of a table stands apart (it takes in orphans, it
    // ignores signals it has no handler for, and an agent's hook never takes it for an agent).
    const pid_t run = ::fork();
    if (run < 0) {
        std::fprintf(stderr, "program tests: fork: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
    if (run > 0)
        std::_Exit(statusOf(run));
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void removePrivateHome(const std::string& home)
{
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

int runTests(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tarnlight"));
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}
