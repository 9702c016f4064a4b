// The running program with the real Claude Code and Codex: the island and settings built as `tarnlight`
// builds them on a private X desktop, the hooks and the status line installed through the settings'
// own actions, approvals on, the agents in tmux panes of their own talking to the model stand-in on
// 127.0.0.1. Each row drives the agent through its terminal and the island through clicks on its card.
#include "AgentSetup.h"
#include "ModelStandIn.h"

#include "island/IslandLayout.h"
#include "island/IslandController.h"
#include "island/IslandServices.h"
#include "island/SessionAreaPort.h"
#include "program/ProgramFixture.h"
#include "quota/CodexReader.h"
#include "quota/TokenScanner.h"
#include "quota/TokenStats.h"
#include "records/AgentSession.h"
#include "records/ApprovalConfig.h"
#include "records/SessionPaths.h"
#include "sessions/SessionStore.h"
#include "settings/ControlledSettingsModel.h"
#include "settings/SettingsController.h"
#include "settings/SettingsModel.h"
#include "settings/StatsPane.h"
#include "settings/TokenChartCard.h"
#include "support/TmuxServer.h"
#include "support/Tools.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

namespace fs = std::filesystem;
using e2e::Agent;
using e2e::ScriptedReply;

constexpr int agentWait = 90000; // a busy machine starts an agent slowly

const char* const claudeModel = "claude-sonnet-4-5";
const char* const codexModel = "gpt-5-codex";

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The tool results a Messages API request sends back.
std::string toolResultsText(const json& body)
{
    std::string text;
    for (const json& message : body.value("messages", json::array())) {
        if (message.value("role", "") != "user" || !message["content"].is_array())
            continue;
        for (const json& block : message["content"]) {
            if (block.value("type", "") != "tool_result")
                continue;
            text += block.dump() + "\n";
        }
    }
    return text;
}

std::string describe(const std::map<std::string, TokenCounts>& totals)
{
    std::string text;
    for (const auto& [model, counts] : totals)
        text += model + ": " + std::to_string(counts.input) + " in, " + std::to_string(counts.cached) + " cached, "
            + std::to_string(counts.output) + " out; ";
    return text;
}

