#pragma once

#include "foundation/SoundEvent.h"
#include "island/TerminalWindows.h"
#include "sessions/ExternalNotice.h"
#include "sessions/Notice.h"
#include "sessions/SessionTransitions.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <string>
#include <vector>

class IslandController;
class SessionStore;
class TerminalHosting;
struct IslandState;

// The primary island's session round, once a second: heartbeat, sessions, state changes as sounds,
// notices and cat looks, the notices other programs left, the terminal window list and map, the rows,
// and fresh Grok activity for the sessions on screen. Main thread only.
class SessionRefresh {
public:
    struct Environment {
        SessionStore* store = nullptr;
        const TerminalHosting* hosts = nullptr;
        // The width of the island screen's frame.
        std::function<double()> screenWidth;
        // The window list now, when the island starts.
        std::function<std::vector<TerminalWindow>(double width, const QString& untitled)> currentWindows;
        // Asks for the window list; the answer comes later on the main thread, only while the island lives.
        std::function<void(double width, std::function<void(std::vector<TerminalWindow>)>)> requestWindows;
        // The bridge's map refresh: whether it started one; `done` only while the island lives.
        std::function<bool(bool force, std::function<void()> done)> refreshMap;
        // The island clock.
        std::function<double()> now;
        std::function<void()> applyRows;
        std::function<void(const ExternalNotice&)> noteExternal;
        std::function<void(SoundEvent, const QString& note)> sound;
        std::function<void(const AgentSession&, NoticeTone, double now)> showNotice;
        // The cat widget's reason lines of its done and error looks.
        std::function<void(const QStringList&)> setLastDone;
        std::function<void(const QStringList&)> setLastError;
        std::function<void(const std::set<std::string>&)> grokRetain;
        std::function<void(const std::string& id, const std::string& cwd, bool detail)> grokRequest;
        std::function<void()> publishGeometry;

        // The island's own: its shared store and bridge, its window list and parts, the shared sound
        // centre and Grok reader. The island must outlive the round.
        static Environment forIsland(IslandController& island, const TerminalHosting& hosts);
    };

    SessionRefresh(IslandState& state, Environment environment);

    // The island's states of the last round, kept by the round's own transitions.
    const SessionTransitions& transitions() const { return m_transitions; }

    // The whole round.
    void refreshTerminals();
    // The first round when the primary island starts: no state changes are raised.
    void startSessions(const QString& untitled);
    void noteSessions();
    void windowListArrived(std::vector<TerminalWindow> windows);
    void refreshGrokLogs();

    // "Claude Code" for "claude", "AI" for nothing, each word capitalised for any other name.
    static QString agentName(const std::string& agent);
    // [display name, project folder], or only the name when the folder is empty.
    static QStringList sessionParts(const std::string& agent, const std::string& cwd);

private:
    bool hostedInTerminal(const AgentSession& session) const;

    IslandState& m_state;
    Environment m_env;
    SessionTransitions m_transitions;
};
