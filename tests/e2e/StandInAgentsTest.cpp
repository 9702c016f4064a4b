// The stand-in against the real agents, each run headless with a private home: what the stand-in
// reports must come back in the agents' own records.
#include "AgentSetup.h"
#include "ModelStandIn.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace e2e {

namespace {

constexpr std::chrono::seconds agentTimeout { 180 };

std::vector<json> jsonLines(const std::string& path)
{
    std::vector<json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json entry = json::parse(line, nullptr, false);
        if (!entry.is_discarded())
            lines.push_back(std::move(entry));
    }
    return lines;
}

std::string describe(const ProcessRun& run)
{
    std::ostringstream text;
    text << "exit " << run.exitCode << (run.timedOut ? " (timed out)" : "") << "\n--- stdout\n"
         << run.output << "\n--- stderr\n"
         << run.errors;
    return text.str();
}

// The tool results a Messages API request sends back, by tool_use_id.
std::vector<json> toolResults(const json& body)
{
    std::vector<json> results;
    for (const json& message : body.value("messages", json::array()))
        if (message.value("role", "") == "user" && message["content"].is_array())
            for (const json& block : message["content"])
                if (block.value("type", "") == "tool_result")
                    results.push_back(block);
    return results;
}

std::string resultText(const json& toolResult)
{
    const json& content = toolResult["content"];
    if (content.is_string())
        return content.get<std::string>();
    std::string text;
    for (const json& block : content)
        text += block.value("text", "");
    return text;
}

}

class StandInAgents : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::optional<std::string> dir = agentsDir();
        ASSERT_TRUE(dir) << "set " << agentsDirVariable
                         << " to an npm prefix holding the pinned agents: npm install --prefix DIR "
                            "@anthropic-ai/claude-code@2.1.328 @openai/codex@0.169.0";
        m_agents = *dir;
        ASSERT_TRUE(std::filesystem::exists(agentProgram(m_agents, "claude")))
            << agentProgram(m_agents, "claude") << " is missing; " << agentsDirVariable << "=" << m_agents;
        ASSERT_TRUE(m_standIn.start());
        RecordProperty("network", networkIsolation().why);
        m_home = m_dir.file("home");
        m_project = m_dir.file("project");
        std::filesystem::create_directories(m_project);
    }

    ProcessRun runClaude(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv { agentProgram(m_agents, "claude") };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, claudeEnvironment(m_home, m_standIn.baseUrl()), m_project, agentTimeout);
    }

    ProcessRun runCodex(const std::vector<std::string>& arguments)
    {
        std::string codexHome = m_dir.file("codex-home");
        writeCodexHome(codexHome, m_standIn.baseUrl(), "gpt-5.1-codex");
        std::vector<std::string> argv { agentProgram(m_agents, "codex") };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, codexEnvironment(m_home, codexHome), m_project, agentTimeout);
    }

    // The session's transcript; empty until Claude Code has made exactly one.
    std::vector<json> claudeTranscript()
    {
        std::vector<std::string> files = findFiles(m_home + "/.claude/projects", "", ".jsonl");
        return files.size() == 1 ? jsonLines(files.front()) : std::vector<json> {};
    }

    // Polls `condition` until it holds or `timeout` passes; the agents take seconds on a busy machine.
    static bool eventually(
        const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    testsupport::TempDir m_dir;
    ModelStandIn m_standIn;
    std::string m_agents;
    std::string m_home;
    std::string m_project;
};

TEST_F(StandInAgents, ClaudePrintReadsAFileThenAnswers)
{
    writeClaudeHome(m_home, m_project);
    std::ofstream(m_project + "/hello.txt") << "hello from the file\n";
    std::vector<TokenCounts> tokens { { 1200, 35, 300, 4000, 0 }, { 1500, 12, 0, 4300, 0 } };
    m_standIn.enqueue(
        Agent::Claude, ScriptedReply::toolCall("Read", { { "file_path", m_project + "/hello.txt" } }, tokens[0]));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("The file says hello.", tokens[1]));

    ProcessRun run = runClaude({ "-p", "Read hello.txt and tell me what it says", "--output-format", "json" });
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    json result = json::parse(run.output, nullptr, false);
    ASSERT_TRUE(result.is_object()) << describe(run);
    EXPECT_EQ(result.value("result", ""), "The file says hello.");
    EXPECT_EQ(result["usage"].value("input_tokens", 0), 2700);
    EXPECT_EQ(result["usage"].value("cache_read_input_tokens", 0), 8300);

    std::vector<RecordedRequest> turns = m_standIn.conversationRequests(Agent::Claude);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(m_standIn.remaining(Agent::Claude), 0u);
    std::vector<json> results = toolResults(turns[1].json());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(resultText(results[0]).find("hello from the file"), std::string::npos) << results[0].dump();

    // The transcript keeps each answer's usage as the stand-in reported it.
    std::vector<json> transcript = claudeTranscript();
    ASSERT_FALSE(transcript.empty()) << "no single transcript under " << m_home << "/.claude/projects";
    std::vector<TokenCounts> recorded;
    for (const json& entry : transcript) {
        if (entry.value("type", "") != "assistant")
            continue;
        const json& usage = entry["message"]["usage"];
        recorded.push_back({ usage.value("input_tokens", 0), usage.value("output_tokens", 0),
            usage.value("cache_creation_input_tokens", 0), usage.value("cache_read_input_tokens", 0), 0 });
    }
    EXPECT_EQ(recorded, tokens);
    EXPECT_EQ(m_standIn.reported(Agent::Claude), tokens);
}

