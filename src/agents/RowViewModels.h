#pragma once

#include "foundation/IslandPrefs.h"
#include "foundation/Prefs.h"
#include "widgets/LayoutResult.h"
#include "island/TerminalWindows.h"
#include "records/AgentSession.h"
#include "widgets/WidgetContext.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class IslandController;
class TerminalHosting;
struct GrokActivity;
struct SessionAreaState;

// The last pieces built and what they were built from. Of all a piece shows only its elapsed time
// follows the wall clock; the rest comes from the rows, their sessions, the language, the Grok activity,
// the home folder, the hosts' names and the rows the last layout had in view. A frame that reads all of
// those as the last build did takes its pieces again and sets only each row's elapsed time afresh. Held
// by whoever builds the view models frame after frame; main thread.
class RowPiecesCache {
public:
    // How often the pieces were built anew.
    int builds() const { return m_builds; }

private:
    friend class RowViewModels;
    struct Key {
        std::vector<TerminalWindow> terminals;
        std::map<std::uint32_t, std::vector<AgentSession>> rowSessions;
        bool laidOut = false;
        std::vector<std::uint32_t> inView;
        std::uint64_t activity = 0;
        quint64 language = 0;
        std::string home;
        std::vector<QString> hostNames;
    };
    std::optional<Key> m_key;
    std::vector<Piece> m_pieces;
    int m_builds = 0;
};

// The terminals widget's input for one frame: a view model per session row, with every text the row
// shows, and a snapshot of the island state the widget's layout and drawing read. Runs for every drawn
// frame; text widths go through the measuring cache, so a repeated frame measures nothing new. Main
// thread.
class RowViewModels {
public:
    struct Environment {
        // Never null.
        const TerminalHosting* hosts = nullptr;
        // The Grok session log's cached activity of a session id, or null.
        std::function<const GrokActivity*(const std::string& sessionID)> grokActivity;
        // The island clock, and the wall clock in seconds since 1970.
        std::function<double()> uptime;
        std::function<double()> wallClock;
        std::function<std::string()> home;
        // The rows' breathing opacity; 1 when not given.
        std::function<double(const std::vector<Piece>&)> breathAlpha;
        // Whether the detail page fills the island now; false when not given.
        std::function<bool()> detailPageActive;
        std::function<IslandPrefs::Background()> background;
        std::function<IslandStyle()> style;
        // Moves whenever any Grok activity `grokActivity` answers changes. Without it, or without
        // `cache`, the pieces are built anew every time.
        std::function<std::uint64_t()> activityRevision;
        // Where the last pieces are kept between frames; may be null.
        RowPiecesCache* cache = nullptr;
        // Told, whenever pieces are made, the seconds until the first of their running elapsed times shows
        // its next second; not told while none runs. An island asks for the frame of that second.
        std::function<void(double seconds)> elapsedTurnsIn;

        // An island's own clocks and look settings, the shared Grok session log and the home folder.
        // The island and `hosts` must outlive the view models.
        static Environment forIsland(IslandController& island, const TerminalHosting& hosts);
    };

    // `layout` is the island's shown layout, which places the rows.
    RowViewModels(const SessionAreaState& rows, const LayoutResult& layout, Environment environment);

    // One piece per row, in row order.
    std::vector<Piece> pieces() const;
    TerminalsInput terminalsInput() const;
    // The label of the open detail page's permission mode; empty without one.
    QString detailPermission() const;
    // Whether the approval card being shown belongs to the open detail page's session.
    bool approvalMatchesOpenDetail() const;

    // How see-through the island's fill is.
    static double clearness(IslandPrefs::Background background, IslandStyle style);

private:
    std::vector<Piece> makePieces() const;
    // Tells `elapsedTurnsIn` of the pieces' next second.
    void noteElapsedTurn(const std::vector<Piece>& pieces) const;
    std::vector<Piece> buildPieces(const std::vector<std::uint32_t>& inView, const std::string& home) const;

    const SessionAreaState& m_rows;
    const LayoutResult& m_layout;
    Environment m_env;
};
