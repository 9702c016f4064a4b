// The cat page's one operation on the island: a mood shown for a while.
#include "settings/SettingsIsland.h"
#include "settings/SettingsModel.h"

namespace {

// How long a mood picked in the gallery stays on the island.
constexpr double forcedMoodSeconds = 8;

}

void SettingsModel::setCatState(std::optional<CatState> state)
{
    if (SettingsIsland* i = island()) {
        // The island's mood clock: the promo film's time while it records, else the uptime.
        const double now = i->promoTime().value_or(uptime());
        i->forceCatState(state, now + forcedMoodSeconds);
    }
    refresh();
}

void SettingsModel::storeCatOn(bool on)
{
    prefs().setCatOn(on);
    refresh();
    cheer();
}