class IslandAgents : public testing::Test {
protected:
    void SetUp() override
    {
        std::optional<std::string> dir = e2e::agentsDir();
        ASSERT_TRUE(dir) << "set " << e2e::agentsDirVariable << " to the npm prefix the agents were installed in";
        m_agents = *dir;
        for (const char* agent : { "claude", "codex" })
            ASSERT_TRUE(fs::exists(e2e::agentProgram(m_agents, agent))) << e2e::agentProgram(m_agents, agent);
        ASSERT_TRUE(m_standIn.start());
        m_home = std::getenv("HOME");
        m_project = ProgramFixture::home() + "/work/lantern";
        fs::create_directories(m_project);

        // The agents' own files first: the installers add to them and keep the rest.
        // Commands the terminal would ask about in acceptEdits mode are let through, so a turn can run one
        // without a question.
        json settings = { { "permissions", { { "allow", { "Bash(sleep:*)" } } } } };
        e2e::writeClaudeHome(m_home, m_project, settings.dump());
        e2e::writeCodexHome(m_home + "/.codex", m_standIn.baseUrl(), codexModel);

        m_program = std::make_unique<ProgramFixture>();
        SettingsModel& model = dynamic_cast<ControlledSettingsModel&>(m_program->settings().model()).model();
        model.runClaudeHookScript(true);
        model.runBridgeScript(true);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !model.claudeHookBusy() && !model.bridgeBusy(); }, 120000));
        ASSERT_NE(readText(m_home + "/.claude/settings.json").find("brightmoor-hook"), std::string::npos)
            << model.claudeHookMessage().toStdString();
        ASSERT_NE(readText(m_home + "/.claude/settings.json").find("statusLine"), std::string::npos)
            << model.bridgeMessage().toStdString();
        model.setApproval(false, ApprovalMode::always);
        model.setApproval(true, ApprovalMode::always);
        ASSERT_TRUE(ProgramFixture::turnUntil([&] {
            const ApprovalConfig& config = store().config();
            return config.editsMode == ApprovalMode::always && config.shellMode == ApprovalMode::always;
        }));
    }

    void TearDown() override
    {
        if (m_codex > 0) {
            ::kill(m_codex, SIGKILL);
            ::waitpid(m_codex, nullptr, 0);
        }
    }

    SessionStore& store() { return *m_program->island().services().store; }
    const SessionAreaPort& sessions() { return m_program->island().inspect().sessions(); }

    // Claude Code in the tmux pane, in `mode`, started the way a user types it.
    void startClaude(const std::string& mode)
    {
        ASSERT_TRUE(m_tmux.running()) << "tmux did not start";
        e2e::Environment environment = e2e::claudeEnvironment(m_home, m_standIn.baseUrl());
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                 "TARNLIGHT_DATA_ROOT" }) {
            if (const char* value = std::getenv(name))
                environment.emplace_back(name, value);
        }
        for (auto& [name, value] : environment) {
            if (name == "TERM")
                value = "xterm-256color";
        }
        // Claude Code refuses its full-permission mode to root unless it runs in a sandbox, which this
        // private namespace is.
        if (::geteuid() == 0)
            environment.emplace_back("IS_SANDBOX", "1");
        std::string line = "cd " + shellQuoted(m_project) + " && exec env -i";
        for (const auto& [name, value] : environment)
            line += " " + name + "=" + shellQuoted(value);
        line += " " + shellQuoted(e2e::agentProgram(m_agents, "claude")) + " --permission-mode " + mode;
        m_tmux.run({ "send-keys", "-t", "main", "-l", line });
        m_tmux.run({ "send-keys", "-t", "main", "Enter" });
        // The prompt takes typing once it is drawn, with the mode line under it.
        ASSERT_TRUE(ProgramFixture::turnUntil(
            [&] {
                const std::string shown = pane();
                return shown.find("permissions on") != std::string::npos || shown.find("edits on") != std::string::npos
                    || shown.find("manual mode on") != std::string::npos;
            },
            agentWait))
            << pane();
    }

    std::string pane() { return m_tmux.run({ "capture-pane", "-p", "-t", "main" }).output; }

    void type(const std::string& text)
    {
        m_tmux.run({ "send-keys", "-t", "main", "-l", text });
        ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane().find(text) != std::string::npos; })) << pane();
        m_tmux.run({ "send-keys", "-t", "main", "Enter" });
    }

    void key(const std::string& name) { m_tmux.run({ "send-keys", "-t", "main", name }); }

    // The Claude Code session the hook reports for this project.
    std::optional<AgentSession> claudeSession()
    {
        for (const AgentSession& session : store().sessions()) {
            if (session.agent == "claude")
                return session;
        }
        return std::nullopt;
    }

    bool cardShows(const std::string& kind)
    {
        const SessionAreaPort& sessions = m_program->island().inspect().sessions();
        return sessions.approvalCard() && sessions.approvalRequest() && sessions.approvalRequest()->kind == kind && m_program->island().layout().result().terminals
            && m_program->island().layout().result().terminals->approval && m_program->island().layout().result().terminals->approval->alpha > 0.99
            && m_program->island().inspect().open().progress() > 0.99;
    }

    void clickCard(bool approve)
    {
        const auto& card = *m_program->island().layout().result().terminals->approval;
        std::optional<PointF> point = m_program->terminalsPoint(approve ? card.approveRect : card.rejectRect);
        ASSERT_TRUE(point);
        m_program->click(*point);
    }

    std::string m_agents;
    std::string m_home;
    std::string m_project;
    e2e::ModelStandIn m_standIn;
    testsupport::TmuxServer m_tmux;
    std::unique_ptr<ProgramFixture> m_program;
    pid_t m_codex = -1;
};

