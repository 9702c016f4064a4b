#pragma once

#include <QRect>
#include <QWindow>
#include <optional>
#include <vector>

// What the island panel asks of the X11 server beyond Qt: its window type and states, and its input
// and bounding shapes. Every call does nothing when the program does not run on xcb. Rectangles are in
// the window's pixels, origin top-left.
namespace X11Panel {

bool available();

// For a created, not yet mapped window: a dock ("_NET_WM_WINDOW_TYPE_DOCK") kept above, on every
// desktop, out of the taskbar and the pager.
void makeDock(WId window);

// For a created, not yet mapped window of its own type: kept above, on every desktop, out of the taskbar
// and the pager.
void makeFloating(WId window);

// For a created, not yet mapped window: a utility window ("_NET_WM_WINDOW_TYPE_UTILITY") kept above, on
// every desktop, out of the taskbar and the pager; floating panels that sit over the island use it.
void makeFloatingTool(WId window);

// The input shape: clicks outside these rectangles pass through to whatever lies below. An empty list
// lets every click through.
void setInputShape(WId window, const std::vector<QRect>& rects);

// The bounding shape: outside it the window is not drawn at all. Nothing restores the full window.
void setBoundingShape(WId window, const std::optional<std::vector<QRect>>& rects);

// KWin's blur-behind hint: the compositor blurs what lies below these rectangles. Nothing clears the
// hint. Does nothing unless the compositor takes "_KDE_NET_WM_BLUR_BEHIND_REGION" (see below).
void setBlurBehind(WId window, const std::optional<std::vector<QRect>>& rects);

// True when a compositing manager owns "_NET_WM_CM_S<n>" for the default screen, so transparent
// pixels show what lies below.
bool compositingManagerRunning();

// The same answer kept for two seconds, for windows that ask on every frame (the question is a round
// trip); a compositor starting or stopping shows within that time. Main thread only.
bool compositing();

// Whether what lies behind a translucent window can be blurred: a compositor runs and takes the
// blur-behind hint (KWin's blur effect puts a property of the hint's name on the root window; a window
// manager may list it in "_NET_SUPPORTED"). openbox, xfwm4, picom and xcompmgr do neither. Kept for two
// seconds, like `compositing()`. Main thread only.
bool blurBehindOffered();

}
