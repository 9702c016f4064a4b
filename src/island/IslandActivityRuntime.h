#pragma once

#include "island/ForegroundActivity.h"
#include "island/IslandActivity.h"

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
