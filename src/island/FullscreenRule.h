#pragma once

#include "foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ServerWindow;

// Whether a window fills a screen as a full-screen window does. Rectangles in the window server's
// coordinates: points, origin top-left, y growing downward (so maxY is the bottom edge).
namespace FullscreenRule {

// Both tests with 3 points of tolerance: the window spans the screen's width and reaches its bottom,
// and its top lies at the screen's top or at most just below the notch (`notchTop` high). A maximised
// window under a desktop bar starts lower and fails.
bool covers(const RectF& window, const RectF& screen, double notchTop);

// Whether one of the front application's windows covers the screen: ordinary, mapped windows owned by
// `frontPID` whose bounds are complete. Windows that do not name their process are skipped.
bool anyCovers(const std::vector<ServerWindow>& windows, std::int64_t frontPID, const RectF& screen, double notchTop);

}
