/*
 * Blends between the two preview states on either side of a progress value and works out where the
 * blended box goes. scale and hoverScale produce the two scales that frames takes, and boxOrigin
 * then places the box that frames returns, using the same unclamped progress. sideTarget stands
 * apart and maps one image's island onto a drawn size. No state is kept between calls, and missing
 * images or unusable numbers lead to fallback values.
 */
#include "settings/PreviewGeometry.h"

#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "settings/SettingsModel.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace PreviewGeometry {

namespace {

// Splits the progress into two segments. restProgress and frames share it, so resting at hover
// shows the hover image alone.
constexpr double hoverRest = 0.36;

// Must run before any std::clamp, which lets NaN through.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

double stateScale(IslandPreviewState state, double expandedScale, double hoverScale)
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return collapsedScale;
    case IslandPreviewState::hover:
        return hoverScale;
    case IslandPreviewState::expanded:
        return expandedScale;
    }
    return 1;
}

struct Placed {
    SizeF size;
    double ratio = 0.5;
    double top = 0;
};

// The ratio does not depend on the scale, but the top inset does: an island 10 points down a
// 100-point image at scale 1.3 gives 130 * 10 / 100 = 13.
Placed place(const IslandSnapshot& s, double scale)
{
    Placed p;
    p.size = { s.size.width * scale, s.size.height * scale };
    p.ratio = s.size.width > 0 ? s.hole.midX() / s.size.width : 0.5;
    p.top = s.size.height > 0 ? p.size.height * s.islandBounds.minY() / s.size.height : 0;
    return p;
}

} // namespace

double restProgress(IslandPreviewState state)
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return 0;
    case IslandPreviewState::hover:
        return hoverRest;
    case IslandPreviewState::expanded:
        return 1;
    }
    return 0;
}

// Searches the states by their raw value, so the strings stay defined in one place. The match is
// exact, and an unknown string gives nullopt.
std::optional<IslandPreviewState> stateFromRawValue(const QString& raw)
{
    for (IslandPreviewState s : { IslandPreviewState::collapsed, IslandPreviewState::hover, IslandPreviewState::expanded }) {
        if (IslandPreviewStates::rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

const IslandSnapshot* Snapshots::of(IslandPreviewState state) const
{
    switch (state) {
    case IslandPreviewState::collapsed:
        return collapsed;
    case IslandPreviewState::hover:
        return hover;
    case IslandPreviewState::expanded:
        return expanded;
    }
    return nullptr;
}

// The layers hold the pointers from `snapshots`, not copies, so the images must outlive the
// result.
Frames frames(const Snapshots& snapshots, double progress, double expandedScale, double hoverScale)
{
    const double p = finiteOr(progress, 0);
    IslandPreviewState from = IslandPreviewState::collapsed;
    IslandPreviewState to = IslandPreviewState::expanded;
    double span = 1;
    double local = p;
    if (snapshots.hover) {
        if (p <= hoverRest) {
            to = IslandPreviewState::hover;
            span = hoverRest;
        } else {
            from = IslandPreviewState::hover;
            span = 1 - hoverRest;
            local = p - hoverRest;
        }
    }
    // With a hover image, progress 0.68 lies in the upper segment: (0.68 - 0.36) / 0.64 = 0.5, so
    // both layers get half opacity. Without one, t is simply the clamped progress.
    const double t = std::clamp(finiteOr(local / span, 0), 0.0, 1.0);

    Frames f;
    const IslandSnapshot* start = snapshots.of(from);
    const IslandSnapshot* end = snapshots.of(to);
    if (start && 1 - t > 0)
        f.layers[size_t(f.layerCount++)] = { from, start, 1 - t };
    if (end && t > 0)
        f.layers[size_t(f.layerCount++)] = { to, end, t };

    if (start && end) {
        const Placed a = place(*start, stateScale(from, expandedScale, hoverScale));
        const Placed b = place(*end, stateScale(to, expandedScale, hoverScale));
        f.size = { a.size.width + t * (b.size.width - a.size.width), a.size.height + t * (b.size.height - a.size.height) };
        f.holeRatio = a.ratio + t * (b.ratio - a.ratio);
        f.topInset = a.top + t * (b.top - a.top);
    } else if (start || end) {
        // With one end missing there is nothing to interpolate, so the box keeps the other image's
        // size. If that image has no opacity, no layer was added and the size stays empty.
        const IslandSnapshot* only = start ? start : end;
        const Placed a = place(*only, stateScale(start ? from : to, expandedScale, hoverScale));
        f.size = f.layerCount > 0 ? a.size : SizeF {};
        f.holeRatio = a.ratio;
        f.topInset = a.top;
    }
    // Sizes that are not numbers draw nothing.
    if (!std::isfinite(f.size.width) || !std::isfinite(f.size.height))
        f.size = {};
    if (!std::isfinite(f.holeRatio))
        f.holeRatio = 0.5;
    if (!std::isfinite(f.topInset))
        f.topInset = 0;
    return f;
}

double overshoot(double progress)
{
    const double p = finiteOr(progress, 0);
    // Only the part outside 0 to 1 counts: 1.05 gives 6 points, 1.1 would give 12 and stops at 8,
    // and -0.05 gives -6.
    return std::clamp((p - std::clamp(p, 0.0, 1.0)) * 120, -8.0, 8.0);
}

PointF boxOrigin(const Frames& frames, double centerX, bool capsule, double progress)
{
    const double drop = capsule ? 4 : 0;
    return { centerX - frames.holeRatio * frames.size.width, drop - frames.topInset + overshoot(progress) };
}

double scale(double width, double previewScale, const IslandSnapshot* expanded)
{
    if (!expanded || !(expanded->size.width > 0) || !(expanded->size.height > 0))
        return previewScale;
    const double w = finiteOr(width, 0);
    // The 0.2 floor guards only the width term; the other two can still go lower. For a 500 by 200
    // image in a width of 448, the terms are 0.95 for height and 0.8 for width.
    return std::min({ previewScale, 190 / expanded->size.height, std::max(0.2, (w - 48) / expanded->size.width) });
}

double hoverScale(double width, double previewScale, const IslandSnapshot* hover)
{
    if (!hover || !(hover->size.width > 0))
        return previewScale;
    const double w = finiteOr(width, 0);
    // The user's scale plays no part once an image exists. A 300-point image in a width of 448
    // would fit at 1.33 and is held at 1.1.
    return std::clamp((w - 48) / hover->size.width, 0.2, 1.1);
}

RectF sideTarget(CompactSide side, const IslandSnapshot& snapshot, SizeF size)
{
    const RectF& ib = snapshot.islandBounds;
    const RectF& hole = snapshot.hole;
    double from = 0;
    double to = 0;
    if (side == CompactSide::left) {
        from = ib.minX();
        // Clamping the notch edge to the island gives a zero-width area, not a negative one, when
        // the notch reaches past that side. std::clamp needs ordered bounds, so the island's width
        // must not be negative.
        to = std::clamp(hole.minX(), ib.minX(), ib.maxX());
    } else {
        from = std::clamp(hole.maxX(), ib.minX(), ib.maxX());
        to = ib.maxX();
    }
    // Example: a 200-point image drawn 260 wide has kx 1.3, so a left side from 20 to 70 becomes x
    // 26, width 65.
    const double kx = snapshot.size.width > 0 ? size.width / snapshot.size.width : 0;
    const double ky = snapshot.size.height > 0 ? size.height / snapshot.size.height : 0;
    return { from * kx, ib.minY() * ky, (to - from) * kx, ib.height * ky };
}

}
