#include "settings/IslandBehaviorCommit.h"

#include "foundation/IslandBehavior.h"
#include "foundation/Prefs.h"
#include "settings/SettingsModel.h"

#include <cmath>

namespace {

// The band around one half that IslandBehavior::load takes for the default.
constexpr double halfBand = 0.006;

}

void commitIslandBehavior(SettingsModel& model, const BehaviorChange& change, Cheer cheer)
{
    Prefs& prefs = model.prefs();
    IslandBehavior behavior = IslandBehavior::load(prefs.defaults());
    double heightBefore = behavior.maxHeightRatio;
    if (change)
        change(behavior);
    if (!behavior.hoverExpand)
        behavior.clickExpand = true;
    if (std::abs(behavior.maxHeightRatio - 0.5) <= halfBand)
        behavior.maxHeightRatio = behavior.maxHeightRatio > heightBefore ? 0.51 : 0.49;

    prefs.setBehavior(behavior);
    model.setBehavior(behavior);
    // Every live island reloads, the preview's data moves on and its current state renders again.
    model.refreshLivePreview();
    if (cheer == Cheer::yes)
        model.cheer();
}
