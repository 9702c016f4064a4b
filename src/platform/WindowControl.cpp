#include "platform/WindowControl.h"

#include <algorithm>

std::optional<std::uint32_t> WindowControl::topmostOwnedBy(const std::vector<std::int64_t>& pids) const
{
    const auto windows = stacking();
    if (!windows)
        return std::nullopt;
    for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
        if (it->ownerPID && std::binary_search(pids.begin(), pids.end(), *it->ownerPID))
            return it->id;
    }
    return std::nullopt;
}
