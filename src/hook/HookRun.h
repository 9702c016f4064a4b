#pragma once

#include "hook/HookContext.h"

#include <functional>
#include <optional>
#include <string>

// One run of brightmoor-hook: reads the event, finds the agent and its terminal, updates the
// session's record and, for an edit or shell command the island is to decide, waits for the
// decision. Never reports an error: a failure makes the run do less.
class HookRun {
public:
    explicit HookRun(HookContext& context);

    // `readInput` gives standard input, or nothing when it could not be read whole; it is not called
    // when BRIGHTMOOR_ASK is "1".
    void run(const std::function<std::optional<std::string>()>& readInput);

private:
    HookContext& m_ctx;
};
