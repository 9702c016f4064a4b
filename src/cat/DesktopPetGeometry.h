#pragma once

#include "cat/DesktopPetFile.h"
#include "foundation/Geometry.h"

#include <QString>
#include <optional>
#include <vector>

// A screen as the desktop pet places itself on it: its identifier and its full and usable frames, in
// global points with y up.
struct PetScreen {
    QString id;
    RectF frame;
    RectF visible;
};

// Where the desktop pet's panel goes and what of it takes the mouse. Pure arithmetic in floating point,
// so coordinates from a damaged file or a far-off screen never overflow an integer.
namespace DesktopPetGeometry {

// The panel's content for a cat of height h: 1.64 h × 1.32 h.
SizeF panelSize(double h);
// Where the rig's root (the centre of the cat's 1.4 h × h design box) sits in the view, y up.
PointF rootPosition(double h);
// The part of the view that takes the mouse: the cat's head, ears, paws and laptop, grown by 4 points
// left and right and 2 above and below.
RectF catRect(double h);

// A frame moved into a usable area: its left and bottom edges first, then its right and top edges.
RectF clampInto(const RectF& frame, const RectF& visible);

// The screen the pet goes to: the last one it was placed on, else the main one, else the first.
std::optional<PetScreen> targetScreen(
    const DesktopPetFile& file, const std::vector<PetScreen>& screens, std::optional<std::size_t> main);
// The panel's frame on that screen: its stored place, else 48 points in from the right and bottom of the
// usable area; clamped into the usable area. Nothing without screens.
std::optional<RectF> restoredFrame(
    const DesktopPetFile& file, const std::vector<PetScreen>& screens, std::optional<std::size_t> main, SizeF panel);

// Remembering a panel frame on a screen: the frame clamped into the usable area, the file with the place
// and the screen recorded, and the log line.
struct Remembered {
    RectF frame;
    DesktopPetFile file;
    QString logLine;
};
Remembered remember(const DesktopPetFile& file, const PetScreen& screen, const RectF& panelFrame);

// A new size keeps the panel's horizontal middle and its bottom edge, clamped into the usable area when one
// is known.
RectF resized(const RectF& frame, SizeF size, const std::optional<RectF>& visible);

}
