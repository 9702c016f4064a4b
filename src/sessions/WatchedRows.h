#pragma once

#include "records/AgentSession.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// What the log watcher tells the session store at one look: the rows of the agents it follows through
// their own logs, and what those logs say of sessions the hook reports.
struct WatchedRows {
    WatchedRows() = default;
    // Rows alone: nothing interrupted.
    WatchedRows(std::vector<AgentSession> rows)
        : rows(std::move(rows))
    {
    }

    std::vector<AgentSession> rows;
    // Sessions whose transcript ends its turn with the user's interrupt (Esc in the terminal), by id, with
    // the time of that entry (seconds since 1970). The agent sends the hook no event for it.
    std::map<std::string, double> interrupted;
};
