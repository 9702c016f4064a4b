#pragma once

#include "records/AgentSession.h"

#include <map>
#include <string>
#include <vector>

// The state changes the island reacts to between two session rounds: a session seen before that turned
// waiting, error or done. A session seen for the first time raises nothing, so the sessions found at
// launch stay quiet; one that leaves the list is forgotten and counts as new when it comes back.
class SessionTransitions {
public:
    struct Change {
        AgentSession session;
        SessionState to;

        bool operator==(const Change&) const = default;
    };

    // Compares with the previous round, remembers this one, and returns the changes in list order.
    std::vector<Change> note(const std::vector<AgentSession>& sessions);

    const std::map<std::string, SessionState>& states() const { return m_states; }

private:
    std::map<std::string, SessionState> m_states;
};
