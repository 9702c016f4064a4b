/*
 * Works out what one session row shows from its session, if it has one, its parsed title and the
 * clock. terminalFacts drives the work: it settles the agent, the name, the pill and the
 * interrupted flag, then fetches the Grok activity, and leaves the step line for last because that
 * depends on the flag and the activity. The helpers keep no state, and texts are translated as
 * they are made, so a result is in the language of that moment. The elapsed-time rule is shared
 * with callers that refresh the time of a row built earlier.
 */
#include "agents/RowFacts.h"

#include "agents/TerminalHosting.h"
#include "agents/TerminalTitle.h"
#include "foundation/DisplayText.h"
#include "foundation/L10n.h"
#include "records/AgentSession.h"
#include "records/TextLines.h"
#include "sessions/GrokActivity.h"
#include "sessions/OutsideFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString separator = QStringLiteral(" · ");

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Without a session the title's program is searched for a known name in any letter case, and the
// first hit in the order below wins, so "Codex CLI" gives codex. With a session the title is
// ignored, and an agent name that is not recognised falls back to terminal.
AgentKind agentOf(const AgentSession* session, const TerminalLabel& label)
{
    if (!session) {
        const QString program = label.program.toLower();
        if (program.contains(u"claude"))
            return AgentKind::claude;
        if (program.contains(u"codex"))
            return AgentKind::codex;
        if (program.contains(u"grok"))
            return AgentKind::grok;
        return AgentKind::terminal;
    }
    return AgentKinds::fromRawValue(qs(session->agent).toLower()).value_or(AgentKind::terminal);
}

QString projectOf(const AgentSession* session, const TerminalLabel& label, const std::string& home)
{
    QString project;
    if (session && !session->cwd.empty()) {
        const std::string& cwd = session->cwd;
        // An empty home must not take part: home + "/" would then be "/", and a session in the
        // root folder would show as "~".
        if (!home.empty() && (cwd == home || cwd == home + "/"))
            project = QStringLiteral("~");
        else
            project = qs(lastPathComponent(cwd));
    }
    // The title also stands in when the folder's last component comes out empty.
    return project.isEmpty() ? label.title : project;
}

// A live turn is measured up to `now`, an ended one between its two stamps: start 100 and end 160
// give 60, whatever `now` is. Idle counts as ended just when the turn was interrupted.
std::optional<double> elapsedOf(const AgentSession& session, bool interrupted, double now)
{
    switch (session.state) {
    case SessionState::running:
    case SessionState::waiting:
        if (!session.turnStarted)
            return std::nullopt;
        // A start later than `now` counts as 0; as a negative time, boundedElapsed would drop it.
        return RowFacts::boundedElapsed(std::max(now - *session.turnStarted, 0.0));
    case SessionState::idle:
        if (!interrupted)
            return std::nullopt;
        [[fallthrough]];
    case SessionState::done:
    case SessionState::error:
        if (session.turnStarted && session.turnEnded && *session.turnStarted <= *session.turnEnded)
            return RowFacts::boundedElapsed(*session.turnEnded - *session.turnStarted);
        return std::nullopt;
    }
    return std::nullopt;
}

// A line count of the turn: nothing below 1, and no more than an int holds.
std::optional<int> lineCount(long double sum)
{
    // The negated test refuses a NaN as well.
    if (!(sum >= 1))
        return std::nullopt;
    // The cap comes before the cast because converting a floating value that an int cannot hold is
    // undefined.
    return static_cast<int>(std::min<long double>(sum, std::numeric_limits<int>::max()));
}