// An edit in acceptEdits mode is the island's to decide: approved, the file changes; rejected, it stays
// and the agent's next request carries the refusal.
TEST_F(IslandAgents, EditsApprovedAndRejectedByClicksOnTheCard)
{
    const std::string file = m_project + "/notes.txt";
    writeText(file, "old line\n");
    // Claude Code edits only a file it has read.
    m_standIn.enqueue(Agent::Claude, ScriptedReply::toolCall("Read", { { "file_path", file } }, { 1100, 30, 200, 0, 0 }));
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall(
            "Edit", { { "file_path", file }, { "old_string", "old line" }, { "new_string", "new line" } },
            { 1200, 40, 300, 0, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("Changed the line.", { 1300, 12, 0, 300, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::toolCall("Read", { { "file_path", file } }, { 1350, 30, 0, 500, 0 }));
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall(
            "Edit", { { "file_path", file }, { "old_string", "new line" }, { "new_string", "third line" } },
            { 1400, 41, 0, 600, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("Left it alone.", { 1500, 9, 0, 700, 0 }));

    startClaude("acceptEdits");
    type("Change the line in notes.txt");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("edit"); }, agentWait)) << pane();
    EXPECT_TRUE(ProgramFixture::turnUntil(
        [&] { return claudeSession() && claudeSession()->state == SessionState::waiting; }));
    clickCard(true);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane().find("Changed the line.") != std::string::npos; }, agentWait))
        << pane();
    EXPECT_EQ(readText(file), "new line\n");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return claudeSession() && claudeSession()->state == SessionState::done; }));

    type("Change it once more");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("edit"); }, agentWait)) << pane();
    clickCard(false);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane().find("Left it alone.") != std::string::npos; }, agentWait))
        << pane();
    EXPECT_EQ(readText(file), "new line\n");
    std::vector<e2e::RecordedRequest> turns = m_standIn.conversationRequests(Agent::Claude);
    ASSERT_EQ(turns.size(), 6u);
    EXPECT_NE(toolResultsText(turns[5].json()).find("Rejected in the tarnlight notch"), std::string::npos)
        << toolResultsText(turns[5].json());
}

// In the full-permission mode a shell command is the island's to decide; its card shows the command.
TEST_F(IslandAgents, ShellCommandCardRunsTheCommandOnceApproved)
{
    const std::string command = "echo from-the-card > made.txt";
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall("Bash", { { "command", command }, { "description", "Write made.txt" } },
            { 900, 30, 0, 0, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("Made it.", { 1000, 8, 0, 0, 0 }));

    startClaude("bypassPermissions");
    type("Make made.txt");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("shell"); }, agentWait)) << pane();
    ASSERT_TRUE(sessions().approvalRequest()->command);
    EXPECT_EQ(*sessions().approvalRequest()->command, command);
    EXPECT_EQ(sessions().approvalRequest()->note, std::optional<std::string>("Write made.txt"));
    clickCard(true);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane().find("Made it.") != std::string::npos; }, agentWait))
        << pane();
    EXPECT_EQ(readText(m_project + "/made.txt"), "from-the-card\n");
}

// In the default mode Claude Code asks in its terminal: the session shows it waits there, and the
// island shows no card.
TEST_F(IslandAgents, DefaultModeAsksInTheTerminalWithoutACard)
{
    const std::string file = m_project + "/notes.txt";
    writeText(file, "old line\n");
    m_standIn.enqueue(Agent::Claude, ScriptedReply::toolCall("Read", { { "file_path", file } }, { 700, 20, 0, 0, 0 }));
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall(
            "Edit", { { "file_path", file }, { "old_string", "old line" }, { "new_string", "new line" } },
            { 800, 20, 0, 0, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("Done.", { 900, 5, 0, 0, 0 }));

    startClaude("default");
    type("Change the line in notes.txt");
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return claudeSession() && claudeSession()->state == SessionState::waiting; }, agentWait))
        << pane();
    EXPECT_EQ(claudeSession()->detail, "终端里等你批准");
    EXPECT_TRUE(store().approvals().empty());
    EXPECT_FALSE(sessions().approvalRequest());
    EXPECT_TRUE(!fs::exists(SessionPaths::pending()) || fs::is_empty(SessionPaths::pending()));
    key("Escape");
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return claudeSession() && claudeSession()->state != SessionState::waiting; }, agentWait))
        << pane();
    EXPECT_EQ(readText(file), "old line\n");
}

// Esc in the terminal while the card waits: the card goes, the edit is not made, and the session is an
// interrupted turn, not one still running.
TEST_F(IslandAgents, EscWhileTheCardWaitsEndsTheTurn)
{
    const std::string file = m_project + "/notes.txt";
    writeText(file, "old line\n");
    m_standIn.enqueue(Agent::Claude, ScriptedReply::toolCall("Read", { { "file_path", file } }, { 700, 20, 0, 0, 0 }));
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall(
            "Edit", { { "file_path", file }, { "old_string", "old line" }, { "new_string", "new line" } },
            { 800, 20, 0, 0, 0 }));

    startClaude("acceptEdits");
    type("Change the line in notes.txt");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return cardShows("edit"); }, agentWait)) << pane();
    key("Escape");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return !sessions().approvalRequest(); }, agentWait)) << pane();
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            return claudeSession() && claudeSession()->state == SessionState::idle
                && claudeSession()->detail == AgentSession::interruptedMarker;
        },
        agentWait))
        << (claudeSession() ? claudeSession()->encode() : std::string("no session")) << "\n" << pane();
    // It stays so: no later round brings the turn back.
    ProgramFixture::turnUntil([] { return false; }, 3000);
    ASSERT_TRUE(claudeSession());
    EXPECT_EQ(claudeSession()->state, SessionState::idle);
    EXPECT_EQ(readText(file), "old line\n");
}

