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
            m_state, island.open(), island.widgetSnapshot(), island.layout().result(),
            SessionRefresh::Environment::forIsland(island, *m_hosts));
        m_refreshIsland = &island;
    }
    return *m_refresh;
}

void SessionRowsArea::refreshTerminals(IslandController& island)
{
    refresh(island).refreshTerminals();
}

void SessionRowsArea::holdRefresh(IslandController& island)
{
    m_state.terminalsDue = true;
    island.requests().request(Need::sessions);
}

void SessionRowsArea::runHeldRefresh(IslandController& island)
{
    m_state.terminalsDue = false;
    refreshTerminals(island);
}

void SessionRowsArea::startSessions(IslandController& island)
{
    refresh(island).startSessions(L(QStringLiteral("终端")));
}

void SessionRowsArea::applyRows(IslandController& island)
{
    // The terminal poll applies the rows every time it reads; only a change asks for a frame.
    if (SessionRows(m_state, SessionRows::Environment::forIsland(island, *m_hosts)).applyRows())
        island.requests().request(Need::sessions);
}

void SessionRowsArea::copyFromPrimary(IslandController& secondary, IslandController& primary)
{
    // Every frame: a copy that changes nothing asks for nothing.
    const SessionAreaPort& from = primary.inspect().sessions();
    if (m_state.rawTerminals == from.windows() && m_state.rowSessions == from.rowSessions()
        && m_state.terminals == from.terminals())
        return;
    m_state.rawTerminals = from.windows();
    m_state.rowSessions = from.rowSessions();
    m_state.terminals = from.terminals();
    secondary.requests().request(Need::sessions);
}

std::optional<AgentSession> SessionRowsArea::topSession(IslandController&, std::uint32_t rowID)
{
    if (const AgentSession* session = SessionRows::topSession(m_state, rowID))
        return *session;
    return std::nullopt;
}
