#include "hook/ApprovalGate.h"

#include "hook/DataFolder.h"
#include "hook/HookEvent.h"
#include "hook/ToolText.h"
#include "records/AgentSession.h"
#include "records/JsonFile.h"
#include "records/SessionPaths.h"
#include "records/TerminalPermission.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unistd.h>
#include <vector>

using Json = nlohmann::json;

namespace ApprovalGate {

namespace {

constexpr const char* waitingDetail = "等你在刘海批准";
constexpr const char* defaultDenyReason = "Rejected by the user in the tarnlight notch.";

std::optional<std::string> joined(const Json& edits, const char* key)
{
    std::string out;
    bool first = true;
    for (const Json& edit : edits) {
        auto it = edit.find(key);
        if (it == edit.end() || !it->is_string())
            continue;
        if (!first)
            out += '\n';
        out += it->get_ref<const std::string&>();
        first = false;
    }
    return out;
}

bool isArrayOfObjects(const Json& value)
{
    if (!value.is_array())
        return false;
    for (const Json& element : value) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// The requests in the pending folder, each with its id.
std::vector<ApprovalRequest> pendingRequests()
{
    std::vector<ApprovalRequest> requests;
    std::string folder = SessionPaths::pending();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return requests;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        auto bytes = DataFolder::readOwnedFile(folder + "/" + name, ApprovalRequest::maxFileBytes);
        if (!bytes)
            continue;
        if (auto request = ApprovalRequest::decode(*bytes))
            requests.push_back(std::move(*request));
    }
    ::closedir(dir);
    return requests;
}

bool isLive(const ApprovalRequest& other, double now)
{
    return now - other.created < SessionPaths::approvalWait;
}

// Filed before `request`: the earlier time wins, the smaller id breaks a tie.
bool filedBefore(const ApprovalRequest& other, const ApprovalRequest& request)
{
    return other.created < request.created || (other.created == request.created && other.id < request.id);
}

void removeFile(const std::string& path)
{
    ::unlink(path.c_str()); // absent already is fine
}

// Runs waiting for another run's request leave a marker beside its decision file:
// ".<decision file name>.waiter-<pid>-<n>". Hidden and not ending in ".json", so the application's
// listing never takes it for a decision.
std::string waiterPrefix(const std::string& decisionURL)
{
    std::size_t slash = decisionURL.find_last_of('/');
    return decisionURL.substr(0, slash + 1) + "." + decisionURL.substr(slash + 1) + ".waiter-";
}

// Whether another run still waits to read this decision. Markers of runs that died are removed.
bool othersWaitFor(const std::string& decisionURL)
{
    std::string prefix = waiterPrefix(decisionURL);
    std::size_t slash = prefix.find_last_of('/');
    std::string folder = prefix.substr(0, slash);
    std::string namePrefix = prefix.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool waiting = false;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(namePrefix))
            continue;
        std::string_view rest = name.substr(namePrefix.size());
        long pid = std::strtol(std::string(rest.substr(0, rest.find('-'))).c_str(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            removeFile(folder + "/" + std::string(name));
            continue;
        }
        waiting = true;
    }
    ::closedir(dir);
    return waiting;
}

enum class Filed {
    any,
    before,
};

// The earliest live request for the same call as `request`, other than `request` itself; with
// `Filed::before`, only one filed before it.
std::optional<ApprovalRequest> liveTwin(const ApprovalRequest& request, double now, Filed filed)
{
    std::optional<ApprovalRequest> twin;
    for (auto& other : pendingRequests()) {
        if (other.id == request.id || !sameToolCall(other, request) || !isLive(other, now))
            continue;
        if (filed == Filed::before && !filedBefore(other, request))
            continue;
        if (!twin || filedBefore(other, *twin))
            twin = std::move(other);
    }
    return twin;
}

// Rounds of "wait for a twin, or ask": each ends with an answer, or with a twin gone unanswered.
constexpr int maxRounds = 64;

std::optional<ApprovalDecision> readDecision(const std::string& decisionURL)
{
    // Only a file of our own counts: another local user must never be able to approve a command.
    auto bytes = DataFolder::readOwnedFile(decisionURL, recordFileCap);
    if (!bytes)
        return std::nullopt;
    return ApprovalDecision::decode(*bytes);
}

}