TEST_F(StandInAgents, ClaudePrintRefusesAnUnapprovedCommand)
{
    // Headless in the default mode nobody can approve a command: Claude sends the refusal back as the
    // tool's result and the command never runs.
    writeClaudeHome(m_home, m_project);
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall(
            "Bash", { { "command", "touch made.txt" }, { "description", "Make a file" } }, { 900, 40, 0, 2000, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("I could not run it.", { 1000, 9, 0, 2100, 0 }));

    ProcessRun run = runClaude({ "-p", "Make made.txt", "--permission-mode", "default" });
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_FALSE(std::filesystem::exists(m_project + "/made.txt"));
    std::vector<RecordedRequest> turns = m_standIn.conversationRequests(Agent::Claude);
    ASSERT_EQ(turns.size(), 2u);
    std::vector<json> results = toolResults(turns[1].json());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].value("is_error", false)) << results[0].dump();
    EXPECT_NE(resultText(results[0]).find("needs approval"), std::string::npos) << results[0].dump();
}

TEST_F(StandInAgents, ClaudeInteractiveInTmuxRunsACommand)
{
    std::optional<std::string> tmux = testsupport::programPath("tmux");
    ASSERT_TRUE(tmux) << "tmux is not on PATH";
    // The status line shows a word of its own once the prompt is drawn: then typing is taken.
    std::string statusLine = m_dir.file("statusline.sh");
    std::ofstream(statusLine) << "#!/bin/sh\ncat >/dev/null\necho standin-ready\n";
    std::filesystem::permissions(statusLine, std::filesystem::perms::owner_all);
    json settings = { { "permissions", { { "allow", { "Bash" } } } },
        { "statusLine", { { "type", "command" }, { "command", statusLine } } } };
    writeClaudeHome(m_home, m_project, settings.dump());
    m_standIn.enqueue(Agent::Claude,
        ScriptedReply::toolCall("Bash",
            { { "command", "echo made-by-bash > made.txt && cat made.txt" }, { "description", "Write made.txt" } },
            { 900, 50, 100, 2000, 0 }));
    m_standIn.enqueue(Agent::Claude, ScriptedReply::finalText("Bash wrote made.txt.", { 1000, 9, 0, 2100, 0 }));

    // The tmux server is started by this client and keeps its clean environment for the pane.
    std::string socket = m_dir.file("tmux.sock");
    Environment environment = claudeEnvironment(m_home, m_standIn.baseUrl());
    for (auto& [name, value] : environment)
        if (name == "TERM")
            value = "xterm-256color";
    auto tmuxRun = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), { *tmux, "-S", socket, "-f", "/dev/null" });
        return runProcess(arguments, environment, m_project, std::chrono::seconds(30));
    };
    struct ServerGuard {
        std::function<void()> stop;
        ~ServerGuard() { stop(); }
    } guard { [&] { tmuxRun({ "kill-server" }); } };
    ProcessRun started = tmuxRun({ "new-session", "-d", "-x", "200", "-y", "50", "-c", m_project,
        agentProgram(m_agents, "claude") + " --permission-mode default" });
    ASSERT_EQ(started.exitCode, 0) << describe(started);
    auto pane = [&] { return tmuxRun({ "capture-pane", "-p" }).output; };
    ASSERT_TRUE(eventually([&] { return pane().find("standin-ready") != std::string::npos; })) << pane();

    std::string prompt = "Make made.txt with bash";
    tmuxRun({ "send-keys", "-l", prompt });
    ASSERT_TRUE(eventually([&] { return pane().find(prompt) != std::string::npos; })) << pane();
    tmuxRun({ "send-keys", "Enter" });
    ASSERT_TRUE(eventually([&] { return pane().find("Bash wrote made.txt.") != std::string::npos; })) << pane();

    std::ifstream made(m_project + "/made.txt");
    std::string line;
    std::getline(made, line);
    EXPECT_EQ(line, "made-by-bash");
    std::vector<RecordedRequest> turns = m_standIn.conversationRequests(Agent::Claude);
    ASSERT_EQ(turns.size(), 2u);
    std::vector<json> results = toolResults(turns[1].json());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(resultText(results[0]).find("made-by-bash"), std::string::npos) << results[0].dump();

    // The transcript ends the turn with the final answer, written before the screen shows it.
    std::vector<std::string> stopReasons;
    ASSERT_TRUE(eventually([&] {
        stopReasons.clear();
        for (const json& entry : claudeTranscript())
            if (entry.value("type", "") == "assistant")
                stopReasons.push_back(entry["message"].value("stop_reason", ""));
        return stopReasons.size() == 2;
    }));
    EXPECT_EQ(stopReasons, (std::vector<std::string> { "tool_use", "end_turn" }));
}

