#include "agents/SessionRowsArea.h"

#include "agents/RowViewModels.h"
#include "agents/SessionRows.h"
#include "agents/TerminalHosting.h"
#include "island/IslandController.h"

SessionRowsArea::SessionRowsArea(std::shared_ptr<const TerminalHosting> hosts)
    : m_hosts(std::move(hosts))
{
}

void SessionRowsArea::applyRows(IslandController& island)
{
    SessionRows(island.state(), SessionRows::Environment::forIsland(island, *m_hosts)).applyRows();
}

std::optional<AgentSession> SessionRowsArea::topSession(IslandController& island, std::uint32_t rowID)
{
    if (const AgentSession* session = SessionRows::topSession(island.state(), rowID))
        return *session;
    return std::nullopt;
}

TerminalsInput SessionRowsArea::terminalsInput(IslandController& island)
{
    return RowViewModels(island.state(), RowViewModels::Environment::forIsland(island, *m_hosts)).terminalsInput();
}