bool isShellTool(const std::string& toolName)
{
    return ToolText::toolClass(toolName) == ToolText::ToolClass::shell;
}

bool isEditTool(const std::string& toolName)
{
    auto kind = ToolText::toolClass(toolName);
    return kind == ToolText::ToolClass::edit || kind == ToolText::ToolClass::write;
}

bool approvable(const std::string& event, const std::string& toolName)
{
    return event == "PreToolUse" && (isShellTool(toolName) || isEditTool(toolName));
}

bool islandDecides(const ApprovalConfig& config, const TerminalPermission& permission, const std::string& toolName)
{
    bool shell = isShellTool(toolName);
    return config.mode(shell) == ApprovalMode::always && !permission.terminalAsks(shell)
        && permission.kind() != TerminalPermission::Kind::auto_;
}

bool foldersArePrivate()
{
    std::string root = SessionPaths::root();
    return DataFolder::isPrivate(root) && DataFolder::isPrivateOrAbsent(root + "/approvals")
        && DataFolder::isPrivateOrAbsent(SessionPaths::pending())
        && DataFolder::isPrivateOrAbsent(SessionPaths::decisions());
}

std::optional<std::string> capped(std::optional<std::string> text)
{
    // Shorter texts fit both caps: each byte is at most one character and takes at most six bytes
    // written. A Write can carry megabytes, of which only the start is looked at.
    static_assert(textCap * 6 <= ApprovalRequest::maxTextBytes);
    if (text && text->size() > textCap)
        text = ApprovalRequest::cappedText(*text, textCap);
    return text;
}

std::optional<std::string> cappedBytes(std::optional<std::string> text)
{
    if (text && text->size() * 6 > ApprovalRequest::maxTextBytes)
        text = ApprovalRequest::cappedText(*text, std::numeric_limits<std::size_t>::max());
    return text;
}

ApprovalRequest buildRequest(const HookEvent& event, const AgentSession& session, std::string id, double created)
{
    ApprovalRequest r;
    r.id = std::move(id);
    r.session = session.id;
    r.agent = session.agent;
    r.tool = event.toolName();
    r.cwd = session.cwd;
    r.tty = session.tty;
    r.pid = session.pid;
    r.created = created;
    r.host = session.host;
    r.toolUseId = event.text({ "toolUseId", "tool_use_id" });
    // A text the agent sent that this run never read (its event was too large to parse whole) is not
    // known, and must not reach the card as an empty file or command.
    const auto omitted = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            r.textOmitted = r.textOmitted || event.inputOmitted(key);
    };
    if (isShellTool(r.tool)) {
        r.kind = "shell";
        r.command = capped(event.inputText("command"));
        r.note = cappedBytes(event.inputText("description"));
        omitted({ "command" });
        return r;
    }
    r.kind = ToolText::toolClass(r.tool) == ToolText::ToolClass::write ? "write" : "edit";
    r.filePath = cappedBytes(event.inputText("file_path"));
    if (!r.filePath) // a notebook cell edit names its notebook and the cell's new source
        r.filePath = cappedBytes(event.inputText("notebook_path"));
    if (r.kind == "write") {
        r.newText = capped(event.inputText("content"));
        omitted({ "content" });
        return r;
    }
    const Json& input = event.toolInput();
    if (auto edits = input.find("edits"); edits != input.end() && isArrayOfObjects(*edits)) {
        r.oldText = capped(joined(*edits, "old_string"));
        r.newText = capped(joined(*edits, "new_string"));
    } else if (event.inputOmitted("edits")) {
        r.textOmitted = true;
    } else {
        r.oldText = capped(event.inputText("old_string"));
        r.newText = capped(event.inputText("new_string"));
        omitted({ "old_string", "new_string" });
        if (!r.oldText && !r.newText && !r.textOmitted) {
            r.newText = capped(event.inputText("new_source"));
            omitted({ "new_source" });
        }
    }
    return r;
}

