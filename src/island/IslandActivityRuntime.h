#pragma once

#include "island/ForegroundActivity.h"
#include "island/IslandActivity.h"
#include "widgets/music/MusicCatalog.h"

#include <QColor>
#include <optional>
#include <vector>

// The routing state of one island: the foreground-app activity, the activity the main island shows
// and the ones for the satellites. Main thread only.
struct IslandActivityRuntime {
    explicit IslandActivityRuntime(ForegroundActivity::Environment environment = {})
        : foreground(std::move(environment))
    {
    }

    ForegroundActivity foreground;
    std::optional<IslandActivityItem> main;
    // In priority order.
    std::vector<IslandActivityItem> satellites;
    // The satellites laid out under the island now; the split step moves `satellites` in here.
    std::vector<IslandActivityItem> previousSatellites;
    // Island time of the next routing pass.
    double nextSample = 0;
    bool observesForeground = false;
};

// The music badge beside the notch. It owns its island's routing runtime. The badge's layers are the
// music ear's own; this base only records whether it shows.
class MusicEar {
public:
    explicit MusicEar(ForegroundActivity::Environment environment = {})
        : activity(std::move(environment))
    {
    }
    virtual ~MusicEar() = default;
    MusicEar(const MusicEar&) = delete;
    MusicEar& operator=(const MusicEar&) = delete;

    bool shown() const { return m_shown; }
    virtual void setShown(bool shown) { m_shown = shown; }
    // The badge's content for a player, its playing state and tint at a backing scale.
    virtual void update(MusicPlayerID /*player*/, bool /*playing*/, const QColor& /*tint*/, double /*scale*/) { }

    IslandActivityRuntime activity;

private:
    bool m_shown = false;
};
