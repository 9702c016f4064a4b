#pragma once

#include "foundation/Geometry.h"

#include <QPainterPath>
#include <optional>

// The island's outline: a rectangle whose bottom and top corner pairs are rounded with independent radii.
// Paths are in island view coordinates (origin bottom-left, y up); the painter's flip makes them right.
struct IslandOutline {
    // The rectangle actually outlined: with a square top it reaches 1 point above the island, so the
    // anti-aliased top edge never shows a seam against the screen's top edge.
    RectF rect;
    double bottomRadius = 0;
    double topRadius = 0;

    // Applies the extension and the clamps. Radii that are negative or not a number count as 0.
    static IslandOutline resolve(const RectF& island, double radius, double top);

    // A corner pair of radius 0.5 or less is square, never a speck of an arc.
    bool roundBottom() const { return bottomRadius > 0.5; }
    bool roundTop() const { return topRadius > 0.5; }

    // Clockwise in y-up terms: along the top from left to right, down the right side, back along the
    // bottom and up the left side. Empty when the rectangle is not finite.
    QPainterPath path() const;

    bool operator==(const IslandOutline&) const = default;

private:
    QPainterPath build() const;
};

// The outline every drawing, hit test, mask and snapshot of the island uses. Without a top radius it
// follows IslandPrefs::liveTopRadius(), the top radius of the frame being drawn.
QPainterPath islandCGPath(const RectF& island, double radius, std::optional<double> top = std::nullopt);

// The outlines of what floats beside the island, as drawn: an activity drop (a capsule, round when it
// is as wide as high) and the level display's capsule. The panel's shapes follow them too, so without
// a compositor neither shows as a dark square.
QPainterPath activityDropPath(const RectF& drop);
QPainterPath levelDisplayPath(const RectF& frame);
