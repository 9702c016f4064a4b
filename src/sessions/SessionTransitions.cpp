#include "sessions/SessionTransitions.h"

std::vector<SessionTransitions::Change> SessionTransitions::note(const std::vector<AgentSession>& sessions)
{
    std::vector<Change> changes;
    std::map<std::string, SessionState> current;
    for (const AgentSession& session : sessions) {
        current[session.id] = session.state;
        auto previous = m_states.find(session.id);
        if (previous == m_states.end() || previous->second == session.state)
            continue;
        switch (session.state) {
        case SessionState::waiting:
        case SessionState::error:
        case SessionState::done:
            changes.push_back({ session, session.state });
            break;
        case SessionState::idle:
        case SessionState::running:
            break;
        }
    }
    m_states = std::move(current);
    return changes;
}
