#pragma once

#include "hook/HookContext.h"
#include "records/HostInfo.h"

// The terminal application and pane, read from the environment the agent inherited from its terminal.
HostInfo hostFromEnvironment(const Environment& env);
