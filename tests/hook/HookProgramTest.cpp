/*
 * Starts the built hook as a separate process under a FakeAgent and checks it from outside: exit
 * status, exact output bytes and the files left in a temporary data folder. For permission
 * requests a FakeApplication stands on the other side, working in the same folder: the hook files
 * a request under approvals, a decision comes back as a file, and the hook prints the answer for
 * the agent. Tests that need a card to be waiting poll for it before they act. The data folder is
 * the state shared by the processes, so each test gets its own.
 */
#include "BuildPaths.h"
#include "FakeAgent.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace hooktest;
using testsupport::TempDir;

namespace {

// The built brightmoor-hook, run the way an agent runs it, against a data folder of the test's own.
class HookProgram : public testing::Test {
protected:
    HookProgram()
        : dataRoot(dir.file("data"))
    {
        ::mkdir(dataRoot.c_str(), 0700);
        ::mkdir(dir.file("home").c_str(), 0700);
    }

    // Builds the variable list for the hook process; the test process's own environment stays
    // unchanged. The parameter is taken by value, so the caller's list is not extended.
    std::vector<std::string> environment(std::vector<std::string> extra = {}) const
    {
        extra.push_back("TARNLIGHT_DATA_ROOT=" + dataRoot);
        extra.push_back("HOME=" + dir.file("home"));
        extra.push_back("PATH=/usr/bin:/bin");
        return extra;
    }

    std::optional<AgentSession> session(const std::string& id = "s1") const
    {
        // Built from dataRoot by hand, because this fixture sets TARNLIGHT_DATA_ROOT for the child
        // and not for the test process itself.
        return readJSON<AgentSession>(dataRoot + "/sessions/" + id + ".json");
    }

    // Counts recursively and includes hidden files, so leftover markers and temporary files show
    // up. Folders add nothing themselves, so 0 means no files, though empty folders may remain; a
    // missing folder also gives 0. Because of lstat, a symbolic link counts as one file and is not
    // followed.
    int filesUnder(const std::string& folder) const
    {
        int n = 0;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..")
                    continue;
                struct stat st { };
                std::string path = folder + "/" + name;
                ::lstat(path.c_str(), &st);
                n += S_ISDIR(st.st_mode) ? filesUnder(path) : 1;
            }
            ::closedir(d);
        }
        return n;
    }

    // Despite the name, calls are still put to the user with these modes: the decision tests use
    // them and expect one request per call, which may be denied.
    void allowEverything() const
    {
        writeFileAtomically(dataRoot + "/approval.json", R"({"editsMode":"always","shellMode":"always"})");
    }

    // Has to be declared before dataRoot, which is initialised from it.
    TempDir dir;
    std::string dataRoot;
};

const std::string bashCall
    = R"({"hook_event_name":"PreToolUse","session_id":"s1","cwd":"/w","tool_name":"Bash","tool_input":{"command":"rm -rf build"},"permission_mode":"bypassPermissions"})";

TEST_F(HookProgram, FindsAgentAndTerminalThroughShells)
{
    // With one shell or two between agent and hook, the record must carry the agent's pid and not
    // a shell's.
    for (int shells : { 1, 2 }) {
        SCOPED_TRACE(shells);
        FakeAgent agent(TARNLIGHT_HOOK_PROGRAM,
            environment({ "TERM_PROGRAM=WezTerm", "TMUX=/tmp/tmux-1000/default,4242,0", "TMUX_PANE=%7" }),
            FakeAgent::Terminal::pty, shells);
        agent.send(R"({"hook_event_name":"SessionStart","session_id":"s1","cwd":"/w"})");
        EXPECT_EQ(agent.finish(), 0);
        EXPECT_EQ(agent.output(), "");
        auto s = session();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->pid, agent.agentPid());
        EXPECT_EQ(s->tty, agent.ttyPath());
        EXPECT_EQ(s->cwd, "/w");
        EXPECT_EQ(s->host.termProgram, "WezTerm");
        // This is the part of TMUX before the first comma; the ",4242,0" behind it is dropped. The
        // pane comes from TMUX_PANE. The record is removed after each round, so the second round
        // cannot pass on the first one's file.
        EXPECT_EQ(s->host.tmuxSocket, "/tmp/tmux-1000/default");
        EXPECT_EQ(s->host.tmuxPane, "%7");
        ::unlink((dataRoot + "/sessions/s1.json").c_str());
    }
}