std::optional<int> percentOf(const std::optional<std::int64_t>& value)
{
    if (!value)
        return std::nullopt;
    // Clamped while still 64 bits wide, so 3000000000 becomes 2147483647. Nothing here holds the
    // value to 0..100.
    return static_cast<int>(
        std::clamp<std::int64_t>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

RowStep promptStep(const AgentSession& session)
{
    if (session.prompt.empty())
        return {};
    return { DS::plain(qs(firstLine(session.prompt, 160))), QStringLiteral("text.quote"), false };
}

// Waiting, ended and idle sessions have one source each for their line. A running one tries four
// in turn: a phase newer than the session's last update, the tool call, a phase of any age, and
// the prompt. With `updated` at 100, a known phase stamped 105 hides the tool name, while one
// stamped 95 shows just when there is no tool name.
RowStep stepOf(const AgentSession* session, const TerminalLabel& label, bool interrupted, const GrokActivity* activity)
{
    if (!session) {
        if (label.program.isEmpty())
            return {};
        return { label.program, QStringLiteral("terminal"), false };
    }
    switch (session->state) {
    case SessionState::waiting: {
        QString text = L(QStringLiteral("等你批准"));
        if (session->toolTarget && !session->toolTarget->empty())
            text += separator + qs(*session->toolTarget);
        return { text, QStringLiteral("hand.raised"), false };
    }
    case SessionState::error:
        return { DS::plain(L10n::sessionDetail(qs(session->detail))), QStringLiteral("exclamationmark.triangle"),
            true };
    case SessionState::done:
        return { DS::plain(qs(session->detail)), QStringLiteral("checkmark"), false };
    case SessionState::idle:
        if (interrupted)
            return {};
        return promptStep(*session);
    case SessionState::running:
        break;
    }
    // A phase the log wrote after the hook's last update is fresher than the hook's tool name.
    if (activity && activity->phaseAt && *activity->phaseAt > session->updated) {
        // An unknown phase yields nothing, so even a fresh one lets the tool name below have its
        // turn.
        if (std::optional<RowStep> phase = RowFacts::phaseLine(activity->phase))
            return *phase;
    }
    if (session->toolName && !session->toolName->empty())
        return RowFacts::toolLine(qs(*session->toolName), qs(session->toolTarget.value_or(std::string())));
    if (activity) {
        if (std::optional<RowStep> phase = RowFacts::phaseLine(activity->phase))
            return *phase;
    }
    return promptStep(*session);
}

}

namespace RowFacts {

std::optional<double> boundedElapsed(double seconds)
{
    // The limit itself, 2147483647, still passes.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return seconds;
}

std::optional<double> elapsed(const AgentSession& session, bool interrupted, double now)
{
    // The same rule as terminalFacts uses, so a time refreshed on kept pieces agrees with one
    // built anew.
    return elapsedOf(session, interrupted, now);
}

std::optional<double> elapsedTurnIn(const AgentSession& session, double now)
{
    if (session.state != SessionState::running && session.state != SessionState::waiting)
        return std::nullopt;
    const std::optional<double> seconds = elapsedOf(session, false, now);
    // A value from elapsedOf in these two states proves that turnStarted is set, which the return
    // below relies on. `now` needs its own test: minus infinity is raised to 0 seconds by
    // elapsedOf and would make the wait infinite.
    if (!seconds || !std::isfinite(now))
        return std::nullopt;
    // A turn that starts in the future shows 0:00 until a second past its start.
    return *session.turnStarted + std::floor(*seconds) + 1 - now;
}

// An empty result tells stepOf to go on to its next source.
std::optional<RowStep> phaseLine(const std::optional<std::string>& phase)
{
    if (!phase)
        return std::nullopt;
    if (*phase == "streaming_reasoning")
        return RowStep { L(QStringLiteral("在想")), QStringLiteral("brain"), false };
    if (*phase == "streaming_text")
        return RowStep { L(QStringLiteral("在回复")), QStringLiteral("text.bubble"), false };
    if (*phase == "waiting_for_model")
        return RowStep { L(QStringLiteral("在等模型")), QStringLiteral("hourglass"), false };
    return std::nullopt;
}

RowStep toolLine(const QString& name, const QString& target)
{
    struct Row {
        std::initializer_list<const char16_t*> names;
        const char16_t* key;
        const char16_t* symbol;
    };
    // The table holds untranslated keys that are looked up at each call, so it can be static and
    // still follow a language change.
    static const Row rows[] = {
        { { u"search_replace", u"Edit", u"MultiEdit" }, u"正在改 %@", u"pencil" },
        { { u"write", u"Write" }, u"正在写 %@", u"square.and.pencil" },
        { { u"run_terminal_command", u"Bash" }, u"在跑 %@", u"terminal" },
        { { u"read_file", u"Read" }, u"在读 %@", u"doc.text" },
        { { u"grep", u"Grep", u"Glob", u"list_dir" }, u"在搜索", u"magnifyingglass" },
        { { u"web_fetch", u"web_search", u"WebFetch", u"WebSearch" }, u"在查网页", u"globe" },
        { { u"spawn_subagent", u"Task" }, u"派了子代理", u"arrow.triangle.branch" },
        { { u"todo_write" }, u"在列计划", u"checklist" },
    };
    // A tool without a target is named itself: "Bash" alone fills the placeholder with "Bash".
    const QString& subject = target.isEmpty() ? name : target;
    for (const Row& row : rows) {
        for (const char16_t* candidate : row.names) {
            if (name != QStringView(candidate))
                continue;
            const QString key = QString::fromUtf16(row.key);
            // Keys without a placeholder drop the target, so a "Grep" call shows the same text
            // whatever it searches.
            const QString text = key.contains(u"%@") ? L10n::format(key, { subject }) : L(key);
            return { text, QString::fromUtf16(row.symbol), false };
        }
    }
    // An unlisted tool, or a listed one in other letter case such as "bash", shows its raw name
    // without the target.
    return { name, QStringLiteral("wrench.and.screwdriver"), false };
}

}

TerminalFacts terminalFacts(
    const AgentSession* session, const TerminalLabel& label, double now, const RowFactSources& sources)
{
    TerminalFacts facts;
    facts.agent = agentOf(session, label);
    facts.project = projectOf(session, label, sources.home);
    if (!session) {
        // With no session, a busy title is the sole sign of work; a title that is not busy leaves
        // the pill absent.
        if (label.busy)
            facts.pill = SessionState::running;
        facts.hostName = L(QStringLiteral("终端"));
    } else {
        facts.pill = session->state;
        // Has to be set before elapsedOf and stepOf run: it lets an idle session report its last
        // turn's time and keeps its old prompt off the step line.
        facts.interrupted = session->state == SessionState::idle && session->detail == AgentSession::interruptedMarker;
        facts.hostName = sources.hosts->name(session->host);
        facts.elapsed = elapsedOf(*session, facts.interrupted, now);
    }

    const GrokActivity* activity = nullptr;
    // For other agents, or when no lookup was given, the line counts and the context percentage
    // stay absent.
    if (facts.agent == AgentKind::grok && session && sources.grokActivity)
        activity = sources.grokActivity(session->id);
    if (activity) {
        // Summed in floating point so that large counts cannot overflow an integer on the way;
        // lineCount applies the limits afterwards. Adds of 3 and 4 show 7, and a sum of 0 shows
        // nothing.
        long double add = 0;
        long double del = 0;
        for (const GrokFileChange& file : activity->files) {
            add += file.add;
            del += file.del;
        }
        facts.add = lineCount(add);
        facts.del = lineCount(del);
        facts.contextPercent = percentOf(activity->contextPercent);
    }

    const RowStep step = stepOf(session, label, facts.interrupted, activity);
    facts.step = step.text;
    facts.stepSymbol = step.symbol;
    facts.stepIsError = step.error;
    return facts;
}

QString pillLabel(const TerminalFacts& facts)
{
    // Tested first because an interrupted row also carries the idle pill, which would otherwise
    // name it.
    if (facts.interrupted)
        return L(QStringLiteral("已中断"));
    if (!facts.pill)
        return {};
    switch (*facts.pill) {
    case SessionState::running:
        return L(QStringLiteral("运行中"));
    case SessionState::waiting:
        return L(QStringLiteral("等你批准"));
    case SessionState::done:
        return L(QStringLiteral("完成"));
    case SessionState::error:
        return L(QStringLiteral("出错"));
    case SessionState::idle:
        return L(QStringLiteral("空闲"));
    }
    return {};
}

QString stateLabel(const AgentSession& session, bool synthetic, const TerminalHosting& hosts)
{
    switch (session.state) {
    case SessionState::running: {
        QString text = L(QStringLiteral("运行中"));
        if (!session.detail.empty())
            text += separator + L10n::sessionDetail(qs(session.detail));
        return text;
    }
    case SessionState::waiting:
        return L(QStringLiteral("等你批准"));
    case SessionState::done:
        return L(QStringLiteral("完成"));
    case SessionState::error:
        return L(QStringLiteral("出错"));
    case SessionState::idle:
        // Other idle rows get an empty text.
        if (synthetic)
            return hosts.name(session.host) + separator + L(QStringLiteral("空闲"));
        return {};
    }
    return {};
}
