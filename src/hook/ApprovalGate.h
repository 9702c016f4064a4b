#pragma once

#include "hook/HookContext.h"
#include "records/ApprovalConfig.h"
#include "records/ApprovalRequest.h"

#include <optional>
#include <string>

class HookEvent;
struct AgentSession;
struct TerminalPermission;

// The island's say over a file edit or shell command that is about to run: the gate, the pending
// request, the wait for the decision and the answer to the agent.
namespace ApprovalGate {

// Texts longer than this many characters are cut, without a mark, before they go into a request;
// so are texts that would take more than `ApprovalRequest::maxTextBytes` in its file.
inline constexpr std::size_t textCap = 60000;
inline constexpr double pollInterval = 0.1;
// The heartbeat and the pending file are looked at only on every 10th poll, about once a second.
inline constexpr int checkEvery = 10;

bool isShellTool(const std::string& toolName);
bool isEditTool(const std::string& toolName);
// A "PreToolUse" of a shell or edit tool.
bool approvable(const std::string& event, const std::string& toolName);

// Whether the island is to decide, from everything but the heartbeat: the mode for the tool's class
// is always, and the agent would neither ask in its terminal nor decide by itself (auto).
bool islandDecides(const ApprovalConfig& config, const TerminalPermission& permission, const std::string& toolName);

// The data folder is the user's own and nobody else can write into it or its approval folders, so a
// decision found there can only have come from the user's own application.
bool foldersArePrivate();

// Cut to `textCap` characters and to the bytes a text may take in the request file.
std::optional<std::string> capped(std::optional<std::string> text);
// Cut to the bytes a text may take in the request file only: a note or a path is copied as given,
// unless it is too large for any card.
std::optional<std::string> cappedBytes(std::optional<std::string> text);

// The request for this tool call, every field filled as its kind asks. A text of the step that the
// event carried but this run did not read (`HookEvent::inputOmitted`) sets `textOmitted`.
ApprovalRequest buildRequest(const HookEvent& event, const AgentSession& session, std::string id, double created);

// Two requests for the same tool call of the same session. The Grok tool also runs the hooks of
// Claude Code's settings file, so one call can arrive twice. Calls with different tool-use ids are
// never the same call.
bool sameToolCall(const ApprovalRequest& a, const ApprovalRequest& b);

// The answer on standard output, without its line feed. The Grok tool reads the top-level
// "decision" and lets a tool run unless it reads an explicit deny, so "grok" gets both forms.
std::string answer(const ApprovalDecision& decision, const std::string& agent);

struct WaitResult {
    std::optional<ApprovalDecision> decision;
    bool terminated = false;
    // `withdraw` said so before any decision came.
    bool withdrawn = false;
    int polls = 0;
};

// Polls for the decision until it arrives, `deadline` (monotonic) passes, the heartbeat goes stale,
// the pending request disappears, `withdraw` (asked after the first poll and with the heartbeat
// checks) returns true or the agent asks the hook to stop.
WaitResult waitForDecision(HookContext& ctx, const std::string& pendingURL, const std::string& decisionURL,
    double deadline, const std::function<bool()>& withdraw = {});

struct TwinResult {
    enum class Outcome {
        decided, // the island answered the twin: `decision` is the answer for this call too
        gone, // the twin's request went without an answer: this run asks itself
        stopped, // deadline, heartbeat or termination: no answer
    };
    Outcome outcome = Outcome::stopped;
    std::optional<ApprovalDecision> decision;
};

// Waits for the island's answer to `twin`, another run's request for the same call.
TwinResult waitForTwin(HookContext& ctx, const ApprovalRequest& twin, double deadline);

// Runs the approval for a run whose gate holds, from the request to the answer. `session` has been
// updated for the event; `stateURL` is its file.
void run(HookContext& ctx, const HookEvent& event, AgentSession& session, const std::string& stateURL);

}
