#pragma once

#include "foundation/Geometry.h"

#include <array>
#include <optional>

class QString;
struct IslandSnapshot;
enum class CompactSide;
enum class IslandPreviewState;

// The pure geometry between the island's still images and the live preview: which images show, at which
// opacity, for one progress running from collapsed (0) through hover (0.36) to expanded (1); the box
// they are drawn in, where the notch sits in it and where the box goes; the scales that fit the images
// into the window; the click areas beside the notch. Window points, y down, like the snapshots' `hole`
// and `islandBounds`. Nothing here allocates.
namespace PreviewGeometry {

// The progress at which a state is shown alone.
double restProgress(IslandPreviewState state);
std::optional<IslandPreviewState> stateFromRawValue(const QString& raw);

// The model's three images; any may be missing.
struct Snapshots {
    const IslandSnapshot* collapsed = nullptr;
    const IslandSnapshot* hover = nullptr;
    const IslandSnapshot* expanded = nullptr;

    const IslandSnapshot* of(IslandPreviewState state) const;
};

// One image to draw.
struct Layer {
    IslandPreviewState state;
    const IslandSnapshot* snapshot = nullptr;
    double opacity = 0;
};

struct Frames {
    // The box the layers are drawn in, in points.
    SizeF size;
    // Zero, one or two layers; with two, the segment's lower state first.
    std::array<Layer, 2> layers {};
    int layerCount = 0;
    // The notch's centre across the box, as a share of its width.
    double holeRatio = 0.5;
    // From the box's top to the island's top, in points.
    double topInset = 0;

    bool empty() const { return !(size.width > 0) || !(size.height > 0); }
};

// The collapsed image is always shown at this scale.
inline constexpr double collapsedScale = 1.3;

Frames frames(const Snapshots& snapshots, double progress, double expandedScale, double hoverScale);

// The box's top-left corner in the preview: the notch on the preview's centre line, the island's top at
// the preview's top (4 points lower for the capsule shape), moved by at most 8 points when the progress is
// dragged past either end.
PointF boxOrigin(const Frames& frames, double centerX, bool capsule, double progress);
double overshoot(double progress);

// The expanded image's scale for a preview `width` points wide: never above the user's scale, never
// taller than 190 points, and no wider than the preview less 48 points down to a scale of 0.2.
double scale(double width, double previewScale, const IslandSnapshot* expanded);
// The hover image's scale: the preview less 48 points, within 0.2 … 1.1.
double hoverScale(double width, double previewScale, const IslandSnapshot* hover);

// The click area of one side of a collapsed image drawn into a box of `size`, in the box's points.
RectF sideTarget(CompactSide side, const IslandSnapshot& snapshot, SizeF size);

}
