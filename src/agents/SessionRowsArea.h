#pragma once

#include "records/AgentSession.h"

#include <cstdint>
#include <optional>

#include <memory>

class IslandController;
class SessionRefresh;
class TerminalHosting;

// The session rows' share of an island's session area: the session round, rebuilding the rows and a
// row's session, each over the island's own state. The session area builds on it.
class SessionRowsArea {
public:
    explicit SessionRowsArea(std::shared_ptr<const TerminalHosting> hosts);
    virtual ~SessionRowsArea();

    // The session round of the primary island and its first round at start.
    void refreshTerminals(IslandController& island);
    void startSessions(IslandController& island);
    // The round of one island, bound on first use.
    SessionRefresh& refresh(IslandController& island);

    void applyRows(IslandController& island);
    // A further island shows the primary's rows: its window list, rows and their sessions, every frame.
    void copyFromPrimary(IslandController& secondary, IslandController& primary);
    std::optional<AgentSession> topSession(IslandController& island, std::uint32_t rowID);

protected:
    const TerminalHosting& hosts() const { return *m_hosts; }

private:
    std::shared_ptr<const TerminalHosting> m_hosts;
    IslandController* m_refreshIsland = nullptr;
    std::unique_ptr<SessionRefresh> m_refresh;
};
