/*
 * Pins down the arithmetic of the island preview with hand-worked numbers: which snapshots are
 * drawn at a given progress and how strongly, how large the box is, where it sits and which areas
 * beside the notch can be targeted. The functions are called directly on small made-up snapshots,
 * so no widget or application is needed. Each table row carries a name that is printed when it
 * fails. In the frames, progress 0 is collapsed, 0.36 hover and 1 expanded, with a linear blend
 * between neighbours.
 */
#include "settings/PreviewGeometry.h"

#include "island/CompactStyle.h"
#include "island/IslandSnapshot.h"
#include "settings/SettingsModel.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using State = IslandPreviewState;

// Sets only the geometry, in the snapshot's own unscaled points; rectangles are x, y, width,
// height.
IslandSnapshot shot(double w, double h, RectF hole, RectF island)
{
    IslandSnapshot s;
    s.size = { w, h };
    s.hole = hole;
    s.islandBounds = island;
    return s;
}

// Collapsed 200 × 40 with the notch centred; hover 400 × 60, notch at 0.45; expanded 600 × 200, notch at 0.5,
// the island 10 points below the top.
const IslandSnapshot collapsed = shot(200, 40, { 70, 0, 60, 30 }, { 20, 4, 160, 30 });
const IslandSnapshot hover = shot(400, 60, { 150, 0, 60, 30 }, { 0, 6, 400, 48 });
const IslandSnapshot expanded = shot(600, 200, { 270, 0, 60, 30 }, { 0, 10, 600, 180 });

// A row with one layer leaves out the second state and opacity. They are then zero-initialised and
// not compared, because the loop checks the second layer only when two are expected.
struct Expected {
    int layers;
    State first;
    double firstOpacity;
    State second;
    double secondOpacity;
};

