#pragma once

#include <optional>

// The self-test's hold on the island's context menu: when set, the next menu closes by itself after that
// many seconds, and the value is used up.
struct DebugMenu {
    static std::optional<double>& seconds()
    {
        static std::optional<double> value;
        return value;
    }
};
