#pragma once

#include "foundation/SoundEvent.h"
#include "island/TerminalWindows.h"
#include "sessions/ExternalNotice.h"
#include "sessions/Notice.h"
#include "sessions/SessionTransitions.h"
#include "widgets/LayoutResult.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FolderWatch;
class IslandController;
class OpenState;
class SessionStore;
class TerminalHosting;
class IslandWidgetSnapshot;
struct SessionAreaState;

// The primary island's session round, once a second: heartbeat, sessions, state changes as sounds,
// notices and cat looks, the notices other programs left, the terminal window list and map, the rows,
// and fresh Grok activity for the sessions on screen. Between rounds, a change of the sessions folder
// brings the sessions, their state changes and the rows up to date at once. Main thread only.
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
        // The preview state the island is drawn in (2 open); nothing while it draws itself as it is.
        std::function<std::optional<int>()> previewState;
        std::function<void()> applyRows;
        std::function<void(const ExternalNotice&)> noteExternal;
        std::function<void(SoundEvent, const QString& note)> sound;
        std::function<void(const AgentSession&, NoticeTone, double now)> showNotice;
        // The cat widget's reason lines of its done and error looks.
        std::function<void(const QStringList&)> setLastDone;
        std::function<void(const QStringList&)> setLastError;
        // The cat's happy look after a finished turn and its error look, until an island time.
        std::function<void(double until)> holdHappy;
        std::function<void(double until)> holdError;
        std::function<void(const std::set<std::string>&)> grokRetain;
        std::function<void(const std::string& id, const std::string& cwd, bool detail)> grokRequest;
        std::function<void()> publishGeometry;
        // The folder of the hook's session records, watched from the start: a record that comes, changes
        // or goes reaches the rows at the next turn of the event loop rather than at the next round.
        // Empty: no watch.
        std::string sessionsFolder;

        // The island's own: its shared store and bridge, its window list and parts, the shared sound
        // centre and Grok reader. The island must outlive the round.
        static Environment forIsland(IslandController& island, const TerminalHosting& hosts);
    };

    // The round keeps the window list, the map's key and the sessions' states in `rows`, and reads the
    // detail page's row there. `layout` is the island's shown layout, which says which rows are in view.
    SessionRefresh(SessionAreaState& rows, const OpenState& open,
        const IslandWidgetSnapshot& snapshot, const LayoutResult& layout, Environment environment);
    ~SessionRefresh();

    // The island's states of the last round, kept by the round's own transitions.
    const SessionTransitions& transitions() const { return m_transitions; }

    // The whole round.
    void refreshTerminals();
    // The first round when the primary island starts: no state changes are raised. The sessions folder
    // is watched from here on.
    void startSessions(const QString& untitled);
    // The round's share that follows the sessions folder: the sessions read again, their state changes
    // raised, the rows rebuilt and the Grok reader's cache kept to them. It runs also while the island
    // moves, which holds the round back: its reads are a few small files, most of them answered from the
    // store's cache.
    void refreshSessions();
    void noteSessions();
    void windowListArrived(std::vector<TerminalWindow> windows);
    void refreshGrokLogs();

    // "Claude Code" for "claude", "AI" for nothing, each word capitalised for any other name.
    static QString agentName(const std::string& agent);
    // [display name, project folder], or only the name when the folder is empty.
    static QStringList sessionParts(const std::string& agent, const std::string& cwd);

    // The watch on the sessions folder; none before the start or without a folder.
    const FolderWatch* watch() const { return m_watch.get(); }

private:
    bool hostedInTerminal(const AgentSession& session) const;
    void reloadSessions();
    void retainGrokSessions();

    SessionAreaState& m_rows;
    const OpenState& m_open;
    const IslandWidgetSnapshot& m_snapshot;
    const LayoutResult& m_layout;
    Environment m_env;
    SessionTransitions m_transitions;
    std::unique_ptr<FolderWatch> m_watch;
};
