#pragma once

#include "island/IslandController.h"

// What an island of the running program is made of: the standard environment with the real terminal
// bridge and window list, the session rows over that bridge and every widget family.
namespace ProgramIsland {

// Every widget family of the program, before the first island builds its widgets. Once per process.
void installWidgetFamilies();

// A further island shares the primary's bridge; the primary makes it.
IslandController::Environment environment(IslandController* primary);

}
