#pragma once

#include <functional>

class SettingsModel;
struct IslandBehavior;

// Whether a write makes the rail cat look happy: switches, pickers and reset buttons do, slider drags
// do not.
enum class Cheer { no, yes };

// New values for one or more fields of the stored behaviour.
using BehaviorChange = std::function<void(IslandBehavior&)>;

// The one write path of the island's opening behaviour: loads the stored record afresh (so a field
// another card changed meanwhile survives), applies `change`, keeps the island openable (click-to-open
// comes back on whenever hover-to-open is off), stores it through the preferences (one "island" change
// post), publishes it on the model, has every running island re-read its runtime settings, moves the
// preview's data on and renders it again, and cheers when asked to.
//
// A maximum height within 0.006 of one half is read back as the 0.88 default, so it could never be
// kept: it is stored as 0.51 when it rose to that value and as 0.49 when it fell.
void commitIslandBehavior(SettingsModel& model, const BehaviorChange& change, Cheer cheer);