TEST_F(StandInAgents, CodexExecRunsAShellCallThenAnswers)
{
    std::vector<TokenCounts> tokens { { 5000, 80, 700, 3000, 20 }, { 5400, 25, 0, 5000, 5 } };
    m_standIn.enqueue(
        Agent::Codex, ScriptedReply::toolCall("", { { "command", "echo hi > out.txt; cat out.txt" } }, tokens[0]));
    m_standIn.enqueue(Agent::Codex, ScriptedReply::finalText("Wrote out.txt.", tokens[1]));
    CodexRateLimits limits { { 12.5, 300, 1900000000 }, { 40.0, 10080, 1900500000 } };
    m_standIn.setCodexRateLimits(limits);

    ProcessRun run = runCodex(
        { "exec", "--skip-git-repo-check", "--dangerously-bypass-approvals-and-sandbox", "write hi to out.txt" });
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_NE(run.output.find("Wrote out.txt."), std::string::npos) << describe(run);

    std::ifstream written(m_project + "/out.txt");
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, "hi");

    std::vector<RecordedRequest> turns = m_standIn.conversationRequests(Agent::Codex);
    ASSERT_EQ(turns.size(), 2u);
    bool outputSent = false;
    for (const json& item : turns[1].json().value("input", json::array()))
        if (item.value("type", "") == "function_call_output" && item.dump().find("hi") != std::string::npos)
            outputSent = true;
    EXPECT_TRUE(outputSent) << turns[1].body.substr(0, 4000);

    std::vector<std::string> rollouts = findFiles(m_dir.file("codex-home") + "/sessions", "rollout-", ".jsonl");
    ASSERT_EQ(rollouts.size(), 1u);
    std::vector<json> counts;
    for (const json& entry : jsonLines(rollouts.front()))
        if (entry.value("type", "") == "event_msg" && entry["payload"].value("type", "") == "token_count"
            && entry["payload"]["info"].is_object())
            counts.push_back(entry["payload"]);
    ASSERT_EQ(counts.size(), 2u);

    auto usage = [](const TokenCounts& t) {
        return json { { "input_tokens", t.input }, { "cached_input_tokens", t.cacheRead },
            { "cache_write_input_tokens", t.cacheCreation }, { "output_tokens", t.output },
            { "reasoning_output_tokens", t.reasoning }, { "total_tokens", t.input + t.output } };
    };
    TokenCounts total;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        total = { total.input + tokens[i].input, total.output + tokens[i].output,
            total.cacheCreation + tokens[i].cacheCreation, total.cacheRead + tokens[i].cacheRead,
            total.reasoning + tokens[i].reasoning };
        EXPECT_EQ(counts[i]["info"]["last_token_usage"], usage(tokens[i])) << counts[i].dump();
        EXPECT_EQ(counts[i]["info"]["total_token_usage"], usage(total)) << counts[i].dump();
        const json& rateLimits = counts[i]["rate_limits"];
        EXPECT_EQ(rateLimits["primary"],
            (json { { "used_percent", 12.5 }, { "window_minutes", 300 }, { "resets_at", 1900000000 } }));
        EXPECT_EQ(rateLimits["secondary"],
            (json { { "used_percent", 40.0 }, { "window_minutes", 10080 }, { "resets_at", 1900500000 } }));
    }
    EXPECT_EQ(m_standIn.reported(Agent::Codex), tokens);
}

}