TEST_F(HookProgram, AgentWithoutTerminalLeavesNoRecord)
{
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment(), FakeAgent::Terminal::none);
    agent.send(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "");
    EXPECT_EQ(filesUnder(dataRoot), 0);
}

TEST_F(HookProgram, HookAdoptedByInitLeavesNoRecord)
{
    std::string stat = dir.file("parent-stat");
    // With Parent::leaves the hook loses its parent, so there is no chain left to follow up to the
    // agent. The PARENT_STAT file shows who adopted it, which decides whether the final check
    // applies.
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment({ "PARENT_STAT=" + stat }), FakeAgent::Terminal::pty, 1,
        FakeAgent::Parent::leaves);
    agent.send(R"({"hook_event_name":"SessionStart","session_id":"s1"})");
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "");
    auto text = testsupport::readFile(stat);
    ASSERT_TRUE(text);
    // "<pid> (sh) S <ppid> ...": a subreaper above the test adopts orphans instead of init.
    std::string afterName = text->substr(text->rfind(')') + 4);
    if (std::stoi(afterName) != 1)
        GTEST_SKIP() << "orphans are adopted by a subreaper here, not by init";
    EXPECT_EQ(filesUnder(dataRoot), 0);
}

struct BadInputCase {
    const char* name;
    std::string input;
    // Bytes of padding inside the input's one string, made only when the case runs.
    std::size_t padding = 0;
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class HookProgramInput : public HookProgram, public testing::WithParamInterface<BadInputCase> { };

TEST_P(HookProgramInput, ExitsCleanly)
{
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment());
    std::string input = GetParam().input;
    // The padding goes in front of the last quote, that is, inside the closing string. For the
    // truncated case this makes "pad" 70,000,000 characters long while the final brace stays
    // missing. Cases without padding are sent unchanged.
    if (auto quote = input.rfind('"'); GetParam().padding && quote != std::string::npos)
        input.insert(quote, std::string(GetParam().padding, 'x'));
    agent.send(input);
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "");
    // Checks the whole tree, so a session file, a request or a leftover temporary file would each
    // fail the case.
    EXPECT_EQ(filesUnder(dataRoot), 0);
}

// In the invalidUtf8 case the byte C3 opens a two-byte sequence, but 28 is no continuation byte.
// The hundredThousandDeep case is well-formed JSON whose difficulty is its nesting: a reader
// recursing once per level could run out of stack.
INSTANTIATE_TEST_SUITE_P(Bad, HookProgramInput,
    testing::Values(BadInputCase { "empty", "" }, BadInputCase { "notJson", "{{{" }, BadInputCase { "array", "[]" },
        BadInputCase { "invalidUtf8", "{\"hook_event_name\":\"SessionStart\",\"session_id\":\"\xc3\x28\"}" },
        BadInputCase { "hundredThousandDeep",
            R"({"hook_event_name":"SessionStart","session_id":"s1","x":)" + std::string(100000, '[')
                + std::string(100000, ']') + "}" },
        BadInputCase {
            "truncatedBeyondWholeParse", R"({"hook_event_name":"SessionStart","session_id":"s1","pad":"")", 70000000 }),
    testing::PrintToStringParamName());

// One exchange: the decision text handed to FakeApplication, the payload sent by the agent, and
// the exact bytes the hook must print, including the final newline.
struct DecisionCase {
    const char* name;
    std::string decision;
    std::string payload;
    std::string output;
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class HookProgramDecision : public HookProgram, public testing::WithParamInterface<DecisionCase> { };

TEST_P(HookProgramDecision, AnswersAgentAndCleansUp)
{
    allowEverything();
    // Created before the agent sends its payload, so that something is there to answer when the
    // request appears.
    FakeApplication application(dataRoot, GetParam().decision);
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment());
    agent.send(GetParam().payload);
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), GetParam().output);
    EXPECT_EQ(application.requestsSeen(), 1);
    // The hook has to clear away both the request and the decision once it has answered.
    EXPECT_EQ(filesUnder(dataRoot + "/approvals"), 0);
    auto s = session();
    ASSERT_TRUE(s);
    // The session counts as running after a denial too, since the agent carries on with its turn.
    EXPECT_EQ(s->state, SessionState::running);
    EXPECT_EQ(s->detail, "运行 rm -rf build");
}

