#include "island/FullscreenRule.h"

#include "platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace FullscreenRule {

namespace {

constexpr double tolerance = 3;

// More than the tolerance of the window lies on the screen both ways: a full-screen window on the
// neighbouring screen only touches this one's edge.
bool onScreen(const RectF& window, const RectF& screen)
{
    double width = std::min(window.maxX(), screen.maxX()) - std::max(window.minX(), screen.minX());
    double height = std::min(window.maxY(), screen.maxY()) - std::max(window.minY(), screen.minY());
    return width > tolerance && height > tolerance;
}

}

bool covers(const RectF& window, const RectF& screen, double notchTop)
{
    bool spans = std::fabs(window.minX() - screen.minX()) < tolerance
        && std::fabs(window.width - screen.width) < tolerance && std::fabs(window.maxY() - screen.maxY()) < tolerance;
    if (!spans)
        return false;
    double below = window.minY() - screen.minY();
    double notch = std::isfinite(notchTop) ? std::max(notchTop, 0.0) : 0.0;
    return below > -tolerance && below < notch + tolerance;
}

bool frontCovers(const std::vector<ServerWindow>& windows, const ActiveWindow& active, const RectF& screen)
{
    if (!active.ownerPID)
        return false;
    for (const ServerWindow& w : windows) {
        if (w.ownerPID != active.ownerPID || w.layer != 0 || !w.onScreen || !w.bounds)
            continue;
        const WindowBounds& b = *w.bounds;
        if (!b.x || !b.y || !b.width || !b.height)
            continue;
        const RectF bounds { *b.x, *b.y, *b.width, *b.height };
        if (w.number == active.number && w.fullScreen && onScreen(bounds, screen))
            return true;
        // A maximised window fills the work area: under a bar it fails the size test anyway, and on a
        // desktop without bars it covers the screen while the user still works in it.
        if (!w.maximised && covers(bounds, screen, 0))
            return true;
    }
    return false;
}

}
