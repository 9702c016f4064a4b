#include "agents/SessionRows.h"

#include "agents/SessionAreaState.h"
#include "agents/TerminalHosting.h"
#include "foundation/L10n.h"
#include "island/IslandController.h"
#include "records/AgentSession.h"
#include "records/PromoMode.h"
#include "sessions/AgentName.h"
#include "sessions/OutsideFiles.h"
#include "sessions/SessionStore.h"

#include <algorithm>

SessionRows::Environment SessionRows::Environment::forIsland(IslandController& island, const TerminalHosting& hosts)
{
    Environment env;
    env.sessions = [&island]() -> const std::vector<AgentSession>& { return island.services().store->sessions(); };
    env.hosts = &hosts;
    env.promoOn = Promo::on;
    env.debug = [&island](const QString& line) { island.debug(line); };
    return env;
}

SessionRows::SessionRows(SessionAreaState& state, Environment environment)
    : m_state(state)
    , m_env(std::move(environment))
{
}

bool SessionRows::applyRows()
{
    std::vector<TerminalWindow> rows;
    std::vector<std::uint32_t> listed;
    if (!m_env.promoOn()) {
        rows = m_state.rawTerminals;
        listed.reserve(rows.size());
        for (const TerminalWindow& window : rows)
            listed.push_back(window.id);
        std::sort(listed.begin(), listed.end());
    }

    const std::map<std::string, std::uint32_t>& ttyWindow = m_env.hosts->ttyWindow();
    std::map<std::uint32_t, std::vector<AgentSession>> sessionsByRow;
    for (const AgentSession& session : m_env.sessions()) {
        // Only a session straight in a plain terminal window joins that window's row. A tmux pane is a
        // terminal of its own, however many of them one window shows: the tty map lists panes under the
        // window only so a jump can find it, and each pane keeps a row that jumps to it.
        const bool plainWindow
            = !session.host.tmuxPane && m_env.hosts->bundle(session.host) == TerminalHosting::terminalBundle;
        if (!ttyWindow.empty() && plainWindow) {
            auto window = ttyWindow.find(session.tty);
            if (window != ttyWindow.end() && std::binary_search(listed.begin(), listed.end(), window->second)) {
                sessionsByRow[window->second].push_back(session);
                continue;
            }
        }
        const std::uint32_t id = syntheticID(session.id);
        rows.push_back({ id, sessionTitle(session) });
        sessionsByRow[id] = { session };
    }
    const bool regrouped = m_state.rowSessions != sessionsByRow;
    m_state.rowSessions = std::move(sessionsByRow);
    return applyTerminals(std::move(rows)) || regrouped;
}

bool SessionRows::applyTerminals(std::vector<TerminalWindow> rows)
{
    const bool changed = m_state.terminals != rows;
    m_state.terminals = std::move(rows);
    if (changed && m_env.debug)
        m_env.debug(QStringLiteral("terminals ") + QString::number(m_state.terminals.size()));
    return changed;
}

std::uint32_t SessionRows::syntheticID(std::string_view sessionID)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char byte : sessionID) {
        h ^= byte;
        h *= 16777619u;
    }
    return h | syntheticBit;
}

QString SessionRows::agentName(std::string_view agent)
{
    return ::agentName(agent);
}

QString SessionRows::sessionTitle(const AgentSession& session)
{
    if (!session.prompt.empty())
        return QString::fromStdString(session.prompt);
    if (session.id == "hermes-gateway")
        return L(QStringLiteral("Hermes 网关"));
    const QString name = agentName(session.agent);
    const std::string folder = lastPathComponent(session.cwd);
    if (folder.empty())
        return name;
    return name + QStringLiteral(" · ") + QString::fromStdString(folder);
}

const AgentSession* SessionRows::topSession(const SessionAreaState& state, std::uint32_t rowID)
{
    auto found = state.rowSessions.find(rowID);
    if (found == state.rowSessions.end() || found->second.empty())
        return nullptr;
    const AgentSession* best = &found->second.front();
    for (const AgentSession& session : found->second) {
        const int r = rank(session.state);
        const int bestRank = rank(best->state);
        if (r > bestRank || (session.state == best->state && session.updated > best->updated))
            best = &session;
    }
    return best;
}

std::set<std::uint32_t> SessionRows::protectedIDs(const SessionAreaState&)
{
    return {};
}
