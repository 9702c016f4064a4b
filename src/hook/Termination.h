#pragma once

// SIGTERM, SIGINT and SIGHUP only raise a flag: an agent that gives up on a waiting hook must not
// leave a pending request behind for a tool call that already went its own way.
namespace Termination {

void install();
bool requested();

}
