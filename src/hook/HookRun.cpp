/*
 * Turns one agent event into an updated session record and, for a tool call the island decides,
 * hands over to the approval. `HookRun::run` first drops events that have no usable name, session
 * id, agent process or terminal, then loads the stored session or starts a new one. `EventUpdate`
 * changes that session in memory and says whether its file is to be kept or deleted. The
 * permission mode is settled after that, and the run ends in either the approval gate or a plain
 * save.
 */
#include "hook/HookRun.h"

#include "hook/ApprovalGate.h"
#include "hook/DataFolder.h"
#include "hook/HookEvent.h"
#include "hook/ProcessTable.h"
#include "hook/SampleCapture.h"
#include "hook/TerminalHost.h"
#include "hook/ToolText.h"
#include "records/AgentSession.h"
#include "records/JsonCodec.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/TerminalPermission.h"
#include "records/TextLines.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <utf8proc.h>

using Json = nlohmann::json;

namespace {

constexpr const char* terminalAsksDetail = "终端里等你批准";
constexpr const char* defaultErrorText = "出错";

// Case-insensitive search through full Unicode case folding.
bool containsFolded(const std::string& text, const char* needle)
{
    // Only the text is folded, so `needle` must already be in folded form, that is lower case.
    // Text that utf8proc rejects, such as invalid UTF-8, is searched unfolded.
    auto fold = [](const std::string& s) {
        utf8proc_uint8_t* folded = nullptr;
        auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
            static_cast<utf8proc_ssize_t>(s.size()), &folded, UTF8PROC_CASEFOLD);
        std::string out = n >= 0 ? std::string(reinterpret_cast<char*>(folded), static_cast<std::size_t>(n)) : s;
        std::free(folded);
        return out;
    };
    return fold(text).find(needle) != std::string::npos;
}

// IDE clients put what the editor shows ahead of the user's words, in tagged blocks; the island shows
// the words. Only whole blocks at the start go, so a prompt that merely mentions a tag is kept.
std::string_view withoutContextBlocks(std::string_view prompt)
{
    static constexpr std::pair<std::string_view, std::string_view> blocks[] = {
        { "<ide_opened_file>", "</ide_opened_file>" },
        { "<system-reminder>", "</system-reminder>" },
    };
    // Each pass removes one leading block, so several in a row all go:
    // "<system-reminder>x</system-reminder> fix it" becomes " fix it", and the next pass finds no
    // tag and returns it. The result is a view into the caller's text, which must stay alive while
    // it is used.
    for (;;) {
        std::size_t start = prompt.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos)
            return {};
        std::string_view rest = prompt.substr(start);
        bool stripped = false;
        for (const auto& [open, close] : blocks) {
            if (!rest.starts_with(open))
                continue;
            // A block ends at the first closing tag after its opening one. Without a closing tag
            // the remaining prompt is returned with the tag in it.
            std::size_t end = rest.find(close, open.size());
            if (end == std::string_view::npos)
                return prompt;
            prompt = rest.substr(end + close.size());
            stripped = true;
            break;
        }
        if (!stripped)
            return prompt;
    }
}

// Tells the caller what to do with the session file, which `EventUpdate` does not touch itself.
enum class Effect {
    save,
    remove,
};

// Applies one event to the session it refers to, changing it in place. Names without a branch
// leave the state alone but still ask for a save, so the fields `HookRun::run` refreshes are
// stored.
class EventUpdate {
public:
    EventUpdate(const HookEvent& event, AgentSession& session, double now)
        : m_event(event)
        , m_session(session)
        , m_now(now)
    {
    }