// A session that ends reads as done, and from the moment the agent exits no row shows it working again.
// Along the way, the tokens the stand-in reported come back per model on the usage page and from the
// scanner, and Claude Code ran the installed status line itself.
TEST_F(IslandAgents, EndedSessionNeverShowsWorkingAndItsTokensAreCounted)
{
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall("Read", { { "file_path", m_project + "/readme.md" } }, { 2100, 33, 400, 0, 0 }));
    // A turn long enough for the log watcher to see it working.
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall("Bash", { { "command", "sleep 5" }, { "description", "Wait" } }, { 2150, 20, 0, 400, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("It says hello.", { 2200, 14, 0, 400, 0 }));
    writeText(m_project + "/readme.md", "hello\n");

    startClaude("acceptEdits");
    type("What does readme.md say?");
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return pane().find("It says hello.") != std::string::npos; }, agentWait))
        << pane();
    ASSERT_TRUE(ProgramFixture::turnUntil([&] { return claudeSession() && claudeSession()->state == SessionState::done; }));
    const std::string id = claudeSession()->id;
    // Claude Code ran the status line the settings installed: under its prompt stands what our program
    // prints for a session without plan limits, the model's name.
    ASSERT_NE(readText(m_home + "/.claude/settings.json").find("tarnlight-statusline"), std::string::npos);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        const std::string shown = pane();
        const std::size_t prompt = shown.rfind("❯");
        return prompt != std::string::npos && shown.find("Sonnet 4.5", prompt) != std::string::npos;
    })) << pane();

    // From /exit on, every frame's view of the sessions is looked at until the session has left them.
    type("/exit");
    std::vector<std::string> seen;
    bool working = false;
    const bool gone = ProgramFixture::turnUntil(
        [&] {
            for (const AgentSession& session : store().sessions()) {
                if (session.id != id)
                    continue;
                const std::string state(text(session.state));
                if (seen.empty() || seen.back() != state)
                    seen.push_back(state);
                working = working || session.state == SessionState::running || session.state == SessionState::waiting;
                return false;
            }
            return !fs::exists(SessionPaths::file(SessionPaths::sessions(), id));
        },
        90000);
    EXPECT_FALSE(working) << "states after exit: " << testing::PrintToString(seen);
    // The watcher's hold on the finished transcript ends in time as well.
    EXPECT_TRUE(gone) << "still listed after exit: " << testing::PrintToString(seen);

    // The tokens, per model, as the stand-in reported them: input with its cache writes and reads.
    std::map<std::string, TokenCounts> expected;
    for (const e2e::RecordedRequest& request : m_standIn.requests()) {
        if (request.agent != Agent::Claude || !request.reported)
            continue;
        const e2e::TokenCounts& r = *request.reported;
        TokenCounts& sum = expected[request.model];
        sum.input += r.input + r.cacheCreation + r.cacheRead;
        sum.cached += r.cacheRead;
        sum.output += r.output;
    }
    ASSERT_FALSE(expected.empty());
    auto claudeTotals = [](const TokenBuckets& buckets) {
        std::map<std::string, TokenCounts> totals;
        for (const auto& [key, counts] : buckets) {
            if (key.provider == ProviderID::claude)
                totals[key.model] += counts;
        }
        return totals;
    };
    TokenBuckets scanned;
    for (const std::string& log : e2e::findFiles(m_home + "/.claude/projects", "", ".jsonl")) {
        for (const auto& [key, counts] : TokenScanner::parseFile(ProviderID::claude, log).buckets)
            scanned[key] += counts;
    }
    EXPECT_EQ(describe(claudeTotals(scanned)), describe(expected));

    SettingsModel& model = dynamic_cast<ControlledSettingsModel&>(m_program->settings().model()).model();
    StatsPane page(model);
    page.resize(760, 900);
    page.show();
    // The page's statistics are scanned in the background; asked again now and then until they are in.
    QDeadlineTimer nextAsk(0);
    ASSERT_TRUE(ProgramFixture::turnUntil([&] {
        if (claudeTotals(TokenStats::shared().buckets()) == expected)
            return true;
        if (nextAsk.hasExpired()) {
            TokenStats::shared().refresh([] { });
            nextAsk.setRemainingTime(2000);
        }
        return false;
    })) << "the usage page counts " << describe(claudeTotals(TokenStats::shared().buckets())) << ", the stand-in "
        << describe(expected);
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return page.chartCard()->state() == TokenChartCard::State::data; }));
    std::vector<std::string> legend = page.chartCard()->legendModels();
    for (const auto& [name, counts] : expected)
        EXPECT_NE(std::find(legend.begin(), legend.end(), name), legend.end()) << name;
}

