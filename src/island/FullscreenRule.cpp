#include "island/FullscreenRule.h"

#include "platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace FullscreenRule {

bool covers(const RectF& window, const RectF& screen, double notchTop)
{
    constexpr double tolerance = 3;
    bool spans = std::fabs(window.minX() - screen.minX()) < tolerance
        && std::fabs(window.width - screen.width) < tolerance && std::fabs(window.maxY() - screen.maxY()) < tolerance;
    if (!spans)
        return false;
    double below = window.minY() - screen.minY();
    double notch = std::isfinite(notchTop) ? std::max(notchTop, 0.0) : 0.0;
    return below > -tolerance && below < notch + tolerance;
}

bool anyCovers(const std::vector<ServerWindow>& windows, std::int64_t frontPID, const RectF& screen, double notchTop)
{
    for (const ServerWindow& w : windows) {
        if (w.ownerPID != frontPID || w.layer != 0 || !w.onScreen || !w.bounds)
            continue;
        const WindowBounds& b = *w.bounds;
        if (!b.x || !b.y || !b.width || !b.height)
            continue;
        if (covers({ *b.x, *b.y, *b.width, *b.height }, screen, notchTop))
            return true;
    }
    return false;
}

}
