#pragma once

#include "island/TerminalWindows.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

class IslandController;
class TerminalHosting;
struct AgentSession;
struct SessionAreaState;

// The rows of the terminals widget: one per listed terminal window, and one per session that no listed
// window shows, keyed by a 32-bit row id. A session in a tab of a listed Terminal.app window joins
// that window's row (not one in a tmux pane the window shows); every other session gets a synthetic row
// whose id is derived from its session id with bit 31 set (window numbers never have it). Works on the
// session area's state; main thread.
class SessionRows {
public:
    struct Environment {
        // The session store's sessions, sorted by session id.
        std::function<const std::vector<AgentSession>&()> sessions;
        // Never null.
        const TerminalHosting* hosts = nullptr;
        // The promo film mode: every session gets a synthetic row and no window is listed.
        std::function<bool()> promoOn;
        std::function<void(const QString&)> debug;

        // An island's own: its shared store, its debug log and the environment's promo switch. The island
        // and `hosts` must outlive the rows.
        static Environment forIsland(IslandController& island, const TerminalHosting& hosts);
    };

    static constexpr std::uint32_t syntheticBit = 0x8000'0000u;

    SessionRows(SessionAreaState& state, Environment environment);

    // Rebuilds rowSessions and terminals from rawTerminals, the sessions and the tty map; whether either
    // changed.
    bool applyRows();
    // Installs new rows, writing "terminals N" to the debug log when they differ from the current ones;
    // whether they did.
    bool applyTerminals(std::vector<TerminalWindow> rows);

    // FNV-1a (32 bits) over the id's bytes, with bit 31 set.
    static std::uint32_t syntheticID(std::string_view sessionID);
    static bool isSynthetic(std::uint32_t rowID) { return (rowID & syntheticBit) != 0; }
    // The title of a session's synthetic row.
    static QString sessionTitle(const AgentSession& session);
    // The display name of an agent text ("claude" → "Claude Code", "" → "AI").
    static QString agentName(std::string_view agent);
    // The session a row stands for: the most urgent of its sessions, the latest updated among equals
    // (the earlier in store order on a tie); null when the row has none. Points into the state.
    static const AgentSession* topSession(const SessionAreaState& state, std::uint32_t rowID);
    // Rows kept on two lines when the list folds to one: an ask in flight or just answered. The ask
    // field is never opened, so the set is empty.
    static std::set<std::uint32_t> protectedIDs(const SessionAreaState& state);

private:
    SessionAreaState& m_state;
    Environment m_env;
};
