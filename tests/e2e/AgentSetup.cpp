/*
 * Prepares private homes, environments and network isolation for running the Claude Code and Codex
 * command-line programs against a model server at a given base URL, and runs child programs with a
 * time limit. The home writers put configuration on disk, and the matching environment builders
 * point an agent at it, so both must get the same home and URL. Network isolation changes the
 * whole calling process, and its outcome is kept in one shared record that can be read later.
 */
#include "AgentSetup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <net/if.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// The last outcome of isolateNetwork(). Its flag turns true as soon as the process is in the new
// namespace, even if a later step failed, so the text must be read to learn whether loopback came
// up.
NetworkIsolation g_isolation { false, "isolateNetwork() was not called" };

// Opens without O_CREAT, since the targets are existing /proc files. Such id maps must arrive in a
// single write, so a short write counts as failure and is not continued.
bool writeWhole(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readAll(int fd)
{
    // The child wrote through a descriptor sharing this file offset, which therefore stands at the
    // end of the output. Without the rewind the read would return nothing.
    std::string text;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}

std::optional<std::string> agentsDir()
{
    const char* dir = std::getenv(agentsDirVariable);
    // A variable set to an empty string counts as unset.
    if (!dir || !*dir)
        return std::nullopt;
    return std::string(dir);
}

std::string agentProgram(const std::string& agentsDir, const std::string& name)
{
    return agentsDir + "/node_modules/.bin/" + name;
}

NetworkIsolation isolateNetwork()
{
    // The ids are read before unshare, because inside the new user namespace they show as the
    // overflow id until a map is written. For uid 1000 the map line becomes "0 1000 1": root
    // inside is 1000 outside, for a range of one id.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // The kernel refuses CLONE_NEWUSER to a process with more than one thread, so this has to run
    // before any thread is started.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        g_isolation = { false, std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + std::strerror(errno) };
        return g_isolation;
    }
    // Mapped to root inside, as `unshare -r` does; setgroups must be denied before an unprivileged gid map.
    writeWhole("/proc/self/setgroups", "deny");
    if (!writeWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
        || !writeWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
        g_isolation = { true, std::string("in a network namespace, but the id maps failed: ") + std::strerror(errno) };
        return g_isolation;
    }
    // A new network namespace has its loopback device down.
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    // The request was zeroed, so copying at most IFNAMSIZ - 1 bytes leaves the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = sock >= 0 && ::ioctl(sock, SIOCGIFFLAGS, &request) == 0;
    // The current flags were fetched first, so setting these two keeps the others as they were.
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = up && ::ioctl(sock, SIOCSIFFLAGS, &request) == 0;
    if (sock >= 0)
        ::close(sock);
    g_isolation = up ? NetworkIsolation { true, "own network namespace with only loopback" }
                     : NetworkIsolation { true, std::string("loopback stayed down: ") + std::strerror(errno) };
    return g_isolation;
}

const NetworkIsolation& networkIsolation()
{
    return g_isolation;
}