    Effect apply(const std::string& name)
    {
        if (name == "SessionStart") {
            // A start caused by compaction keeps state and detail, so a running session stays
            // running. A missing source compares unequal and resets to idle.
            if (m_event.text({ "source" }) != "compact") {
                m_session.state = SessionState::idle;
                m_session.detail.clear();
            }
        } else if (name == "UserPromptSubmit") {
            m_session.state = SessionState::running;
            std::string prompt = m_event.text({ "prompt", "user_prompt" }).value_or(std::string());
            m_session.prompt = firstLine(withoutContextBlocks(prompt), 160);
            m_session.detail.clear();
            // Assigned even when the event has no id: keeping the former prompt's id would make
            // `staleTurn` judge this turn's end against the wrong prompt.
            m_session.promptId = m_event.text({ "promptId", "prompt_id" });
            m_session.turnStarted = m_now;
            m_session.turnEnded.reset();
            clearTool();
        } else if (name == "PreToolUse") {
            m_session.state = SessionState::running;
            m_session.detail = summary();
            std::string tool = m_event.toolName();
            m_session.toolName = tool.empty() ? std::nullopt : std::optional<std::string>(tool);
            // Name and target outlast the tool call itself; they are cleared by the next prompt or
            // the end of the turn.
            m_session.toolTarget = ToolText::hookToolTarget(m_event.toolInput());
        } else if (name == "PostToolUse" || name == "PostToolUseFailure") {
            // Must look at the state before it is overwritten below. While waiting, the detail
            // holds the terminal notice, so the tool's summary is put back.
            if (m_session.state == SessionState::waiting)
                m_session.detail = summary();
            m_session.state = SessionState::running;
        } else if (name == "Notification") {
            notification();
        } else if (name == "Stop") {
            // These two reasons mean the session itself is over, so they are tested before
            // `staleTurn` and remove the file whichever prompt the event names. A missing reason
            // counts as an ordinary end of turn.
            std::string reason = m_event.text({ "reason" }).value_or("end_turn");
            if (reason == "channel_closed" || reason == "shutdown")
                return Effect::remove;
            if (!staleTurn())
                endTurn(SessionState::done,
                    firstLine(
                        m_event.text({ "lastAssistantMessage", "last_assistant_message" }).value_or(std::string()),
                        160));
        } else if (name == "StopFailure") {
            if (!staleTurn())
                endTurn(SessionState::error, failureText());
        } else if (name == "StopCancelled") {
            if (!staleTurn())
                endTurn(SessionState::idle, std::string(AgentSession::interruptedMarker));
        } else if (name == "SessionEnd") {
            return Effect::remove;
        }
        return Effect::save;
    }

private:
    std::string summary() const { return ToolText::toolSummary(m_event.toolName(), m_event.toolInput()); }

    // Claude Code puts a category code in "error" ("rate_limit"); the readable texts are the last
    // assistant message and the error details.
    std::string failureText() const
    {
        auto text = m_event.text({ "lastAssistantMessage", "last_assistant_message" });
        if (!text)
            text = m_event.text({ "errorDetails", "error_details" });
        if (!text)
            text = m_event.text({ "error" });
        return text ? firstLine(*text, 160) : std::string(defaultErrorText);
    }

    void clearTool()
    {
        m_session.toolName.reset();
        m_session.toolTarget.reset();
    }

    void endTurn(SessionState state, std::string detail)
    {
        m_session.state = state;
        m_session.detail = std::move(detail);
        m_session.turnEnded = m_now;
        clearTool();
    }

    // An event of an older prompt than the one the session is on.
    bool staleTurn() const
    {
        // With the session on "p2", a late Stop for "p1" is stale and must not end the new turn.
        // If either side has no id, the event counts as current.
        auto promptID = m_event.text({ "promptId", "prompt_id" });
        return promptID && m_session.promptId && *promptID != *m_session.promptId;
    }

    void notification()
    {
        std::string type = m_event.text({ "notificationType", "notification_type" }).value_or(std::string());
        std::string message = m_event.text({ "message" }).value_or(std::string());
        // The message is searched only when no type is given: type "idle_prompt" with "permission"
        // in its message is idle, not a request.
        bool asks = type == "permission_prompt" || (type.empty() && containsFolded(message, "permission"));
        bool idle = type == "idle_prompt" || (type.empty() && containsFolded(message, "waiting for your input"));
        if (asks) {
            m_session.state = SessionState::waiting;
            m_session.detail = terminalAsksDetail;
        } else if (idle) {
            // Only an active session moves to done, so an idle reminder after a failed turn does
            // not hide the error.
            if (m_session.state == SessionState::running || m_session.state == SessionState::waiting)
                m_session.state = SessionState::done;
        }
    }

