#include "hook/HookContext.h"
#include "hook/HookRun.h"
#include "hook/InputReader.h"
#include "hook/Termination.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

// The agent waits for this program on every event, and treats a failure as its own; so nothing here
// ever fails: whatever goes wrong, the run does less and exits 0.
int main()
{
    try {
        Termination::install();
        HookContext ctx = HookContext::forProcess(environ);
        HookRun(ctx).run([] { return readPayload(STDIN_FILENO, Termination::requested); });
    } catch (...) {
    }
    return 0;
}
