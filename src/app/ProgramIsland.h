#pragma once

#include "app/AppDelegate.h"
#include "island/IslandController.h"

#include <memory>

class SettingsWindowLink;

// What the running program is made of, in one place: the application delegate's collaborators, and
// every part, service and source of an island with what it works with. The process entry builds the
// program from here and so do the program-level tests; nothing else makes the program's own parts.
namespace ProgramIsland {

// Every widget family of the program, before the first island builds its widgets. Once per process.
void installWidgetFamilies();

// An island of the running program. A further island shares the primary's bridge; the primary makes it.
// `settings` is the primary's link to the settings window, which a further island is given as well.
IslandController::Environment environment(IslandController* primary, std::shared_ptr<SettingsWindowLink> settings);

// The application delegate of the running program: its screens, islands, settings window, menu-bar
// item, single-instance rule, update check and helper refresh. `adjustIsland`, when given, sees each
// island's environment before the island is made (the program-level tests give the islands a variable
// of their own and hear the frame witness).
AppDelegate::Environment delegateEnvironment(std::function<void(IslandController::Environment&)> adjustIsland = {});

}
