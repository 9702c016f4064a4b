#pragma once

#include "hook/HookContext.h"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One run of brightmoor-hook: reads the event, finds the agent and its terminal, updates the
// session's record and, for an edit or shell command the island is to decide, waits for the
// decision. Never reports an error: a failure makes the run do less.
class HookRun {
public:
    explicit HookRun(HookContext& context);

    // `readPayload` gives the event read from standard input, or nothing when it could not be read or
    // parsed; it is not called when BRIGHTMOOR_ASK is "1".
    void run(const std::function<std::optional<nlohmann::json>()>& readPayload);

private:
    HookContext& m_ctx;
};