// `codex exec` with a shell call: its session is listed while it works, and its rollout gives the tokens
// and both rate-limit windows the stand-in reported.
TEST_F(IslandAgents, CodexExecIsListedAndItsRolloutCounted)
{
    const e2e::CodexRateLimits limits { { 12.5, 300, 1900000000 }, { 40.0, 10080, 1900500000 } };
    m_standIn.setCodexRateLimits(limits);
    // The command keeps the turn open long enough for the watcher to see it working.
    m_standIn.enqueue(Agent::Codex,
        ScriptedReply::toolCall("", { { "command", "sleep 4; echo hi > out.txt" } }, { 5000, 80, 700, 3000, 20 }));
    m_standIn.enqueue(Agent::Codex, ScriptedReply::finalText("Wrote out.txt.", { 5400, 25, 0, 5000, 5 }));

    e2e::Environment environment = e2e::codexEnvironment(m_home, m_home + "/.codex");
    std::vector<std::string> argv = { e2e::agentProgram(m_agents, "codex"), "exec", "--skip-git-repo-check",
        "--dangerously-bypass-approvals-and-sandbox", "write hi to out.txt" };
    m_codex = ::fork();
    ASSERT_GE(m_codex, 0);
    if (m_codex == 0) {
        ::chdir(m_project.c_str());
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    const std::string rowID = "codex-work-lantern";
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] {
            for (const AgentSession& session : store().sessions()) {
                if (session.id == rowID && session.state == SessionState::running)
                    return true;
            }
            return false;
        },
        agentWait))
        << "no working Codex row";
    // The program's own child reaping may take the status; the run is over once the process is.
    ASSERT_TRUE(ProgramFixture::turnUntil(
        [&] { return ::waitpid(m_codex, nullptr, WNOHANG) == m_codex || ::kill(m_codex, 0) != 0; }, agentWait));
    m_codex = -1;
    EXPECT_EQ(readText(m_project + "/out.txt"), "hi\n");
    EXPECT_EQ(m_standIn.remaining(Agent::Codex), 0u);

    // Tokens: the last reported totals of the session, the cached part within the input.
    TokenCounts expected;
    for (const e2e::TokenCounts& r : m_standIn.reported(Agent::Codex)) {
        expected.input += r.input;
        expected.cached += r.cacheRead;
        expected.output += r.output;
    }
    TokenCounts scanned;
    for (const std::string& log : e2e::findFiles(m_home + "/.codex/sessions", "rollout-", ".jsonl")) {
        for (const auto& [key, counts] : TokenScanner::parseFile(ProviderID::codex, log).buckets) {
            EXPECT_EQ(key.model, codexModel);
            scanned += counts;
        }
    }
    EXPECT_EQ(scanned, expected);

    // The weekly window leads; the five-hour one follows it.
    std::optional<QuotaSnapshot> read = CodexReader::newestLogged(m_home, CodexReader::Texts::current());
    ASSERT_TRUE(read) << "no rate limits in the rollout";
    EXPECT_DOUBLE_EQ(read->percentExact, limits.secondary.usedPercent);
    EXPECT_EQ(read->windowMinutes, std::optional<int>(int(limits.secondary.windowMinutes)));
    ASSERT_EQ(read->others.size(), 1u);
    EXPECT_DOUBLE_EQ(read->others[0].usedPercent, limits.primary.usedPercent);
    EXPECT_EQ(read->others[0].minutes, std::optional<int>(int(limits.primary.windowMinutes)));
}

}
