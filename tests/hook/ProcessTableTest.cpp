/*
 * Checks how the hook finds the agent that started it, the terminal that agent runs in and the
 * program hosting that terminal. Process tests write stat files into a temporary proc folder and
 * let ProcessTable climb from parent to parent. Host tests turn environment variables into a
 * HostInfo. The HookFixture tests run the hook from end to end and look at whether a session
 * record appears, since without a usable terminal none may be written.
 */
#include "hook/ProcessTable.h"

#include "HookFixture.h"
#include "hook/TerminalHost.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace hooktest;
using testsupport::TempDir;

namespace {

// One process of a fake chain; ppid names the next link, and a ppid with no link of its own leads
// to a process that has no stat file.
struct Link {
    int pid;
    const char* name;
    int ppid;
};

struct WalkCase {
    const char* name;
    std::vector<Link> chain; // the hook's parent first
    // The pid the walk must stop at; nothing when it must find no agent.
    std::optional<int> agent;
};

void PrintTo(const WalkCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgentWalk : public testing::TestWithParam<WalkCase> { };

TEST_P(AgentWalk, FindsFirstNonWrapper)
{
    TempDir dir;
    // Follows the layout of Linux's /proc/<pid>/stat: pid, name in parentheses, state, parent,
    // group, session, then the terminal's device number.
    for (const Link& l : GetParam().chain)
        dir.write("proc/" + std::to_string(l.pid) + "/stat",
            std::to_string(l.pid) + " (" + l.name + ") S " + std::to_string(l.ppid) + " 1 1 "
                + std::to_string(ptsNumber(1)) + " 0 0\n");
    ProcessTable table(dir.file("proc"), dir.file("dev"));
    // The walk starts at the hook's parent, the first link. An empty chain would start at pid 1,
    // which is never an agent.
    auto agent = table.findAgent(GetParam().chain.empty() ? 1 : GetParam().chain.front().pid);
    ASSERT_EQ(agent.has_value(), GetParam().agent.has_value());
    if (agent) {
        EXPECT_EQ(agent->pid, *GetParam().agent);
    }
}

// Builds count shells followed by an agent. With 2, bash 100 has parent 101, bash 101 has parent
// 102, and node is 102.
std::vector<Link> wrappers(int count)
{
    std::vector<Link> chain;
    for (int i = 0; i < count; ++i)
        chain.push_back({ 100 + i, "bash", 101 + i });
    chain.push_back({ 100 + count, "node", 1 });
    return chain;
}

// The walk passes over wrappers and takes the first other name, whatever it is: "Bash" counts as
// the agent because only "bash" is a wrapper. The last two rows pin the limit: nine wrappers (100
// to 108) still reach node at 109, ten do not reach 110.
INSTANTIATE_TEST_SUITE_P(Chains, AgentWalk,
    testing::Values(WalkCase { "parentIsAgent", { { 50, "claude", 1 } }, 50 },
        WalkCase { "throughSh", { { 51, "sh", 50 }, { 50, "grok", 1 } }, 50 },
        WalkCase { "wholeWrapperChain",
            { { 55, "zsh", 54 }, { 54, "bash", 53 }, { 53, "timeout", 52 }, { 52, "env", 50 }, { 50, "node", 1 } },
            50 },
        WalkCase { "namesAreCaseSensitive", { { 51, "Bash", 50 }, { 50, "node", 1 } }, 51 },
        WalkCase { "parentIsInit", { { 1, "init", 0 } }, std::nullopt },
        WalkCase { "wrappersUpToInit", { { 51, "sh", 1 } }, std::nullopt },
        WalkCase { "vanishedProcess", { { 51, "sh", 77 } }, std::nullopt },
        WalkCase { "nineWrappersThenAgent", wrappers(9), 109 },
        WalkCase { "tenWrappersGiveUp", wrappers(10), std::nullopt }),
    testing::PrintToStringParamName());

TEST(ProcessTable, ReadsStatLine)
{
    TempDir dir;
    // The name may hold spaces and parentheses; it ends at the last ")".
    dir.write("proc/42/stat", "42 (my (odd) name) S 7 42 42 34817 42 4194560 0 0\n");
    dir.write("proc/43/stat", "43 (daemon) S 1 43 43 0 -1 4194560\n");
    dir.write("proc/44/stat", "44 (\xff\xfe) S 1 44 44 0 -1\n");
    // Ends before the closing parenthesis, so neither the name nor any field after it can be read;
    // 46 below has no file at all.
    dir.write("proc/45/stat", "45 (cut");
    ProcessTable table(dir.file("proc"));

    auto p = table.proc(42);
    ASSERT_TRUE(p);
    // 34817 is 136 * 256 + 1, the number of pts/1.
    EXPECT_EQ(*p, (Proc { 42, 7, 34817, "my (odd) name" }));
    EXPECT_EQ(table.proc(43)->tdev, -1);
    // Bytes that are not UTF-8 are replaced, never a reason to drop the process.
    EXPECT_EQ(table.proc(44)->name, "\uFFFD\uFFFD");
    EXPECT_FALSE(table.proc(45));
    EXPECT_FALSE(table.proc(46));
}

TEST(ProcessTable, NamesTerminalDevices)
{
    ProcessTable table("/proc", "/dev");
    EXPECT_EQ(table.deviceName(ptsNumber(3)), "pts/3");
    // Each pts major covers 256 terminals starting from 136, so 137:2 is 256 + 2 = 258.
    EXPECT_EQ(table.deviceName((137 << 8) | 2), "pts/258");
    // Minors above 255 live in the high bits of tty_nr.
    EXPECT_EQ(table.deviceName((136 << 8) | (16 << 20)), "pts/4096");
    EXPECT_FALSE(table.deviceName(-1));

    // Any other device is looked up under /dev by its number; /dev/null is 1:3 everywhere.
    struct stat st { };
    // Makes sure /dev/null really has major 1 here before its name is looked up by number.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    ASSERT_EQ(::major(st.st_rdev), 1u);
    EXPECT_EQ(table.deviceName((1 << 8) | 3), "null");
    EXPECT_FALSE(table.deviceName((250 << 8) | 250));
}

TEST_F(HookFixture, AgentWithoutTerminalWritesNothing)
{
    // Device number 0 in a stat line means that the process has no controlling terminal.
    writeProc(200, "claude", 100, 0);
    run(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
    EXPECT_FALSE(exists(sessionFile("s1")));
}

TEST_F(HookFixture, HookStartedByInitWritesNothing)
{
    // The walk ends at pid 1 at once, so there is no agent to record.
    ctx.parentPid = 1;
    run(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
    EXPECT_FALSE(exists(sessionFile("s1")));
}

TEST_F(HookFixture, TerminalOutsideDevWritesNothing)
{
    writeProc(200, "claude", 100, (4 << 8) | 1); // tty1, but the fake /dev is empty
    run(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
    EXPECT_FALSE(exists(sessionFile("s1")));
}

struct HostCase {
    const char* name;
    Environment env;
    HostInfo host;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.name;
}

// The plain test of the same name further down does not clash, because these run as
// Variables/TerminalHost.
class TerminalHost : public testing::TestWithParam<HostCase> { };

TEST_P(TerminalHost, ReadsEnvironment)
{
    EXPECT_EQ(hostFromEnvironment(GetParam().env), GetParam().host);
}

// Leaves every other field unset, so the comparison also fails if the reader fills in something it
// should not.
HostInfo tmux(std::optional<std::string> socket, std::optional<std::string> pane = std::nullopt)
{
    HostInfo h;
    h.tmuxSocket = std::move(socket);
    h.tmuxPane = std::move(pane);
    return h;
}

HostInfo everything()
{
    HostInfo h;
    h.bundle = "com.example.term";
    h.termProgram = "iTerm.app";
    h.itermSession = "w0t0p0:ABC";
    h.weztermPane = "3";
    h.kittyWindow = "7";
    h.kittyListen = "unix:/tmp/kitty";
    return h;
}

// Set but empty differs from unset here, unlike an empty TMUX, which gives no socket.
HostInfo emptyTermProgram()
{
    HostInfo h;
    h.termProgram = "";
    return h;
}

// The tmux socket is the first piece of TMUX between commas that is not empty: ",/s,1" gives "/s",
// and "," gives nothing. TERM is set in the last row to show that it adds nothing to the result.
INSTANTIATE_TEST_SUITE_P(Variables, TerminalHost,
    testing::Values(HostCase { "nothingSet", {}, {} },
        HostCase { "tmuxSocketFirstPiece", { { "TMUX", "/tmp/tmux-0/default,1234,0" }, { "TMUX_PANE", "%5" } },
            tmux("/tmp/tmux-0/default", "%5") },
        HostCase { "tmuxCommaOnly", { { "TMUX", "," } }, tmux(std::nullopt) },
        HostCase { "tmuxLeadingComma", { { "TMUX", ",/s,1" } }, tmux("/s") },
        HostCase { "tmuxEmpty", { { "TMUX", "" } }, tmux(std::nullopt) },
        HostCase { "emptyTermProgramKept", { { "TERM_PROGRAM", "" } }, emptyTermProgram() },
        HostCase { "allTerminals",
            { { "__CFBundleIdentifier", "com.example.term" }, { "TERM_PROGRAM", "iTerm.app" },
                { "ITERM_SESSION_ID", "w0t0p0:ABC" }, { "WEZTERM_PANE", "3" }, { "KITTY_WINDOW_ID", "7" },
                { "KITTY_LISTEN_ON", "unix:/tmp/kitty" }, { "TERM", "xterm" } },
            everything() }),
    testing::PrintToStringParamName());

TEST(TerminalHost, BrokenEnvironmentBytesAreReplaced)
{
    // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte, so it becomes one
    // replacement character. The strings are named variables because the array only points into
    // them.
    std::string term = "TERM_PROGRAM=Term\xc3";
    std::string pane = "TMUX_PANE=%1";
    char* environment[] = { term.data(), pane.data(), nullptr };
    Environment env = environmentFrom(environment);
    HostInfo host = hostFromEnvironment(env);
    EXPECT_EQ(host.termProgram, "Term\uFFFD");
    EXPECT_EQ(host.tmuxPane, "%1");
}

TEST_F(HookFixture, BrokenEnvironmentStillWritesRecord)
{
    std::string term = "TERM_PROGRAM=\xff\xfe";
    // The payload is an empty object, so the session id and the event can come only from these
    // variables. The repaired id, not the raw bytes, is what the record is found under.
    std::string id = "GROK_SESSION_ID=s\x80";
    std::string event = "GROK_HOOK_EVENT=session_start";
    char* environment[] = { term.data(), id.data(), event.data(), nullptr };
    ctx.env = environmentFrom(environment);
    run("{}");
    auto s = session("s\uFFFD");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "s\uFFFD");
    EXPECT_EQ(s->host.termProgram, "\uFFFD\uFFFD");
}

}
