#pragma once

#include "foundation/Cadence.h"
#include "island/TerminalWindows.h"
#include "records/AgentSession.h"
#include "records/SessionState.h"

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What one island's session area keeps between frames: the sessions' last states, the window list and
// the rows built from it, with the values a fresh island starts from. Plain data, private to the island's
// SessionArea; its rows' round and builders (SessionRefresh, SessionRows, RowViewModels) are handed it.
// Main thread only.
struct SessionAreaState {
    // Session store and terminals.
    std::map<std::string, SessionState> sessionStates;
    // The last terminal window list, in window-number order.
    std::vector<TerminalWindow> rawTerminals;
    // The session rows in display order, and each row's sessions in store order (a window row without
    // sessions has no entry). Every id of rowSessions is a row.
    std::vector<TerminalWindow> terminals;
    std::map<std::uint32_t, std::vector<AgentSession>> rowSessions;
    QString terminalMapKey;
    // A round the terminal timer held back while the island moved, run once it rests.
    bool terminalsDue = false;
    // The primary island's fallback poll of the approval requests, behind the pending folder's watch: it
    // finds a request where no watch could be set, and sets the watch once the hook made the folder.
    Cadence approvalPoll { 1.5 };
    // The island gave the keyboard back (and the window noted before it opened its focus) since it last
    // held the keys open.
    bool keysReleased = true;
};
