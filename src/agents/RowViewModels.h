#pragma once

#include "foundation/IslandPrefs.h"
#include "foundation/Prefs.h"
#include "widgets/WidgetContext.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class IslandController;
class TerminalHosting;
struct GrokActivity;
struct IslandState;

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

        // An island's own clocks and look settings, the shared Grok session log and the home folder.
        // The island and `hosts` must outlive the view models.
        static Environment forIsland(IslandController& island, const TerminalHosting& hosts);
    };

    RowViewModels(const IslandState& state, Environment environment);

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
    const IslandState& m_state;
    Environment m_env;
};
