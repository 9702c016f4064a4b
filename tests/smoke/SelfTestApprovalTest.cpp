// The self-test command file driving the real program as an outside script does: an agent runs the
// real hook on an edit, the program's geometry report shows the approval card, and "down" and "up"
// at the card's Approve or Reject point answer the hook. The program runs under a private Xvfb with its
// own home, XDG folders and data folder, in developer mode.

#include "BuildPaths.h"
#include "hook/FakeAgent.h"
#include "support/Samples.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string allowAnswer = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
                                "\n";
const std::string denyAnswer
    = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected in the tarnlight notch"}})"
      "\n";

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// The program, ended with SIGTERM (SIGKILL when it does not end) when the row is over.
class Program {
public:
    Program(const std::string& executable, std::vector<std::string> environment, const std::string& output)
    {
        std::string exe = executable;
        char* argv[] = { exe.data(), nullptr };
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        m_environment = std::move(environment);
    }
    ~Program()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!waitUntil([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 5)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    std::vector<std::string> m_environment;
};

// The geometry report's lines as key → value.
std::map<std::string, std::string> report(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The captured Claude Code edit in the row's project folder, from a session with full access: with
// edits set to "always" the island, not the terminal, asks.
std::string editPayload(const std::string& project)
{
    nlohmann::json payload = nlohmann::json::parse(
        readText((testsupport::samplesDir() / "claude-hooks/PreToolUse.captured-cagf-Edit-6.json").string()));
    payload["cwd"] = project;
    payload["transcript_path"] = project + "/transcript.jsonl";
    payload["tool_input"]["file_path"] = project + "/CLAUDE.md";
    payload["permission_mode"] = "bypassPermissions";
    return payload.dump();
}

TEST(SelfTestApproval, DownAndUpAtTheReportedButtonsAnswerTheHook)
{
    if (!testsupport::haveSamples("claude-hooks"))
        GTEST_SKIP() << "the agents' public samples are not beside the project";
    testsupport::XvfbServer xvfb("1512x982x24");
    ASSERT_TRUE(xvfb.running());
    testsupport::TempDir dir;
    for (const char* folder :
        { "home/bright-moor/selftest", "config/tarnlight", "share", "cache", "data", "run", "bin" })
        fs::create_directories(dir.file(folder));
    fs::permissions(dir.file("data"), fs::perms::owner_all);
    fs::permissions(dir.file("run"), fs::perms::owner_all);
    fs::permissions(dir.file("home/bright-moor/selftest"), fs::perms::owner_all);
    dir.write("data/approval.json", R"({"editsMode":"always"})");
    const std::string project = dir.file("project");
    dir.write("project/CLAUDE.md", "## Key Rules\n\n- `uv run` for all Python execution\n");
    // A copy of its own, so the single-instance rule never meets a developer's running program.
    const std::string executable = dir.file("bin/tarnlight");
    fs::copy_file(TARNLIGHT_APP, executable);
    fs::permissions(executable, fs::perms::owner_all);

    const std::string selftest = dir.file("home/bright-moor/selftest");
    const char* path = std::getenv("PATH");
    Program program(executable,
        { "DISPLAY=" + xvfb.display(), "HOME=" + dir.file("home"), "XDG_CONFIG_HOME=" + dir.file("config"),
            "XDG_DATA_HOME=" + dir.file("share"), "XDG_CACHE_HOME=" + dir.file("cache"),
            "XDG_RUNTIME_DIR=" + dir.file("run"), "TARNLIGHT_DATA_ROOT=" + dir.file("data"), "TARNLIGHT_QUIET=1",
            "BRIGHTMOOR_DEBUG=1", std::string("PATH=") + (path ? path : "/usr/bin:/bin") },
        dir.file("output.txt"));
    ASSERT_TRUE(program.running());

    // As a script sends a batch: written beside the file, renamed into place, taken when it is gone.
    auto send = [&](const std::string& text) {
        const std::string temp = selftest + "/.cmd.tmp";
        std::ofstream(temp, std::ios::binary) << text;
        std::rename(temp.c_str(), (selftest + "/cmd.txt").c_str());
        return waitUntil([&] { return !fs::exists(selftest + "/cmd.txt"); }, 30);
    };
    ASSERT_TRUE(send("geo\n")) << readText(dir.file("output.txt"));

    const std::vector<std::string> agentEnv
        = { "TARNLIGHT_DATA_ROOT=" + dir.file("data"), "HOME=" + dir.file("home"), "PATH=/usr/bin:/bin" };
    struct Round {
        const char* name;
        const char* button;
        std::string answer;
    };
    for (const Round& round :
        { Round { "approve", "approval.approve", allowAnswer }, Round { "reject", "approval.reject", denyAnswer } }) {
        SCOPED_TRACE(round.name);
        hooktest::FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, agentEnv);
        agent.send(editPayload(project));

        // The card is up and the island open; the button stands still over two reports.
        std::string at, before;
        const bool shown = waitUntil(
            [&] {
                if (!send("geo\n"))
                    return false;
                std::map<std::string, std::string> r = report(selftest + "/geometry.txt");
                before = at;
                at = r.count("approval") && r["motion"].starts_with("open:1.0") ? r[round.button] : std::string();
                return !at.empty() && at == before;
            },
            30);
        ASSERT_TRUE(shown) << "no approval in the report:\n" << readText(selftest + "/geometry.txt");
        const std::string point = at.substr(0, at.find(',')) + ' ' + at.substr(at.find(',') + 1);
        ASSERT_TRUE(send("down " + point + "\nup " + point + "\ngeo\n"));

        EXPECT_EQ(agent.finish(), 0);
        EXPECT_EQ(agent.output(), round.answer);
        const std::string data = dir.file("data");
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const char* folder : { "/approvals/pending", "/approvals/decisions" }) {
                    std::error_code ec;
                    if (fs::exists(data + folder) && !fs::is_empty(data + folder, ec))
                        return false;
                }
                return true;
            },
            30))
            << "a pending or decision file was left";
    }
}

}