    const HookEvent& m_event;
    AgentSession& m_session;
    double m_now;
};

}

HookRun::HookRun(HookContext& context)
    : m_ctx(context)
{
}

void HookRun::run(const std::function<std::optional<Json>()>& readPayload)
{
    const Environment& env = m_ctx.env;
    // Checked before the payload is read, so such a run does nothing at all.
    if (const std::string* ask = lookup(env, "BRIGHTMOOR_ASK"); ask && *ask == "1")
        return;

    auto parsed = readPayload();
    if (!parsed || !parsed->is_object())
        return;
    const Json& payload = *parsed;

    // Comes ahead of the filters below, so subagent events and unknown event names are passed to
    // it too.
    SampleCapture::capture(payload, env, m_ctx.wallClock());

    HookEvent event(payload, env);
    std::string eventName = event.eventName();
    if (event.isSubagent() || eventName.empty())
        return;
    auto sessionID = event.sessionId();
    if (!sessionID)
        return;
    std::string agentName = event.agentName();

    ProcessTable processes(m_ctx.procRoot, m_ctx.devRoot);
    auto agentProc = processes.findAgent(m_ctx.parentPid);
    if (!agentProc)
        return;
    auto tty = processes.terminalPath(*agentProc);
    if (!tty)
        return;

    // A data folder other users may write to is left alone entirely.
    if (!DataFolder::isPrivateOrAbsent(SessionPaths::root()))
        return;

    std::string stateURL = SessionPaths::file(SessionPaths::sessions(), *sessionID);
    std::string cwd = event.text({ "cwd", "workspaceRoot" }).value_or(std::string());
    HostInfo host = hostFromEnvironment(env);

    AgentSession session;
    // A file that gives no session is treated like a first event. `known` remembers the difference
    // for the permission fallback further down.
    auto stored = readJSON<AgentSession>(stateURL);
    const bool known = stored.has_value();
    if (known) {
        session = std::move(*stored);
    } else {
        session.id = *sessionID;
        session.agent = agentName;
        session.cwd = cwd;
    }
    // Process, terminal and host are taken afresh on each event, since a session may be resumed
    // elsewhere under the same id. The folder is replaced only when the event names one, so an
    // event without it keeps the stored path.
    session.pid = agentProc->pid;
    session.tty = *tty;
    session.host = host;
    if (!cwd.empty())
        session.cwd = cwd;
    double now = m_ctx.wallClock();
    session.updated = now;

    // Removal ends the run here, before the permission and approval steps, so nothing writes the
    // file again.
    if (EventUpdate(event, session, now).apply(eventName) == Effect::remove) {
        ::unlink(stateURL.c_str()); // a missing file is fine
        return;
    }

    TerminalPermission permission = TerminalPermission::resolve(payload, agentName, *sessionID);
    // Claude Code leaves the mode out of several events (Notification, SessionStart, PreCompact…),
    // among them the one that says the session waits; the mode it last named still holds.
    if (agentName == "claude" && known && permission.source == "none" && session.permissionMode)
        permission = { *session.permissionMode, session.permissionSource.value_or(std::string()) };
    session.permissionMode = permission.raw;
    session.permissionSource = permission.source;

    std::string toolName = event.toolName();
    // The checks run left to right and stop at the first that fails, so the config file is read
    // only for a shell or edit call about to run. Without a readable config, the defaults of
    // `ApprovalConfig` apply. The clock is read again for the heartbeat instead of reusing `now`.
    if (ApprovalGate::approvable(eventName, toolName) && !m_ctx.terminationRequested()
        && ApprovalGate::islandDecides(
            readJSON<ApprovalConfig>(SessionPaths::config()).value_or(ApprovalConfig {}), permission, toolName)
        && SessionPaths::notchAlive(m_ctx.wallClock()) && ApprovalGate::foldersArePrivate()) {
        // The gate receives the updated session and its path, and the plain save below is skipped.
        ApprovalGate::run(m_ctx, event, session, stateURL);
        return;
    }
    // Reached by every event that is neither a removal nor up to the island, including a tool call
    // whose gate did not hold; nothing is written to the output then, which leaves the decision to
    // the agent.
    writeJSON(session, stateURL);
}
