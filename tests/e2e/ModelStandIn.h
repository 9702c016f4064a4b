#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class QThread;

namespace e2e {

// A local stand-in for the model services the real agents talk to: the Anthropic Messages API as Claude
// Code uses it and the OpenAI Responses API as Codex uses it, on 127.0.0.1 at a free port. It speaks
// HTTP/1.1 with keep-alive and answers streaming requests with chunked server-sent events.
//
// The answers come from a script: per agent, a queue of replies taken in order by the requests that carry
// the conversation. A request carries the conversation when it offers tools: every turn of the agent's
// loop does, its side requests do not. Side requests get a short text, or a value of the asked JSON
// schema's shape (Claude Code's session title on its small model asks for {"title": string}), and leave
// the script alone. Token counting, model listing and Claude Code's HEAD /api/hello get minimal answers;
// anything else a 404 with a JSON error. Every request is recorded with its body and what was reported.
//
// How the agents are pointed here, only through their documented settings; AgentSetup.h writes the files
// and environment for one run, always with a private HOME.
//
// Claude Code 2.1.328:
//   ANTHROPIC_BASE_URL=http://127.0.0.1:PORT   (no /v1: it asks for /v1/messages?beta=true itself)
//   ANTHROPIC_API_KEY=<any test key>           (a key means no login)
//   ANTHROPIC_MODEL (or --model), ANTHROPIC_SMALL_FAST_MODEL for the side requests
//   CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 (no telemetry, reports, update checks; also no session
//   title request and no HEAD /api/hello), DISABLE_AUTOUPDATER=1, DISABLE_TELEMETRY=1,
//   DISABLE_ERROR_REPORTING=1
//   $HOME/.claude.json: hasCompletedOnboarding, lastOnboardingVersion, theme, the key's last 20
//   characters in customApiKeyResponses.approved, and projects[<cwd>].hasTrustDialogAccepted: an
//   interactive `claude` in tmux then reaches its prompt with no dialog.
//   --permission-mode default|acceptEdits|bypassPermissions. As uid 0 (which `unshare -r` makes every
//   run) bypassPermissions is refused ("cannot be used with root/sudo privileges"); let commands through
//   with settings.json "permissions": {"allow": ["Bash"]} instead.
//   With a key there are no plan usage windows: the status line's input has no rate_limits even when the
//   answers carry anthropic-ratelimit-unified-* headers.
//
// Codex 0.169.0, with a private HOME and CODEX_HOME:
//   $CODEX_HOME/config.toml: model = "...", model_provider = "standin" and [model_providers.standin] with
//   name, base_url = "http://127.0.0.1:PORT/v1", env_key = "STANDIN_API_KEY", wire_api = "responses";
//   the key itself in that environment variable. It asks for POST /v1/responses, streaming.
//   `codex exec --skip-git-repo-check --dangerously-bypass-approvals-and-sandbox PROMPT` runs a shell call
//   without asking. The shell tool it offers is "exec_command" with {"cmd": "..."}.
//   Codex reads its usage windows from the x-codex-{primary,secondary}-{used-percent,window-minutes,
//   reset-at} headers of the /responses answer and writes them as rate_limits.primary/secondary
//   {used_percent, window_minutes, resets_at} in the rollout's token_count events.
enum class Agent { Claude, Codex };

// The token counts one answer reports. For Claude they are the Messages API's input_tokens, output_tokens,
// cache_creation_input_tokens and cache_read_input_tokens. For Codex input is the whole input (cached
// included, as the Responses API counts it), cacheRead its input_tokens_details.cached_tokens,
// cacheCreation its input_tokens_details.cache_write_tokens (Codex 0.169 keeps it as
// cache_write_input_tokens), reasoning output_tokens_details.reasoning_tokens, and total_tokens is
// input + output.
struct TokenCounts {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheCreation = 0;
    std::int64_t cacheRead = 0;
    std::int64_t reasoning = 0;

    bool operator==(const TokenCounts&) const = default;
};

struct ScriptedReply {
    enum class Kind { ToolCall, Text };
    Kind kind = Kind::Text;
    // Claude: the tool's name as Claude Code offers it (Read, Edit, Write, Bash, ...), its input as given.
    // Codex: empty for the shell tool the request offers, whose arguments are made from input["command"]
    // (a command line); any other name is called with input as its arguments.
    std::string tool;
    nlohmann::json input = nlohmann::json::object();
    std::string text; // the final text, or a text said before the tool call when not empty
    TokenCounts tokens;

