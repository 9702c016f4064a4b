#pragma once

#include "foundation/AgentKind.h"
#include "records/SessionState.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

class TerminalHosting;
struct AgentSession;
struct GrokActivity;
struct TerminalLabel;

// What one session row shows beyond its title, derived from the row's session (possibly none), its
// parsed window title and the wall clock.
struct TerminalFacts {
    AgentKind agent = AgentKind::terminal;
    // The row's main name: the working folder's last component, "~" for the home folder, else the
    // window title.
    QString project;
    // No pill when absent.
    std::optional<SessionState> pill;
    // Idle because the last turn was cancelled.
    bool interrupted = false;
    QString step;
    QString stepSymbol;
    bool stepIsError = false;
    // Seconds of the current or last turn; absent when unknown.
    std::optional<double> elapsed;
    // Lines added and removed in the current Grok turn; absent when none.
    std::optional<int> add;
    std::optional<int> del;
    std::optional<int> contextPercent;
    QString hostName;

    bool operator==(const TerminalFacts&) const = default;
};

// The step line: its text, symbol name and whether it reports an error.
struct RowStep {
    QString text;
    QString symbol;
    bool error = false;

    bool operator==(const RowStep&) const = default;
};

// What the facts read besides the session and the title.
struct RowFactSources {
    // Never null.
    const TerminalHosting* hosts = nullptr;
    // The Grok session log's cached activity of a session id; null when none is loaded (or not given).
    std::function<const GrokActivity*(const std::string& sessionID)> grokActivity;
    // The user's home folder.
    std::string home;
};

// Pure apart from the Grok cache it reads; main thread, like that cache.
TerminalFacts terminalFacts(
    const AgentSession* session, const TerminalLabel& label, double now, const RowFactSources& sources);

// The state pill's text; empty for no pill.
QString pillLabel(const TerminalFacts& facts);

// A row's state text: synthetic rows (id with bit 31 set) name the host of an idle session.
QString stateLabel(const AgentSession& session, bool synthetic, const TerminalHosting& hosts);

namespace RowFacts {

// The step of a Grok phase; nothing for an absent or unknown phase.
std::optional<RowStep> phaseLine(const std::optional<std::string>& phase);
// The step of a tool call; `target` empty when the call has none. Names compare exactly.
RowStep toolLine(const QString& name, const QString& target);

// Seconds of a turn as an elapsed time: nothing when not finite, negative or beyond a 32-bit count
// of seconds, so no later conversion to an integer goes out of range.
std::optional<double> boundedElapsed(double seconds);
// Seconds of a session's current turn at `now`, or of its last one once it ended; nothing when unknown.
// The one fact of a row that follows the wall clock.
std::optional<double> elapsed(const AgentSession& session, bool interrupted, double now);
// Seconds from `now` until that elapsed time shows its next whole second; nothing while it stands still
// (a turn that ended) or shows nothing.
std::optional<double> elapsedTurnIn(const AgentSession& session, double now);

}
