#pragma once

#include "agents/SessionAreaState.h"
#include "records/AgentSession.h"

#include <cstdint>
#include <memory>
#include <optional>

class IslandController;
class SessionRefresh;
class TerminalHosting;

// The session rows' share of an island's session area: the session round, rebuilding the rows and a
// row's session. It keeps the area's state (one island's: the session area is made per island); the
// session area builds on it. Main thread only.
class SessionRowsArea {
public:
    explicit SessionRowsArea(std::shared_ptr<const TerminalHosting> hosts);
    virtual ~SessionRowsArea();

    // The session round of the primary island and its first round at start.
    void refreshTerminals(IslandController& island);
    void startSessions(IslandController& island);
    // The round the terminal timer held back while the island moved: noted, and run once it rests.
    void holdRefresh(IslandController& island);
    void runHeldRefresh(IslandController& island);
    // The round of one island, bound on first use.
    SessionRefresh& refresh(IslandController& island);

    void applyRows(IslandController& island);
    // A further island shows the primary's rows: its window list, rows and their sessions, every frame.
    void copyFromPrimary(IslandController& secondary, IslandController& primary);
    std::optional<AgentSession> topSession(IslandController& island, std::uint32_t rowID);

    // The area's state, to read: the rows, the window list and what it keeps of the sessions.
    const SessionAreaState& state() const { return m_state; }

protected:
    const TerminalHosting& hosts() const { return *m_hosts; }
    SessionAreaState& ownState() { return m_state; }

private:
    SessionAreaState m_state;
    std::shared_ptr<const TerminalHosting> m_hosts;
    IslandController* m_refreshIsland = nullptr;
    std::unique_ptr<SessionRefresh> m_refresh;
};