// Runs argv[0] by path, without a PATH search, and with exactly the given environment. argv must
// not be empty. Exit code 126 means the working directory could not be entered and 127 that the
// program could not be started, unless the program itself returned them.
ProcessRun runProcess(const std::vector<std::string>& argv, const Environment& environment,
    const std::string& workingDirectory, std::chrono::seconds timeout)
{
    ProcessRun run;
    // Output goes to unlinked files rather than pipes: an agent that leaves a child holding its streams
    // must not keep the test reading.
    char outName[] = "/tmp/tarnlight-e2e-out-XXXXXX";
    char errName[] = "/tmp/tarnlight-e2e-err-XXXXXX";
    int out = ::mkostemp(outName, O_CLOEXEC);
    int err = ::mkostemp(errName, O_CLOEXEC);
    ::unlink(outName);
    ::unlink(errName);

    // Built before the fork: the child of a threaded program may only make system calls.
    std::vector<std::string> envText;
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once envText is complete, as its growth could move the strings and
    // leave earlier pointers dangling.
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // dup2 clears close-on-exec on the copies, so the program keeps streams 0 to 2 while the
        // original output descriptors close at exec.
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ::close(out);
        ::close(err);
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // Polls every 50 ms instead of blocking, so the deadline can be checked. On timeout the whole
    // process group is killed and the child reaped before the output is read.
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // What the agent left running (a shell it started, a helper) goes with it.
    ::kill(-pid, SIGKILL);
    // A run that timed out or died from a signal leaves exitCode at its initial value.
    if (!run.timedOut && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.output = readAll(out);
    run.errors = readAll(err);
    ::close(out);
    ::close(err);
    return run;
}

// Built from scratch: only PATH is taken over from the caller, so other variables of the test
// process do not reach the agent. Also creates the tmp folder that TMPDIR names.
Environment baseEnvironment(const std::string& home)
{
    const char* path = std::getenv("PATH");
    std::string tmp = home + "/tmp";
    std::filesystem::create_directories(tmp);
    return {
        { "PATH", path && *path ? path : "/usr/local/bin:/usr/bin:/bin" },
        { "LANG", "C.UTF-8" },
        { "TMPDIR", tmp },
        { "HOME", home },
        { "TERM", "dumb" },
    };
}

void writeClaudeHome(const std::string& home, const std::string& project, const std::string& settingsJson)
{
    std::filesystem::create_directories(project);
    // Only the last 20 characters of the key are recorded as approved. The key must have at least
    // that many, or the subtraction wraps around and substr throws.
    std::string key = claudeTestKey;
    nlohmann::json state = {
        { "hasCompletedOnboarding", true },
        { "lastOnboardingVersion", "2.1.328" },
        { "theme", "dark" },
        // The full-permission mode asks once whether the user takes it on; this answers it.
        { "bypassPermissionsModeAccepted", true },
        { "numStartups", 1 },
        // The interactive program asks once whether to use a key from the environment; this answers it.
        { "customApiKeyResponses",
            { { "approved", { key.substr(key.size() - 20) } }, { "rejected", nlohmann::json::array() } } },
        { "projects",
            { { project,
                { { "hasTrustDialogAccepted", true }, { "hasCompletedProjectOnboarding", true },
                    { "allowedTools", nlohmann::json::array() } } } } },
    };
    writeText(home + "/.claude.json", state.dump(2));
    writeText(home + "/.claude/settings.json", settingsJson);
}

Environment claudeEnvironment(const std::string& home, const std::string& baseUrl)
{
    Environment environment = baseEnvironment(home);
    Environment own = {
        { "ANTHROPIC_BASE_URL", baseUrl },
        { "ANTHROPIC_API_KEY", claudeTestKey },
        { "ANTHROPIC_MODEL", "claude-sonnet-4-5" },
        { "ANTHROPIC_SMALL_FAST_MODEL", "claude-haiku-4-5" },
        { "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1" },
        { "DISABLE_AUTOUPDATER", "1" },
        { "DISABLE_TELEMETRY", "1" },
        { "DISABLE_ERROR_REPORTING", "1" },
    };
    environment.insert(environment.end(), own.begin(), own.end());
    return environment;
}

// model and baseUrl go into the TOML strings unescaped, so they must hold no quotes or
// backslashes. "/v1" is appended here, so baseUrl comes without it or a trailing slash. The file
// names only the variable holding the key; codexEnvironment() supplies its value.
void writeCodexHome(const std::string& codexHome, const std::string& baseUrl, const std::string& model)
{
    std::string config = "model = \"" + model
        + "\"\n"
          "model_provider = \"standin\"\n"
          "\n"
          "[model_providers.standin]\n"
          "name = \"Model stand-in\"\n"
          "base_url = \""
        + baseUrl
        + "/v1\"\n"
          "env_key = \""
        + codexKeyVariable
        + "\"\n"
          "wire_api = \"responses\"\n";
    writeText(codexHome + "/config.toml", config);
}

Environment codexEnvironment(const std::string& home, const std::string& codexHome)
{
    Environment environment = baseEnvironment(home);
    environment.emplace_back("CODEX_HOME", codexHome);
    environment.emplace_back(codexKeyVariable, "sk-standin-test-key");
    return environment;
}

std::vector<std::string> findFiles(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> found;
    std::error_code ec;
    // A missing folder sets ec and gives an empty result rather than an exception; an error while
    // advancing ends the walk with what was found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // An empty prefix or suffix matches every name.
        if (it->is_regular_file(ec) && name.starts_with(prefix) && name.ends_with(suffix))
            found.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting gives callers a stable order.
    std::sort(found.begin(), found.end());
    return found;
}

}