TEST(PreviewGeometryTest, FramesCrossFadeAlongTheProgress)
{
    // Snapshots holds pointers, and a null one means that the state has no picture. The pointed-to
    // snapshots must outlive the frames made from them.
    const PreviewGeometry::Snapshots all { &collapsed, &hover, &expanded };
    const PreviewGeometry::Snapshots noHover { &collapsed, nullptr, &expanded };
    const PreviewGeometry::Snapshots onlyExpanded { nullptr, nullptr, &expanded };
    const PreviewGeometry::Snapshots onlyCollapsed { &collapsed, nullptr, nullptr };
    // Scales for expanded and hover. The collapsed picture takes neither and is drawn at 1.3, so
    // 200 × 40 becomes 260 × 52 and its top inset 4 becomes 5.2.
    const double es = 0.8, hs = 1.0;
    struct Case {
        const char* name;
        PreviewGeometry::Snapshots snapshots;
        double progress;
        Expected e;
        SizeF size;
        double holeRatio;
        double topInset;
    };
    // At 0.68 the way from hover to expanded is (0.68 - 0.36) / 0.64 = 0.5, so the width is
    // halfway from 400 to 480, which is 440, and the inset halfway from 6 to 8. Without a hover
    // picture the blend runs from 0 to 1, so 0.36 gives opacities 0.64 and 0.36. A lone expanded
    // picture still fades with the progress but keeps its full size of 480 × 160.
    const Case cases[] = {
        { "0: collapsed alone at 1.3", all, 0, { 1, State::collapsed, 1 }, { 260, 52 }, 0.5, 5.2 },
        { "0.18: halfway to hover", all, 0.18, { 2, State::collapsed, 0.5, State::hover, 0.5 }, { 330, 56 }, 0.475, 5.6 },
        { "0.36: hover alone", all, 0.36, { 1, State::hover, 1 }, { 400, 60 }, 0.45, 6 },
        { "0.68: halfway to expanded", all, 0.68, { 2, State::hover, 0.5, State::expanded, 0.5 }, { 440, 110 }, 0.475, 7 },
        { "1: expanded alone", all, 1, { 1, State::expanded, 1 }, { 480, 160 }, 0.5, 8 },
        { "-0.2: as at 0", all, -0.2, { 1, State::collapsed, 1 }, { 260, 52 }, 0.5, 5.2 },
        { "1.3: as at 1", all, 1.3, { 1, State::expanded, 1 }, { 480, 160 }, 0.5, 8 },
        { "no hover: over the whole range", noHover, 0.36, { 2, State::collapsed, 0.64, State::expanded, 0.36 },
            { 260 + 0.36 * 220, 52 + 0.36 * 108 }, 0.5, 5.2 + 0.36 * 2.8 },
        { "only expanded at 0.5: its own size", onlyExpanded, 0.5, { 1, State::expanded, 0.5 }, { 480, 160 }, 0.5, 8 },
        { "only collapsed at 1: nothing left", onlyCollapsed, 1, { 0 }, { 0, 0 }, 0.5, 5.2 },
        { "none", {}, 0.5, { 0 }, { 0, 0 }, 0.5, 0 },
        { "not a number counts as 0", all, NAN, { 1, State::collapsed, 1 }, { 260, 52 }, 0.5, 5.2 },
    };
    for (const Case& c : cases) {
        const auto f = PreviewGeometry::frames(c.snapshots, c.progress, es, hs);
        // A wrong count ends the test at once, so the layer entries below are read only where they
        // are expected to be filled.
        ASSERT_EQ(f.layerCount, c.e.layers) << c.name;
        if (c.e.layers > 0) {
            EXPECT_EQ(f.layers[0].state, c.e.first) << c.name;
            EXPECT_NEAR(f.layers[0].opacity, c.e.firstOpacity, 1e-9) << c.name;
            // Compares addresses: the layer must point at the caller's own snapshot.
            EXPECT_EQ(f.layers[0].snapshot, c.snapshots.of(c.e.first)) << c.name;
        }
        if (c.e.layers > 1) {
            EXPECT_EQ(f.layers[1].state, c.e.second) << c.name;
            EXPECT_NEAR(f.layers[1].opacity, c.e.secondOpacity, 1e-9) << c.name;
        }
        EXPECT_NEAR(f.size.width, c.size.width, 1e-9) << c.name;
        EXPECT_NEAR(f.size.height, c.size.height, 1e-9) << c.name;
        EXPECT_NEAR(f.holeRatio, c.holeRatio, 1e-9) << c.name;
        EXPECT_NEAR(f.topInset, c.topInset, 1e-9) << c.name;
    }
}

TEST(PreviewGeometryTest, TheBoxPutsTheNotchOnTheCentreLineAndOvershootsAtMostEightPoints)
{
    const PreviewGeometry::Snapshots all { &collapsed, &hover, &expanded };
    // One frame, taken at progress 0, serves all rows, so differences in y come only from the
    // capsule flag and the progress given to boxOrigin().
    const auto f = PreviewGeometry::frames(all, 0, 0.8, 1);
    struct Case {
        const char* name;
        bool capsule;
        double progress;
        PointF origin;
    };
    // The notch sits at 0.5 of a box 260 wide, so the left edge is 500 - 130 = 370. The top starts
    // at -5.2, which lifts the island to the upper edge. Progress -0.05 moves it up by 6, while
    // -0.2 and 1.3 stop at the limit of 8. An infinite progress gives no overshoot, unlike the
    // finite 1.3.
    const Case cases[] = {
        { "at rest", false, 0, { 500 - 130, -5.2 } },
        { "capsule drops 4", true, 0, { 500 - 130, 4 - 5.2 } },
        { "dragged above", false, -0.2, { 500 - 130, -5.2 - 8 } },
        { "a little above", false, -0.05, { 500 - 130, -5.2 - 6 } },
        { "dragged below", false, 1.3, { 500 - 130, -5.2 + 8 } },
        { "not a number", false, INFINITY, { 500 - 130, -5.2 } },
    };
    for (const Case& c : cases) {
        PointF o = PreviewGeometry::boxOrigin(f, 500, c.capsule, c.progress);
        EXPECT_NEAR(o.x, c.origin.x, 1e-9) << c.name;
        EXPECT_NEAR(o.y, c.origin.y, 1e-9) << c.name;
    }
}