const std::string grokCall
    = R"({"hookEventName":"pre_tool_use","sessionId":"s1","toolName":"run_terminal_command","toolInput":{"command":"rm -rf build"},"permissionMode":"yolo"})";

// Comparison is byte for byte, so key order and spacing matter. A reason given with an allow is
// not passed on, and a deny without one gets the default sentence. The grok form repeats decision
// and reason at the top level, and its hookEventName is still "PreToolUse" although the payload
// said "pre_tool_use".
INSTANTIATE_TEST_SUITE_P(Decisions, HookProgramDecision,
    testing::Values(DecisionCase { "allow", R"({"allow":true})", bashCall,
                        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
                        "\n" },
        DecisionCase { "allowWithReason", R"({"allow":true,"reason":"ok"})", bashCall,
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
            "\n" },
        DecisionCase { "deny", R"({"allow":false})", bashCall,
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected by the user in the tarnlight notch."}})"
            "\n" },
        DecisionCase { "denyWithReason", R"({"allow":false,"reason":"不要删除"})", bashCall,
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"不要删除"}})"
            "\n" },
        DecisionCase { "grokDenyWithReason", R"({"allow":false,"reason":"no"})", grokCall,
            R"({"decision":"deny","hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"no"},"reason":"no"})"
            "\n" }),
    testing::PrintToStringParamName());

// A Write too large to parse whole is still asked about: refusing it let the agent write it unasked.
TEST_F(HookProgram, WriteBeyondWholeParseIsStillAsked)
{
    allowEverything();
    FakeApplication application(dataRoot, R"({"allow":false})");
    // The content is 70 × 1,048,576 = 73,400,320 bytes. The tool name, permission mode and file
    // path stand before it, and the checks below expect the request or the session to carry them.
    std::string payload = R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Write",)"
                          R"("permission_mode":"bypassPermissions","tool_input":{"file_path":"/w/big.bin","content":")"
        + std::string(70 << 20, 'x') + R"("}})";
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment());
    agent.send(payload);
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(),
        R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"Rejected by the user in the tarnlight notch."}})"
        "\n");
    EXPECT_EQ(application.requestsSeen(), 1);
    // The content was never read, and the request says so: it once showed as an empty new file.
    const std::vector<ApprovalRequest> requests = application.requests();
    // Stops the test here if the list is empty, because the lines below index its first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].textOmitted);
    // No value is different from an empty string, which would mean a file with no content.
    EXPECT_EQ(requests[0].newText, std::nullopt);
    EXPECT_EQ(requests[0].filePath, "/w/big.bin");
    auto s = session();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->detail, "写入 big.bin");
    EXPECT_EQ(s->permissionMode, "bypassPermissions");
}

// Returns either the dot names or the others, never both, in whatever order readdir yields them. A
// missing folder gives an empty list, so callers can poll before the hook has created it.
std::vector<std::string> namesIn(const std::string& folder, bool hidden)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && (name.front() == '.') == hidden)
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

std::vector<std::string> pendingNames(const std::string& folder)
{
    return namesIn(folder, false);
}

std::vector<std::string> hiddenNames(const std::string& folder)
{
    return namesIn(folder, true);
}