bool sameToolCall(const ApprovalRequest& a, const ApprovalRequest& b)
{
    return a.toolUseId == b.toolUseId && a.session == b.session && a.tool == b.tool && a.kind == b.kind
        && a.filePath == b.filePath && a.oldText == b.oldText && a.newText == b.newText && a.command == b.command
        && a.note == b.note && a.textOmitted == b.textOmitted;
}

std::string answer(const ApprovalDecision& decision, const std::string& agent)
{
    const char* verdict = decision.allow ? "allow" : "deny";
    Json specific = { { "hookEventName", "PreToolUse" }, { "permissionDecision", verdict } };
    std::string reason = decision.reason.value_or(defaultDenyReason);
    if (!decision.allow)
        specific["permissionDecisionReason"] = reason;
    Json out = { { "hookSpecificOutput", specific } };
    if (agent == "grok") {
        out["decision"] = verdict;
        if (!decision.allow)
            out["reason"] = reason;
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool agentStoppedListening(const HookContext& ctx)
{
    return ctx.terminationRequested() || (ctx.outputClosed && ctx.outputClosed());
}

WaitResult waitForDecision(HookContext& ctx, const std::string& pendingURL, const std::string& decisionURL,
    double deadline, const std::function<bool()>& withdraw)
{
    WaitResult result;
    while (ctx.monotonicClock() < deadline) {
        if (agentStoppedListening(ctx)) {
            result.terminated = true;
            break;
        }
        if ((result.decision = readDecision(decisionURL)))
            break;
        ++result.polls;
        if (result.polls % checkEvery == 0) {
            if (!SessionPaths::notchAlive(ctx.wallClock()) || !DataFolder::exists(pendingURL))
                break;
        }
        if ((result.polls == 1 || result.polls % checkEvery == 0) && withdraw && withdraw()) {
            result.withdrawn = true;
            break;
        }
        ctx.sleep(pollInterval);
    }
    // A signal that arrives with the decision still means the agent has stopped listening.
    if (agentStoppedListening(ctx))
        result.terminated = true;
    return result;
}

TwinResult waitForTwin(HookContext& ctx, const ApprovalRequest& twin, double deadline)
{
    std::string pendingURL = SessionPaths::file(SessionPaths::pending(), twin.id);
    std::string decisionURL = SessionPaths::file(SessionPaths::decisions(), twin.id);
    // The marker goes first: a twin that finishes after it sees the marker and leaves its decision.
    static int waits = 0;
    std::string marker = waiterPrefix(decisionURL) + std::to_string(::getpid()) + "-" + std::to_string(++waits);
    writeFileAtomically(marker, std::string_view());

    TwinResult result;
    int polls = 0;
    for (;;) {
        if (agentStoppedListening(ctx)) {
            result.outcome = TwinResult::Outcome::stopped;
            break;
        }
        if ((result.decision = readDecision(decisionURL))) {
            result.outcome = TwinResult::Outcome::decided;
            break;
        }
        if (!DataFolder::exists(pendingURL)) {
            // The twin removes its request before its decision, so a decision is still there now.
            result.decision = readDecision(decisionURL);
            result.outcome = result.decision ? TwinResult::Outcome::decided : TwinResult::Outcome::gone;
            break;
        }
        ++polls;
        if ((polls % checkEvery == 0 && !SessionPaths::notchAlive(ctx.wallClock()))
            || ctx.monotonicClock() >= deadline) {
            result.outcome = TwinResult::Outcome::stopped;
            break;
        }
        ctx.sleep(pollInterval);
    }
    removeFile(marker);
    // The last reader of a decision whose twin has ended removes it.
    if (result.decision && !DataFolder::exists(pendingURL) && !othersWaitFor(decisionURL))
        removeFile(decisionURL);
    if (agentStoppedListening(ctx))
        result.outcome = TwinResult::Outcome::stopped;
    return result;
}

void run(HookContext& ctx, const HookEvent& event, AgentSession& session, const std::string& stateURL)
{
    const double deadline = ctx.monotonicClock() + SessionPaths::approvalWait;
    ApprovalRequest request = buildRequest(event, session, std::string(), ctx.wallClock());
    // Its texts are capped; only fields the session took from a hostile payload (a cwd of megabytes)
    // could still make a file the application refuses, and that would hold the agent for the whole
    // wait with no card. Such a call is not asked, as when the gate does not hold.
    if (request.encode().size() > ApprovalRequest::maxFileBytes) {
        writeJSON(session, stateURL);
        return;
    }
    std::optional<ApprovalDecision> decision;
    bool answered = false;

    // A duplicate of a call the island is already asking about waits for that answer and gives it too;
    // when the twin ends without one, this run asks itself. Never does a duplicate end in silence while
    // the agent would run the call unasked.
    for (int round = 0; round < maxRounds && !answered && ctx.monotonicClock() < deadline; ++round) {
        if (auto twin = liveTwin(request, ctx.wallClock(), Filed::any)) {
            TwinResult result = waitForTwin(ctx, *twin, deadline);
            if (result.outcome == TwinResult::Outcome::gone)
                continue;
            decision = result.outcome == TwinResult::Outcome::decided ? result.decision : std::nullopt;
            answered = true;
            break;
        }

        request.id = ctx.newRequestId();
        request.created = ctx.wallClock();
        session.state = SessionState::waiting;
        session.detail = waitingDetail;
        writeJSON(session, stateURL);

        std::string pendingURL = SessionPaths::file(SessionPaths::pending(), request.id);
        std::string decisionURL = SessionPaths::file(SessionPaths::decisions(), request.id);
        writeJSON(request, pendingURL);

        // Two runs for one call that started together both found no twin; the later one withdraws and
        // waits for the earlier one, so that the island shows one card.
        if (liveTwin(request, request.created, Filed::before)) {
            removeFile(pendingURL);
            continue;
        }

        // The earlier run may take its time before its file shows: it read the clock before writing,
        // so neither run saw the other when it checked. The later one then withdraws while it waits.
        WaitResult result = waitForDecision(ctx, pendingURL, decisionURL, deadline,
            [&] { return liveTwin(request, request.created, Filed::before).has_value(); });
        removeFile(pendingURL);
        if (result.withdrawn) {
            // An answer given to this card just before it went still counts.
            result.decision = readDecision(decisionURL);
            if (!result.decision)
                continue;
        }
        if (!othersWaitFor(decisionURL))
            removeFile(decisionURL);
        decision = result.terminated ? std::nullopt : result.decision;
        answered = true;
    }

    // The agent stops the hook when the user interrupts the call in the terminal (Esc) or quits: the
    // turn has ended there, and no event will say so, so the session is left idle as an interrupted
    // turn. Otherwise the call goes on, decided or not.
    const bool interrupted = agentStoppedListening(ctx);
    // A session file that is gone belongs to a session that ended meanwhile; it stays gone.
    if (auto current = readJSON<AgentSession>(stateURL)) {
        const double now = ctx.wallClock();
        if (interrupted) {
            current->state = SessionState::idle;
            current->detail = std::string(AgentSession::interruptedMarker);
            current->turnEnded = now;
            current->toolName.reset();
            current->toolTarget.reset();
        } else {
            current->state = SessionState::running;
            current->detail = ToolText::toolSummary(event.toolName(), event.toolInput());
        }
        current->updated = now;
        writeJSON(*current, stateURL);
    }

    if (decision && !interrupted) {
        ctx.writeOutput(answer(*decision, session.agent));
        ctx.writeOutput("\n");
    }
}

}