TEST(PreviewGeometryTest, ScalesFitTheImagesIntoThePreview)
{
    const IslandSnapshot wide = shot(600, 200, {}, {});
    const IslandSnapshot band = shot(400, 60, {}, {});
    const IslandSnapshot flat = shot(600, 0, {}, {});
    struct Case {
        const char* name;
        double value;
        double expected;
    };
    // 48 points of the width are kept free: 400 gives 352 / 600, about 0.587, and a hover preview
    // of 300 gives 252 / 400 = 0.63. Results below 0.2 are raised to 0.2. The expanded scale never
    // exceeds the 0.8 passed in, whereas hover at 1000 may pass it and stops at 1.1. With no
    // snapshot, or one without height, the passed scale comes back unchanged.
    const Case cases[] = {
        { "expanded at 700", PreviewGeometry::scale(700, 0.8, &wide), 0.8 },
        { "expanded at 400", PreviewGeometry::scale(400, 0.8, &wide), 352.0 / 600 },
        { "expanded at 100", PreviewGeometry::scale(100, 0.8, &wide), 0.2 },
        { "expanded missing", PreviewGeometry::scale(400, 1.0, nullptr), 1.0 },
        { "expanded without height", PreviewGeometry::scale(400, 0.8, &flat), 0.8 },
        { "hover at 1000", PreviewGeometry::hoverScale(1000, 0.8, &band), 1.1 },
        { "hover at 300", PreviewGeometry::hoverScale(300, 0.8, &band), 0.63 },
        { "hover at 60", PreviewGeometry::hoverScale(60, 0.8, &band), 0.2 },
        { "hover missing", PreviewGeometry::hoverScale(300, 0.8, nullptr), 0.8 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-9) << c.name;
}

TEST(PreviewGeometryTest, SideTargetsLieBesideTheNotchInTheBox)
{
    const SizeF box { 260, 52 };
    struct Case {
        const char* name;
        IslandSnapshot snapshot;
        CompactSide side;
        RectF expected;
    };
    // The box is 260 / 200 = 1.3 times the snapshot. The left side runs from the island's edge at
    // 20 to the notch at 70, giving x 26 and width 65; the right side runs from 130 to 180, giving
    // x 169 and width 65. A hole that ends at 10, before the island starts, would make the left
    // width negative, so it is held at 0, and the right side starts at the island's edge.
    const Case cases[] = {
        { "left of a centred notch", collapsed, CompactSide::left, { 26, 5.2, 65, 39 } },
        { "right of a centred notch", collapsed, CompactSide::right, { 169, 5.2, 65, 39 } },
        { "a hole left of the island leaves no left side", shot(200, 40, { 0, 0, 10, 30 }, { 20, 4, 160, 30 }),
            CompactSide::left, { 26, 5.2, 0, 39 } },
        { "…and the right side covers the island", shot(200, 40, { 0, 0, 10, 30 }, { 20, 4, 160, 30 }),
            CompactSide::right, { 26, 5.2, 208, 39 } },
    };
    for (const Case& c : cases) {
        RectF r = PreviewGeometry::sideTarget(c.side, c.snapshot, box);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.name;
    }
}

TEST(PreviewGeometryTest, StatesParseOnlyFromTheirRawValuesAndRestWhereTheyShowAlone)
{
    // Parsing is case-sensitive, and text that matches no state yields nullopt instead of a
    // default state.
    EXPECT_EQ(PreviewGeometry::stateFromRawValue(QStringLiteral("hover")), State::hover);
    EXPECT_EQ(PreviewGeometry::stateFromRawValue(QStringLiteral("Hover")), std::nullopt);
    EXPECT_EQ(PreviewGeometry::stateFromRawValue(QString()), std::nullopt);
    EXPECT_EQ(PreviewGeometry::restProgress(State::collapsed), 0);
    // The same 0.36 at which frames() shows hover alone, so the two must change together.
    EXPECT_EQ(PreviewGeometry::restProgress(State::hover), 0.36);
    EXPECT_EQ(PreviewGeometry::restProgress(State::expanded), 1);
}

} // namespace
