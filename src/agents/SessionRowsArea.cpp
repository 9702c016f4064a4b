#include "agents/SessionRowsArea.h"

#include "agents/SessionRefresh.h"
#include "foundation/L10n.h"
#include "agents/SessionRows.h"
#include "agents/TerminalHosting.h"
#include "island/IslandLayout.h"
#include "island/IslandController.h"

SessionRowsArea::SessionRowsArea(std::shared_ptr<const TerminalHosting> hosts)
    : m_hosts(std::move(hosts))
{
}

SessionRowsArea::~SessionRowsArea() = default;

SessionRefresh& SessionRowsArea::refresh(IslandController& island)
{
    // One area serves one island; its round (with the states it remembers) is bound to it.
    if (!m_refresh || m_refreshIsland != &island) {
        m_refresh = std::make_unique<SessionRefresh>(
            island.state(), island.open(), island.widgetSnapshot(), island.layout().result(),
            SessionRefresh::Environment::forIsland(island, *m_hosts));
        m_refreshIsland = &island;
    }
    return *m_refresh;
}

void SessionRowsArea::refreshTerminals(IslandController& island)
{
    refresh(island).refreshTerminals();
}

void SessionRowsArea::startSessions(IslandController& island)
{
    refresh(island).startSessions(L(QStringLiteral("终端")));
}

void SessionRowsArea::applyRows(IslandController& island)
{
    SessionRows(island.state(), SessionRows::Environment::forIsland(island, *m_hosts)).applyRows();
}

void SessionRowsArea::copyFromPrimary(IslandController& secondary, IslandController& primary)
{
    IslandState& to = secondary.state();
    const IslandState& from = primary.state();
    to.rawTerminals = from.rawTerminals;
    to.rowSessions = from.rowSessions;
    to.terminals = from.terminals;
}

std::optional<AgentSession> SessionRowsArea::topSession(IslandController& island, std::uint32_t rowID)
{
    if (const AgentSession* session = SessionRows::topSession(island.state(), rowID))
        return *session;
    return std::nullopt;
}