    static ScriptedReply toolCall(std::string tool, nlohmann::json input, TokenCounts tokens);
    static ScriptedReply finalText(std::string text, TokenCounts tokens);
    static std::optional<ScriptedReply> fromJson(const nlohmann::json& json, std::string& error);
};

// One usage window as Codex's headers give it.
struct RateWindow {
    double usedPercent = 0;
    std::int64_t windowMinutes = 0;
    std::int64_t resetAt = 0; // seconds since the epoch
};

struct CodexRateLimits {
    RateWindow primary { 12.5, 300, 0 };
    RateWindow secondary { 40.0, 10080, 0 };
};

// The unified usage windows the Messages API reports to subscription accounts, as
// anthropic-ratelimit-unified-{5h,7d}-{utilization,reset,status} headers (utilization a fraction).
struct ClaudeRateLimits {
    double fiveHourUtilization = 0.25;
    std::int64_t fiveHourReset = 0; // seconds since the epoch
    double sevenDayUtilization = 0.6;
    std::int64_t sevenDayReset = 0;
};

struct RecordedRequest {
    std::optional<Agent> agent; // none for a path neither agent's service has
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    bool conversation = false;
    int scriptIndex = -1; // the reply it took, -1 for a side request or once the script ran out
    std::optional<TokenCounts> reported; // what the answer reported, for answers that report usage
    std::string model;
    int status = 0;

    std::optional<std::string> header(const std::string& lowerCaseName) const;
    nlohmann::json json() const; // the body parsed, null when it is not JSON
};

class ModelStandIn {
public:
    ModelStandIn();
    ~ModelStandIn();
    ModelStandIn(const ModelStandIn&) = delete;
    ModelStandIn& operator=(const ModelStandIn&) = delete;

    // Listens on 127.0.0.1 at a free port, serving from a thread of its own so the test can block on the
    // agent meanwhile. Needs a QCoreApplication. False when it could not listen.
    bool start();
    int port() const { return m_port; }
    std::string baseUrl() const; // http://127.0.0.1:PORT

    void enqueue(Agent agent, ScriptedReply reply);
    void setCodexRateLimits(const CodexRateLimits& limits);
    CodexRateLimits codexRateLimits() const;
    // Claude's answers carry no usage-window headers unless these are set.
    void setClaudeRateLimits(std::optional<ClaudeRateLimits> limits);
    // Loads {"claude": [reply...], "codex": [reply...], "codex_rate_limits": {"primary": {"used_percent",
    // "window_minutes", "reset_at"}, "secondary": {...}}, "claude_rate_limits": {"five_hour": {"utilization",
    // "reset_at"}, "seven_day": {...}}}; false with `error`.
    bool loadScript(const nlohmann::json& script, std::string& error);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> conversationRequests(Agent agent) const;
    // What the conversation answers reported, in order.
    std::vector<TokenCounts> reported(Agent agent) const;
    std::size_t remaining(Agent agent) const;
    // Conversation requests that came after the script ran out.
    int unscripted(Agent agent) const;

    // Waits until `condition` holds over the recorded requests, or `timeout` passes.
    bool waitFor(const std::function<bool(const std::vector<RecordedRequest>&)>& condition,
        std::chrono::milliseconds timeout) const;

    // Called on the server's thread for each request, before it is answered.
    struct Answer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string contentType;
        std::vector<std::string> events; // chunks of a streamed answer; empty for a plain body
        std::string body;
    };
    Answer answer(RecordedRequest& request);

private:
    struct Server;
    Answer answerClaude(RecordedRequest& request, const nlohmann::json& body);
    Answer answerCodex(RecordedRequest& request, const nlohmann::json& body);
    std::optional<ScriptedReply> takeReply(Agent agent, RecordedRequest& request);
    struct Reply {
        ScriptedReply reply;
        int id;
    };
    // The reply to a request: the script's next one in a conversation (a request that offers tools),
    // else a short text, `aside` outside one; a conversation's tokens are recorded as reported. Every
    // answer gets an id of its own.
    Reply replyTo(Agent agent, RecordedRequest& request, const nlohmann::json& body, const std::string& aside);

    mutable std::mutex m_mutex;
    std::deque<ScriptedReply> m_claude;
    std::deque<ScriptedReply> m_codex;
    int m_claudeTaken = 0;
    int m_codexTaken = 0;
    int m_claudeUnscripted = 0;
    int m_codexUnscripted = 0;
    CodexRateLimits m_rateLimits;
    std::optional<ClaudeRateLimits> m_claudeRateLimits;
    std::vector<RecordedRequest> m_requests;
    int m_nextId = 1;

    int m_port = 0;
    std::unique_ptr<QThread> m_thread;
    Server* m_server = nullptr; // lives on m_thread
};

}
