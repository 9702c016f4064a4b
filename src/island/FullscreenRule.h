#pragma once

#include "foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ActiveWindow;
struct ServerWindow;

// Whether a window fills a screen as a full-screen window does. Rectangles in the window server's
// coordinates: points, origin top-left, y growing downward (so maxY is the bottom edge).
namespace FullscreenRule {

// Both tests with 3 points of tolerance: the window spans the screen's width and reaches its bottom,
// and its top lies at the screen's top or at most just below the notch (`notchTop` high). A maximised
// window under a desktop bar starts lower and fails.
bool covers(const RectF& window, const RectF& screen, double notchTop);

// Whether the application of the active window shows a full-screen window on `screen`, the screen's
// whole geometry. Only that application's ordinary, mapped windows with complete bounds count. The
// window manager's word decides first: the active window in the full-screen state, on this screen.
// Else a window that covers the whole screen counts, unless the window manager shows it maximised: no
// screen has a notch to start below, so a window must reach the screen's top, one maximised under a
// desktop bar never does, and one maximised on a desktop without bars fills the screen only because
// the work area is the whole screen.
bool frontCovers(const std::vector<ServerWindow>& windows, const ActiveWindow& active, const RectF& screen);

}