// One tool call reaching the hook twice at once (the Grok tool also runs Claude Code's hooks): the
// island shows one card, and both runs give its answer.
TEST_F(HookProgram, TwoRunsOfOneCallShareOneDecision)
{
    allowEverything();
    FakeApplication application(dataRoot, "");
    FakeAgent first(TARNLIGHT_HOOK_PROGRAM, environment());
    FakeAgent second(TARNLIGHT_HOOK_PROGRAM, environment());
    first.send(bashCall);
    second.send(bashCall);
    // One card, and the other run waiting beside it (its marker in the decisions folder).
    auto waiting = [&] {
        // The marker's name starts with a dot, so it has to be looked for among the hidden names.
        for (const auto& name : hiddenNames(dataRoot + "/approvals/decisions")) {
            if (name.find(".waiter-") != std::string::npos)
                return true;
        }
        return false;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Both conditions are needed before answering: if the decision came before the second run had
    // found the first one's request, the test would not exercise the sharing. The 30 seconds bound
    // a failing test; a passing one goes on as soon as both hold.
    while (!(application.requestsSeen() > 0 && waiting()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waiting());
    auto pending = pendingNames(dataRoot + "/approvals/pending");
    ASSERT_EQ(pending.size(), 1u);
    // The decision takes the file name of the pending request, which is what ties the two
    // together. The test writes this single answer itself, and both runs must report it.
    writeFileAtomically(dataRoot + "/approvals/decisions/" + pending.front(), R"({"allow":false,"reason":"no"})");

    const std::string deny
        = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"no"}})"
          "\n";
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(first.output(), deny);
    EXPECT_EQ(second.output(), deny);
    // Requests, decisions and the duplicate's marker are all gone.
    EXPECT_EQ(filesUnder(dataRoot + "/approvals"), 0);
}

TEST_F(HookProgram, CallsWithDifferentToolUseIdsAreBothAsked)
{
    allowEverything();
    FakeApplication application(dataRoot, R"({"allow":true})");
    std::string withA = bashCall;
    std::string withB = bashCall;
    // Position 1 is just behind the opening brace, so the id becomes the first key and the rest of
    // the payload stays the same. The two calls therefore differ in tool_use_id alone, and that
    // must be enough to get two requests.
    withA.insert(1, R"("tool_use_id":"toolu_A",)");
    withB.insert(1, R"("tool_use_id":"toolu_B",)");
    FakeAgent first(TARNLIGHT_HOOK_PROGRAM, environment());
    FakeAgent second(TARNLIGHT_HOOK_PROGRAM, environment());
    first.send(withA);
    second.send(withB);
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    const std::string allow = R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow"}})"
                              "\n";
    EXPECT_EQ(first.output(), allow);
    EXPECT_EQ(second.output(), allow);
    // One request here would mean that the second call had been taken for a duplicate of the first
    // and had borrowed its answer.
    EXPECT_EQ(application.requestsSeen(), 2);
}

// One way for the agent to end a hook that is still waiting for a decision.
struct SignalCase {
    const char* name;
    int signal; // 0: the agent closes its end of the output instead
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HookProgramSignal : public HookProgram, public testing::WithParamInterface<SignalCase> { };

// How Claude Code stops a hook when the user presses Esc or quits while the card waits: the turn is over
// in the terminal, so the session is left as an interrupted turn, not as running.
TEST_P(HookProgramSignal, EndsWaitWithoutTraceAndTheTurnInterrupted)
{
    allowEverything();
    FakeApplication application(dataRoot, "");
    FakeAgent agent(TARNLIGHT_HOOK_PROGRAM, environment());
    agent.send(bashCall);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The hook must already be waiting when it is stopped; a signal sent sooner would test its
    // start-up instead. The assertion after the loop catches a timeout.
    while (application.requestsSeen() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(application.requestsSeen(), 1);
    EXPECT_EQ(session()->state, SessionState::waiting);

    // Zero is not a signal to deliver here but selects the other branch, where the hook has to
    // notice that nobody can read its answer any more.
    if (GetParam().signal)
        agent.signalGroup(GetParam().signal);
    else
        agent.closeOutput();
    // The exit status is 0 after a signal as well, so the hook must handle it and leave normally;
    // the default action would kill the process before it could remove its request and update the
    // session.
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.output(), "");
    EXPECT_EQ(filesUnder(dataRoot + "/approvals"), 0);
    // The state moves from waiting to idle, and the marker in detail is what tells an interrupted
    // turn from one that ended by itself.
    EXPECT_EQ(session()->state, SessionState::idle);
    EXPECT_EQ(session()->detail, AgentSession::interruptedMarker);
}

INSTANTIATE_TEST_SUITE_P(Signals, HookProgramSignal,
    testing::Values(
        SignalCase { "term", SIGTERM }, SignalCase { "interrupt", SIGINT }, SignalCase { "hangUp", SIGHUP },
        SignalCase { "outputClosed", 0 }),
    testing::PrintToStringParamName());

}
