#pragma once

#include "island/IslandParts.h"

#include <memory>

class SessionRefresh;
class TerminalHosting;

// The session rows' share of an island's session area: rebuilding the rows, a row's session and the
// terminals widget's input, each over the island's own state. The rest of the session area builds on
// it.
class SessionRowsArea : public SessionAreaPart {
public:
    explicit SessionRowsArea(std::shared_ptr<const TerminalHosting> hosts);
    ~SessionRowsArea() override;

    // The session round of the primary island and its first round at start.
    void refreshTerminals(IslandController& island) override;
    void startSessions(IslandController& island) override;
    // The round of one island, bound on first use.
    SessionRefresh& refresh(IslandController& island);

    void applyRows(IslandController& island) override;
    // A further island shows the primary's rows: its window list, rows and their sessions, every frame.
    void copyFromPrimary(IslandController& secondary, IslandController& primary) override;
    std::optional<AgentSession> topSession(IslandController& island, std::uint32_t rowID) override;
    TerminalsInput terminalsInput(IslandController& island) override;

protected:
    const TerminalHosting& hosts() const { return *m_hosts; }

private:
    std::shared_ptr<const TerminalHosting> m_hosts;
    IslandController* m_refreshIsland = nullptr;
    std::unique_ptr<SessionRefresh> m_refresh;
};
